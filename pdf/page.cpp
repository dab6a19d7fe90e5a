// Page objects, content stream framing, the page-number footer and the document's close.
#include "pdf/page.h"

#include <algorithm>
#include <cstdio>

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
    if (structure_) {
        writer_.writeLine((PdfLine() << "/StructParents " << count() - 1).view());
        structure_->openPage(page);
    }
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
    content_.pageNumber(std::to_string(count()));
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

std::string pageText(std::int64_t page, std::int64_t count) {
    return "Page " + std::to_string(page) + " of " + std::to_string(count);
}

// The header's middle text, shortened where the room calls for it: it loses
// its start to an ellipsis. The widths of its ends are summed once, so that
// the shortest cut that fits is found in a number of steps that grows with
// the logarithm of its length, on every page.
class HeaderTitle {
public:
    HeaderTitle(const std::string& text, const std::array<std::uint16_t, 256>& widths, Fixed fontSize)
        : text_(text), fontSize_(fontSize), ellipsis_(widths[0x85]), ends_(text.size() + 1, 0) {
        for (std::size_t at = text.size(); at-- > 0;)
            ends_[at] = ends_[at + 1] + widths[static_cast<unsigned char>(text[at])];
    }

    Fixed width() const { return ends_[0] * fontSize_ / 1000; }

    // The text within `room`: whole when it fits, else its shortest end that
    // fits after an ellipsis, else nothing.
    std::string within(Fixed room) const {
        if (width() <= room) return text_;
        const auto fits = [&](std::size_t cut) { return (ellipsis_ + ends_[cut]) * fontSize_ / 1000 <= room; };
        std::size_t low = 1, high = text_.size();  // the first cut that fits lies in [low, high]
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (fits(middle)) high = middle;
            else low = middle + 1;
        }
        return low < text_.size() ? "\x85" + text_.substr(low) : std::string();
    }

private:
    const std::string& text_;
    const Fixed fontSize_;
    const std::int64_t ellipsis_;
    std::vector<std::int64_t> ends_;  // of each place, the widths from it to the end
};

}  // namespace

bool headerFits(const PageLayout& layout, const std::array<std::uint16_t, 256>& widths, std::int64_t pages) {
    const Fixed room = (layout.pageWidth - 2 * kLeftMargin) * kFixedOne;
    return textWidth(pageText(pages, pages), widths, layout.fontSize) <= room;
}

std::string narrowHeader(const PageLayout& layout) {
    char inches[32];
    std::snprintf(inches, sizeof inches, "%g", layout.pageWidth / 72.0);
    return "The paper, " + std::string(inches) + " inches wide, is too narrow for the header's page number.";
}

void PageSequence::writeHeaders() {
    if (!header_) return;
    const std::array<std::uint16_t, 256>& widths = *header_->widths;
    const Fixed size = layout_.fontSize;
    const Fixed left = kLeftMargin * kFixedOne;
    const Fixed right = (layout_.pageWidth - kLeftMargin) * kFixedOne;
    const std::int64_t baseline = std::int64_t{layout_.pageHeight} - layout_.footerY;
    if (!headerFits(layout_, widths, count())) throw Error(Problem::options, narrowHeader(layout_));
    const HeaderTitle title(header_->middle, widths, size);
    const Fixed dateEnd = left + textWidth(header_->left, widths, size);
    for (std::size_t n = 0; n < headerObjects_.size(); ++n) {
        const std::string number = pageText(static_cast<std::int64_t>(n) + 1, count());
        const Fixed pageX = right - textWidth(number, widths, size);
        // No two items overlap: the title, centred between the others an em
        // clear of each, is shortened first; the date goes when it would
        // come within an em of the page's number.
        const bool dated = dateEnd + size <= pageX;
        const Fixed roomLeft = dated ? dateEnd + size : left;
        const Fixed roomRight = pageX - size;
        std::string middle = header_->middle;
        Fixed middleWidth = title.width();
        Fixed middleX = (layout_.pageWidth * kFixedOne - middleWidth) / 2;
        if (middleX < roomLeft || middleX + middleWidth > roomRight) {
            middle = title.within(roomRight - roomLeft);
            middleWidth = textWidth(middle, widths, size);
            middleX = std::max(roomLeft, std::min(middleX, roomRight - middleWidth));
        }
        std::vector<ContentStream::Placed> texts;
        if (dated) texts.push_back({left, header_->left});
        if (!middle.empty()) texts.push_back({middleX, middle});
        texts.push_back({pageX, number});
        const std::string content = ContentStream::headerContent(size, baseline, texts, structure_ != nullptr);
        writer_.writeStream(headerObjects_[n], {}, content, PdfWriter::DataEnd::own);
    }
}

void writeEpilogue(PdfWriter& writer, const PageLayout& layout, const DocumentObjects& objects,
                   const PageSequence& pages, std::string_view catalogEntries, std::string_view identifier) {
    writer.endBody();
    writer.openObject(objects.catalog);
    writer.writeLine("<<");
    writer.writeLine("/Type /Catalog");
    writer.writeLine("/Pages " + reference(objects.pages));
    // A streamed document's header went out before the pages needed more.
    if (const int minor = writer.catalogVersion(); minor > 0)
        writer.writeLine((PdfLine() << "/Version /1." << std::int64_t{minor}).view());
    if (!catalogEntries.empty()) writer.writeLine(catalogEntries);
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

    writer.writeEnd(objects.catalog, objects.info, identifier);
}

}  // namespace quorvel
