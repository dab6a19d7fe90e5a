// The logical structure of a tagged document: each input line a paragraph
// (P) of one Document element, its marked content on the pages in reading
// order, passages in another script in Span elements with their own
// language. Collected as the pages are written, written after them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/writer.h"

namespace quorvel {

class StructureTree {
public:
    // `language`: the document's, a tag such as "en" or "de-CH".
    explicit StructureTree(std::string language) : language_(std::move(language)) { languages_.emplace_back(); }

    const std::string& language() const { return language_; }

    // The next marked content begins the next paragraph.
    void newParagraph() { paragraphOpen_ = false; }
    // A page is opened: its Page object. Its index is its StructParents key.
    void openPage(std::int32_t pageObject) {
        pages_.push_back(pageObject);
        pageMarks_.push_back(0);
    }
    // Marked content of the paragraph on the open page, in `language`
    // (empty, or the document's own: the paragraph's): its MCID.
    std::int32_t mark(std::string_view language);

    // The tree's objects, packed: the structure tree root's number, for the catalog.
    std::int32_t write(PdfWriter& writer) const;

private:
    struct Kid {
        std::int32_t page;
        std::int32_t mcid;
        std::uint32_t language;  // of languages_; 0: the paragraph's
    };
    std::uint32_t languageIndex(std::string_view language);

    std::string language_;
    std::vector<std::string> languages_;  // [0] empty
    std::vector<std::int32_t> pages_;
    std::vector<std::int32_t> pageMarks_;   // of each page, the MCIDs given
    // In blocks that never move: grown a line at a time, a vector's copies
    // and fresh pages cost more than the rest of the marking.
    std::deque<std::size_t> paragraphs_;   // of each, its first kid
    std::deque<Kid> kids_;
    bool paragraphOpen_ = false;
};

// The document's language for a tagged document from a language tag, or,
// when that is empty, from a locale name (de_DE.UTF-8 gives "de-DE"); "en"
// for the C and POSIX locales.
std::string documentLanguage(std::string_view tag, std::string_view locale);

}  // namespace quorvel
