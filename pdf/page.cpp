// Page objects, content stream framing, the page-number footer and the document's close.
#include "pdf/page.h"

#include "pdf/numbers.h"
#include "pdf/pdf_string.h"

namespace quorvel {

void PageSequence::open() {
    const std::int32_t page = writer_.newObject();
    const std::int32_t contents = writer_.newObject();
    // The length is not known yet: it becomes an object of its own, the next number.
    lengthObject_ = writer_.newObject();
    pageObjects_.push_back(page);
    if (header_) headerObjects_.push_back(writer_.newObject());
    writer_.openObject(page);
    writer_.writeLine("<<");
    writer_.writeLine("/Type /Page");
    writer_.writeLine((PdfLine() << "/Parent " << objects_.pages << " 0 R").view());
    writer_.writeLine((PdfLine() << "/Resources " << objects_.resources << " 0 R").view());
    if (header_)
        writer_.writeLine((PdfLine() << "/Contents [ " << headerObjects_.back() << " 0 R " << contents << " 0 R ]").view());
    else
        writer_.writeLine((PdfLine() << "/Contents " << contents << " 0 R").view());
    writer_.writeLine((PdfLine() << "/Rotate " << layout_.rotation).view());
    writer_.writeLine(">>");
    writer_.closeObject();

    writer_.beginContent(contents, lengthObject_);
    content_.beginText();
    content_.standardFont();
    content_.placeText(kLeftMargin * kFixedOne + layout_.gutter, std::int64_t{layout_.pageHeight} - 40);
    content_.leading(layout_.leading);
}

void PageSequence::close() {
    content_.placeText(layout_.footerX, layout_.footerY);
    content_.show(std::to_string(count()));
    content_.standardFont();
    content_.endText();
    writer_.endContent();
}

void PageSequence::finish() { writer_.finishCompressed(); }

namespace {

// Width of Windows-1252 `text` in ten-thousandths of a point.
Fixed textWidth(std::string_view text, const std::array<std::uint16_t, 256>& widths, Fixed fontSize) {
    std::int64_t sum = 0;
    for (const char c : text) sum += widths[static_cast<unsigned char>(c)];
    return sum * fontSize / 1000;
}

}  // namespace

void PageSequence::writeHeaders() {
    if (!header_) return;
    const std::array<std::uint16_t, 256>& widths = *header_->widths;
    const Fixed size = layout_.fontSize;
    const Fixed left = kLeftMargin * kFixedOne;
    const Fixed right = (layout_.pageWidth - kLeftMargin) * kFixedOne;
    const std::int64_t baseline = std::int64_t{layout_.pageHeight} - layout_.footerY;
    const std::string total = std::to_string(count());
    for (std::size_t n = 0; n < headerObjects_.size(); ++n) {
        const std::string pageText = "Page " + std::to_string(n + 1) + " of " + total;
        const Fixed pageX = right - textWidth(pageText, widths, size);
        // The middle text is centred between the others, an em clear of
        // each; one too long for the room loses its start to an ellipsis.
        const Fixed roomLeft = left + textWidth(header_->left, widths, size) + size;
        const Fixed roomRight = pageX - size;
        std::string middle = header_->middle;
        Fixed middleWidth = textWidth(middle, widths, size);
        Fixed middleX = (layout_.pageWidth * kFixedOne - middleWidth) / 2;
        if (middleX < roomLeft || middleX + middleWidth > roomRight) {
            const Fixed room = roomRight - roomLeft;
            std::size_t cut = 0;
            while (cut < middle.size() && textWidth("\x85" + middle.substr(cut), widths, size) > room) ++cut;
            middle = cut < middle.size() ? "\x85" + middle.substr(cut) : "";
            middleWidth = textWidth(middle, widths, size);
            middleX = std::max(roomLeft, std::min(middleX, roomRight - middleWidth));
        }
        std::vector<ContentStream::Placed> texts{{left, header_->left}};
        if (!middle.empty()) texts.push_back({middleX, middle});
        texts.push_back({pageX, pageText});
        const std::string content = ContentStream::headerContent(size, baseline, texts);
        writer_.writeStream(headerObjects_[n], {}, content, PdfWriter::DataEnd::own);
    }
}

void writeEpilogue(PdfWriter& writer, const PageLayout& layout, const DocumentObjects& objects,
                   const PageSequence& pages) {
    writer.endBody();
    writer.openObject(objects.catalog);
    writer.writeLine("<<");
    writer.writeLine("/Type /Catalog");
    writer.writeLine("/Pages " + reference(objects.pages));
    // A streamed document's header went out before the pages needed more.
    if (const int minor = writer.catalogVersion(); minor > 0)
        writer.writeLine((PdfLine() << "/Version /1." << std::int64_t{minor}).view());
    writer.writeLine(">>");
    writer.closeObject();

    writer.openObject(objects.pages);
    writer.writeLine("<<");
    writer.writeLine("/Type /Pages");
    writer.writeLine((PdfLine() << "/Count " << pages.count()).view());
    writer.writeLine((PdfLine() << "/MediaBox [ 0 0 " << layout.pageWidth << " " << layout.pageHeight << " ]").view());
    std::string kids = "/Kids [ ";
    for (const std::int32_t page : pages.pageObjects()) kids += reference(page) + " ";
    writer.writeLine(kids + "]");
    writer.writeLine(">>");
    writer.closeObject();

    writer.writeEnd(objects.catalog, objects.info);
}

}  // namespace quorvel
