// Page objects, content stream framing, the page-number footer and the document's close.
#include "pdf/page.h"

#include "pdf/numbers.h"

namespace quorvel {

void PageSequence::writeFontLine() { writer_.writeLine(((PdfLine() << "/F1 ").fixed(layout_.fontSize) << " Tf").view()); }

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
    writer_.writeLine("endobj");

    writer_.openObject(contents);
    writer_.writeLine("<<");
    writer_.writeLine((PdfLine() << "/Length " << lengthObject_ << " 0 R").view());
    if (writer_.compressing()) writer_.writeLine("/Filter /FlateDecode");
    writer_.writeLine(">>");
    writer_.writeStreamKeyword();

    streamStart_ = writer_.position();
    if (writer_.compressing()) writer_.beginCompressed();
    writer_.writeLine("BT");
    writeFontLine();
    writer_.writeLine(((PdfLine() << "1 0 0 1 ").fixed(kLeftMargin * kFixedOne + layout_.gutter) << " "
                       << std::int64_t{layout_.pageHeight} - 40 << " Tm")
                          .view());
    writer_.writeLine((PdfLine().fixed(layout_.leading) << " TL").view());
}

void PageSequence::close() {
    writer_.writeLine(((PdfLine() << "1 0 0 1 ").real(layout_.footerX) << " " << layout_.footerY << " Tm").view());
    writer_.writeLine((PdfLine() << "(" << count() << ") Tj").view());
    writeFontLine();
    writer_.writeLine("ET");
    if (writer_.compressing()) {
        // The length is known once the stream is compressed, which may be
        // while the next page is laid out: the writer writes the length
        // object then.
        writer_.endCompressed(lengthObject_);
        return;
    }
    const std::int64_t streamEnd = writer_.position();
    writer_.writeLine("endstream");
    writer_.writeLine("endobj");
    writer_.writeLength(lengthObject_, streamEnd - streamStart_);
}

void PageSequence::finish() { writer_.finishCompressed(); }

namespace {

// Width of Windows-1252 `text` in ten-thousandths of a point.
Fixed textWidth(std::string_view text, const std::array<std::uint16_t, 256>& widths, Fixed fontSize) {
    std::int64_t sum = 0;
    for (const char c : text) sum += widths[static_cast<unsigned char>(c)];
    return sum * fontSize / 1000;
}

std::string literal(std::string_view text) {
    std::string out = "(";
    for (const char c : text) {
        if (c == '\\' || c == '(' || c == ')') out.push_back('\\');
        out.push_back(c);
    }
    return out + ") Tj";
}

}  // namespace

void PageSequence::writeHeaders() {
    if (!header_) return;
    const std::array<std::uint16_t, 256>& widths = *header_->widths;
    const Fixed size = layout_.fontSize;
    const Fixed left = kLeftMargin * kFixedOne;
    const Fixed right = (layout_.pageWidth - kLeftMargin) * kFixedOne;
    const std::int64_t baseline = std::int64_t{layout_.pageHeight} - layout_.footerY;
    const auto place = [&](Fixed x) {
        return std::string(((PdfLine() << "1 0 0 1 ").fixed(x) << " " << baseline << " Tm").view());
    };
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
        std::string content = "BT\r" + std::string(((PdfLine() << "/F1 ").fixed(size) << " Tf").view()) + "\r";
        content += place(left) + "\r" + literal(header_->left) + "\r";
        if (!middle.empty()) content += place(middleX) + "\r" + literal(middle) + "\r";
        content += place(pageX) + "\r" + literal(pageText) + "\rET\r";
        writer_.openObject(headerObjects_[n]);
        writer_.writeLine("<<");
        writer_.writeLine((PdfLine() << "/Length " << static_cast<std::int64_t>(content.size())).view());
        writer_.writeLine(">>");
        writer_.writeStreamKeyword();
        writer_.writeLine(std::string_view(content).substr(0, content.size() - 1));
        writer_.writeLine("endstream");
        writer_.writeLine("endobj");
    }
}

void writeEpilogue(PdfWriter& writer, const PageLayout& layout, const DocumentObjects& objects,
                   const PageSequence& pages) {
    writer.openObject(objects.catalog);
    writer.writeLine("<<");
    writer.writeLine("/Type /Catalog");
    writer.writeLine("/Pages " + reference(objects.pages));
    writer.writeLine(">>");
    writer.writeLine("endobj");

    writer.openObject(objects.pages);
    writer.writeLine("<<");
    writer.writeLine("/Type /Pages");
    writer.writeLine((PdfLine() << "/Count " << pages.count()).view());
    writer.writeLine((PdfLine() << "/MediaBox [ 0 0 " << layout.pageWidth << " " << layout.pageHeight << " ]").view());
    std::string kids = "/Kids [ ";
    for (const std::int32_t page : pages.pageObjects()) kids += reference(page) + " ";
    writer.writeLine(kids + "]");
    writer.writeLine(">>");
    writer.writeLine("endobj");

    writer.writeEnd(objects.catalog, objects.info);
}

}  // namespace quorvel
