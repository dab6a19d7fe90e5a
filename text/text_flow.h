// Text flow: input lines into pages, with escaping, trimming and cutting.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fonts/world_text.h"
#include "pdf/page.h"
#include "pdf/page_layout.h"
#include "pdf/prologue.h"
#include "pdf/writer.h"
#include "platform/file_access.h"
#include "text/line_styles.h"

namespace quorvel {

// A copy of `Text` with every occurrence of `TextToReplace` replaced by
// `NewText`; inserted text is never searched again. An empty `TextToReplace`
// matches nothing.
std::string ReplaceText(std::string_view Text, std::string_view TextToReplace, std::string_view NewText);

// Where the text comes from.
struct TextSource {
    FileAccess& files;
    std::string path;
};

// How the text is taken.
struct FlowSettings {
    // Columns from one tab stop to the next; 0 keeps tabs as they are.
    std::int32_t tabSize = 8;
    // Characters outside Windows-1252: a fontconfig pattern to look in first
    // (empty: the standard font's kind), or none at all, which shows them as "?".
    std::string fallbackPattern;
    bool noFallback = false;
    // The fontconfig language ("zh-cn", "ja") whose faces East Asian characters take; empty: none.
    std::string language{};
    // The folder the faces chosen are kept in between runs; empty: none.
    std::string fontCache{};
    // Lines up to this many bytes are held and laid out whole; longer ones are
    // laid out as they come, in bounded memory. Both ways give the same
    // pages: tests set it low to hold them to that.
    std::size_t heldLine = std::size_t{1} << 20;
    // Leading spaces are dropped as trailing ones are; otherwise indentation is kept.
    bool trimIndent = false;
    // Each input line's number in a gutter left of the text (the page
    // layout's gutter), as wide as `numberDigits` digits; 0: as many as the
    // text's last line number has, counted by reading the text once more.
    // A number that comes out longer (a stream's, a text that grew since it
    // was counted) widens the gutter from its line on.
    bool lineNumbers = false;
    std::int32_t numberDigits = 0;
    // What colours the lines and sets their faces (terminal colours, a
    // highlighter), or none: every line plain. Lines of world text, and
    // lines longer than the reader's chunk, are drawn plain either way.
    LineStyler* styler = nullptr;
};

// The widths of the standard font that readers show for `font`: Helvetica for
// Arial, Times-Roman for any name but Courier and Arial, as the budgets take them.
const std::array<std::uint16_t, 256>& fontWidths(const std::string& font);

// How many lines the text at `source` has, as the text flow takes them. Throws Error.
std::int64_t countLines(const TextSource& source);

// The page with a gutter for numbers of `digits` digits and a space, in the
// standard font's digits (all of one width); the line budget gives up the
// characters the gutter takes. Called again, it widens the gutter.
void addNumberGutter(PageLayout& page, std::int32_t digits);

// The document the text goes into, its prologue written.
struct DocumentParts {
    PdfWriter& writer;
    // The page sequence's layout: a gutter too narrow for a line's number
    // is widened, for the pages from there on.
    PageLayout& page;
    const DocumentObjects& objects;
    PageSequence& pages;
    MissingCharacters& missing;
    // UTF-8 sequences of the text found broken past where its encoding was
    // decided, each written as "?".
    std::int64_t& brokenSequences;
    // "UTF-16" or "UTF-32" when the text's byte-order mark named a form the
    // text then broke, so it was read byte for byte as Windows-1252.
    std::string& brokenForm;
};

// Reads the text to its end and writes every page of the document, and the
// fallback fonts its pages use. Throws Error.
void writeText(const TextSource& source, const FlowSettings& settings, const DocumentParts& document);

}  // namespace quorvel
