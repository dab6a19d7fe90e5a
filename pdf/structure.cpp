// The structure tree's objects: a root, a Document element, its paragraphs
// and spans, and the parent tree from each page's marked content back to
// its element. Thousands of small objects, so they go packed into object streams.
#include "pdf/structure.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "pdf/pdf_string.h"

namespace quorvel {

std::uint32_t StructureTree::languageIndex(std::string_view language) {
    if (language.empty() || language == language_) return 0;
    for (std::uint32_t i = 1; i < languages_.size(); ++i)
        if (languages_[i] == language) return i;
    languages_.emplace_back(language);
    return static_cast<std::uint32_t>(languages_.size() - 1);
}

std::int32_t StructureTree::mark(std::string_view language) {
    if (pages_.empty()) throw Error(Problem::internal, "marked content before the first page");
    if (!paragraphOpen_) {
        paragraphs_.push_back(kids_.size());
        paragraphOpen_ = true;
    }
    const auto page = static_cast<std::int32_t>(pages_.size() - 1);
    const std::int32_t mcid = pageMarks_.back()++;
    kids_.push_back({page, mcid, languageIndex(language)});
    return mcid;
}

namespace {

// Appends text and numbers without a string made for each.
class Text {
public:
    explicit Text(std::string& to) : to_(to) {}
    Text& operator<<(std::string_view text) {
        to_.append(text);
        return *this;
    }
    Text& operator<<(std::int64_t number) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        to_.append(digits, static_cast<std::size_t>(end - digits));
        return *this;
    }
    Text& reference(std::int64_t number) { return *this << number << " 0 R"; }

private:
    std::string& to_;
};

}  // namespace

std::int32_t StructureTree::write(PdfWriter& writer) const {
    const std::int32_t root = writer.newObject();
    const std::int32_t document = writer.newObject();
    // A paragraph all in one other language takes that language itself;
    // otherwise each of its passages in another language is a Span.
    const auto kidsOf = [&](std::size_t p) {
        const std::size_t first = paragraphs_[p];
        return std::pair(first, p + 1 < paragraphs_.size() ? paragraphs_[p + 1] : kids_.size());
    };
    const auto uniform = [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first + 1; k < last; ++k)
            if (kids_[k].language != kids_[first].language) return false;
        return true;
    };
    // Numbers first, the paragraphs' in order, then the spans' in order:
    // the parent tree and the paragraphs name them.
    const std::int32_t firstParagraph = writer.objectCount() + 1;
    for (std::size_t p = 0; p < paragraphs_.size(); ++p) writer.newObject();
    std::int32_t spanCount = 0;
    for (std::size_t p = 0; p < paragraphs_.size(); ++p) {
        const auto [first, last] = kidsOf(p);
        if (uniform(first, last)) continue;
        for (std::size_t k = first; k < last; ++k)
            if (kids_[k].language != 0) ++spanCount;
    }
    const std::int32_t firstSpan = writer.objectCount() + 1;
    for (std::int32_t i = 0; i < spanCount; ++i) writer.newObject();

    // Kids come in the order of their pages: each page's marked content is
    // a stretch of them, its parents the parent tree's array for the page.
    std::string tree;
    tree.reserve(kids_.size() * 10 + pages_.size() * 8 + 64);
    Text rootText(tree);
    rootText << "<< /Type /StructTreeRoot /K ";
    rootText.reference(document) << " /ParentTree << /Nums [";
    std::int32_t treePage = -1;
    std::string elements;
    elements.reserve(paragraphs_.size() * 10 + 64);
    Text documentText(elements);
    documentText << "<< /Type /StructElem /S /Document /P ";
    documentText.reference(root) << " /K [";
    std::string body;
    Text bodyText(body);
    std::int32_t span = firstSpan;
    std::vector<std::pair<std::int32_t, std::size_t>> spansOfParagraph;  // number, kid
    for (std::size_t p = 0; p < paragraphs_.size(); ++p) {
        const auto [first, last] = kidsOf(p);
        const auto number = static_cast<std::int32_t>(firstParagraph + static_cast<std::int32_t>(p));
        documentText << " ";
        documentText.reference(number);
        const bool oneLanguage = uniform(first, last);
        const std::int32_t page = kids_[first].page;
        body.clear();
        bodyText << "<</S/P/P ";
        bodyText.reference(document) << "/Pg ";
        bodyText.reference(pages_[static_cast<std::size_t>(page)]);
        if (oneLanguage && kids_[first].language != 0)
            bodyText << "/Lang" << literalString(languages_[kids_[first].language]);
        bodyText << (last - first > 1 ? "/K[" : "/K ");
        spansOfParagraph.clear();
        for (std::size_t k = first; k < last; ++k) {
            const Kid& kid = kids_[k];
            std::int32_t parent = number;
            if (!oneLanguage && kid.language != 0) {
                parent = span++;
                spansOfParagraph.emplace_back(parent, k);
                bodyText.reference(parent);
            } else if (kid.page == page) {
                bodyText << kid.mcid;
            } else {
                // Marked content on another page than the element's own names its page.
                bodyText << "<< /Type /MCR /Pg ";
                bodyText.reference(pages_[static_cast<std::size_t>(kid.page)]) << " /MCID " << kid.mcid << " >>";
            }
            if (k + 1 < last) bodyText << " ";
            for (; treePage < kid.page; ++treePage) rootText << (treePage >= 0 ? " ]" : "") << " " << treePage + 1 << " [";
            rootText << " ";
            rootText.reference(parent);
        }
        bodyText << (last - first > 1 ? "]>>" : ">>");
        writer.packObject(number, body);
        for (const auto& [spanNumber, k] : spansOfParagraph) {
            const Kid& kid = kids_[k];
            body.clear();
            bodyText << "<</S/Span/P ";
            bodyText.reference(number) << "/Pg ";
            bodyText.reference(pages_[static_cast<std::size_t>(kid.page)]);
            bodyText << "/Lang" << literalString(languages_[kid.language]) << "/K " << kid.mcid << ">>";
            writer.packObject(spanNumber, body);
        }
    }
    // Pages with no marked content after the last that has some.
    for (; treePage + 1 < static_cast<std::int32_t>(pages_.size()); ++treePage)
        rootText << (treePage >= 0 ? " ]" : "") << " " << treePage + 1 << " [";
    if (treePage >= 0) rootText << " ]";
    rootText << " ] >> /ParentTreeNextKey " << static_cast<std::int64_t>(pages_.size()) << " >>";
    documentText << " ] >>";
    writer.packObject(root, tree);
    writer.packObject(document, elements);
    return root;
}

std::string documentLanguage(std::string_view tag, std::string_view locale) {
    std::string_view name = tag.empty() ? locale : tag;
    if (tag.empty()) {
        // de_DE.UTF-8@euro: the language and the region.
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX") return "en";
    }
    std::string language(name);
    std::replace(language.begin(), language.end(), '_', '-');
    for (const char c : language)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return "en";
    return language;
}

}  // namespace quorvel
