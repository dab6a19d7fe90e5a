// Page framing: the Page object, its content stream's head and tail, the footer.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/page_layout.h"
#include "pdf/prologue.h"
#include "pdf/writer.h"

namespace quorvel {

// The document's pages, opened and closed one after another; text lines
// written between go into the open page's content stream.
class PageSequence {
public:
    PageSequence(PdfWriter& writer, const PageLayout& layout, const DocumentObjects& objects)
        : writer_(writer), layout_(layout), objects_(objects) {}

    // Opens the next page. Throws Error(formatLimit) past the most objects or
    // bytes one file can hold.
    void open();
    // Prints the open page's number at its foot and closes it.
    void close();

    std::int32_t count() const { return static_cast<std::int32_t>(pageObjects_.size()); }
    // The Page objects' numbers, in order.
    const std::vector<std::int32_t>& pageObjects() const { return pageObjects_; }

private:
    void writeFontLine();

    PdfWriter& writer_;
    const PageLayout& layout_;
    const DocumentObjects& objects_;
    std::vector<std::int32_t> pageObjects_;
    std::int32_t lengthObject_ = 0;  // of the open page's content stream
    std::int64_t streamStart_ = 0;
};

// The Catalog, the page tree, the cross-reference table and the trailer; its
// last line sends out all pending text.
void writeEpilogue(PdfWriter& writer, const PageLayout& layout, const DocumentObjects& objects,
                   const PageSequence& pages);

}  // namespace quorvel
