// Page framing: the Page object, its content stream's head and tail, the footer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/content_stream.h"
#include "pdf/page_layout.h"
#include "pdf/prologue.h"
#include "pdf/structure.h"
#include "pdf/writer.h"

namespace quorvel {

// A line at the top of every page, as far below the top edge as the page
// number stands above the bottom: `left` at the left margin, `middle`
// centred, and "Page n of N" ending at the right margin; `middle` may be
// empty. Texts are
// Windows-1252; `widths` are the standard font's, to place them.
struct PageHeader {
    std::string left;
    std::string middle;
    const std::array<std::uint16_t, 256>* widths = nullptr;
};

// The document's pages, opened and closed one after another; text lines
// written between go into the open page's content stream.
class PageSequence {
public:
    // With a `header`, each page's contents open with a stream of its own
    // for it, written by writeHeaders once the page count is known.
    PageSequence(PdfWriter& writer, const PageLayout& layout, const DocumentObjects& objects,
                 const PageHeader* header = nullptr)
        : writer_(writer), layout_(layout), objects_(objects), header_(header), content_(writer, layout.fontSize) {}

    // Opens the next page. Throws Error(formatLimit) past the most objects or
    // bytes one file can hold.
    void open();
    // Prints the open page's number at its foot and closes it.
    void close();

    // After the last page: what of the pages is still to be written.
    void finish();
    // Every page's header stream, now that the pages are all there.
    void writeHeaders();

    // A tagged document: each page names its key in the parent tree, and
    // its page number and header are artifacts.
    void useStructure(StructureTree& structure) {
        structure_ = &structure;
        content_.useStructure(structure);
    }

    // The open page's content, where its text lines go.
    ContentStream& content() { return content_; }

    std::int32_t count() const { return static_cast<std::int32_t>(pageObjects_.size()); }
    // The Page objects' numbers, in order.
    const std::vector<std::int32_t>& pageObjects() const { return pageObjects_; }

private:
    PdfWriter& writer_;
    const PageLayout& layout_;
    const DocumentObjects& objects_;
    const PageHeader* header_;
    ContentStream content_;
    std::vector<std::int32_t> pageObjects_;
    std::vector<std::int32_t> headerObjects_;
    std::int32_t lengthObject_ = 0;  // of the open page's content stream
    StructureTree* structure_ = nullptr;
};

// Whether the header's "Page n of N" for `pages` pages fits between the
// margins of the page, and the refusal where it does not, naming the paper's width.
bool headerFits(const PageLayout& layout, const std::array<std::uint16_t, 256>& widths, std::int64_t pages);
std::string narrowHeader(const PageLayout& layout);

// The Catalog, with `catalogEntries` (lines) where given, the page tree,
// the cross-reference table and the trailer, with the file `identifier`
// where given; its last line sends out all pending text.
void writeEpilogue(PdfWriter& writer, const PageLayout& layout, const DocumentObjects& objects,
                   const PageSequence& pages, std::string_view catalogEntries = {},
                   std::string_view identifier = {});

}  // namespace quorvel
