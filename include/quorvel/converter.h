// Quorvel's library interface: plain text in, a PDF document out.
//
// The one header a program needs to convert text with the engine that the
// quorvel-txt2pdf and quorvel-pdf programs use. Texts are UTF-8; paths are
// the system's own.
#pragma once

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/error.h"
#include "quorvel/fonts.h"
#include "quorvel/version.h"

namespace quorvel {

// The document information dictionary. Empty texts are written empty.
struct DocumentInformation {
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;
    std::string creator = "Quorvel PDF Converter v" QUORVEL_VERSION_SHORT;
};

struct ConversionOptions {
    std::string font = "Times-Roman";  // "Courier", "Times-Roman" or "Arial", any letter case
    int size = 10;                     // points
    int rotation = 0;                  // 0, 90, 180, 270 or 360 degrees
    double paperWidth = 8.5;           // inches
    double paperHeight = 11.0;         // inches
    int tabSize = 8;                   // columns between tab stops, 1 to 32; 0 keeps tabs as they are
    // Characters outside Windows-1252 are drawn in fallback fonts found with
    // fontconfig: a pattern to look in first (empty: the font's kind), or
    // none at all, which writes them as "?". A pattern whose family is not
    // installed is refused ("DejaVu Sans:bold" is judged by "DejaVu Sans").
    std::string fallbackFont;
    bool noFallback = false;
    // The language whose faces Chinese, Japanese and Korean characters take,
    // as a tag: zh-CN, zh-TW, zh-HK, ja or ko (other languages leave the
    // choice to fontconfig); empty: the locale's (LC_ALL, LC_CTYPE or LANG).
    std::string language;
    // The faces chosen for such characters are kept between runs in the
    // folder quorvel of $XDG_CACHE_HOME (else ~/.cache), checked against
    // fontconfig's configuration and fonts before they are trusted; false,
    // or QUORVEL_NO_FONT_CACHE set in the environment, decides afresh.
    bool fontCache = true;
    // Indentation is kept; true removes leading spaces as well as trailing ones.
    bool trimIndent = false;
    // Each input line's number, right-aligned in a gutter left of the text.
    bool lineNumbers = false;
    // A line at the top of every page: the input's modification date, then
    // `headerText` (unset: the title, else the input's file name; empty: no
    // middle text), then "Page n of N". On narrow paper the middle text loses
    // its start to an ellipsis, then the date goes.
    bool header = false;
    std::optional<std::string> headerText;
    // Each page's text is compressed (Flate): the file is a third to a half
    // of the size, and takes about 1.5 times as long to make on two
    // processors (a second thread compresses).
    bool compress = false;
    // Terminal colours: SGR sequences (colours of 8, 16 and 256 and 24-bit,
    // bold, faint, italic, underline, reverse, reset) become the colour and
    // face of the text after them; every other escape sequence is removed as
    // without it. Without it every sequence is removed and the text is black.
    bool ansi = false;
    // Syntax highlighting with GNU source-highlight, in a module loaded only
    // then: `highlightLanguage` names the language (source-highlight's name
    // or a file extension: "c", "python", "sh"); empty: from the input's
    // file name, else from its first line (a "#!" line, an editor's mode
    // line). `highlightStyle` names one of the library's styles; empty: the
    // house style, which reads in colour and in black and white. Not with `ansi`.
    bool highlight = false;
    std::string highlightLanguage;
    std::string highlightStyle;
    // A tagged document for screen readers: each input line a paragraph of
    // a structure tree, in reading order, in the language of `language` (or
    // of the locale); page numbers, headers and line numbers marked as
    // artifacts, passages of another script in that script's language. A
    // document without a title takes the input file's name as its title.
    bool tagged = false;
    // An archival document, PDF/A-2u, that also meets PDF/UA-1: tagged as
    // above, the standard font embedded (a metric-compatible face of
    // fonts-urw-base35, subset, with the widths the lines are laid out
    // with: the same line breaks), XMP metadata repeating the document
    // information, an sRGB output intent and a file identifier.
    bool archival = false;
    DocumentInformation information;
    // Looked at before each read of the input: once it holds true, the run
    // ends as a failure (ErrorCode::stopped) and a file output keeps what it
    // held. The caller keeps it alive until the run returns.
    const std::atomic<bool>* stopRequest = nullptr;
};

struct ConversionResult {
    // True only when the whole document was written and put in place.
    bool completed = false;
    int pages = 0;
    // A run stops at its first failure. Of a failed run: what kind it was,
    // what the programs show for it (its lines separated by '\n') and the
    // file it concerns (empty when none does); none and empty when completed.
    ErrorCode error = ErrorCode::none;
    std::string message;
    std::string failurePath;
    // `message` alone when the run failed, else empty: kept for programs
    // written when a result could hold several failures.
    std::vector<std::string> failures;
    // Of a completed document: characters no installed font has, written as
    // "?", and what to install for them; empty when there were none.
    long long missingCharacters = 0;
    // Of a completed document read as UTF-8: sequences past the stretch its
    // encoding was decided on that are not UTF-8, written as "?".
    long long brokenSequences = 0;
    // What the person who converted it should know of the two, and of a text
    // marked as UTF-16 or UTF-32 that is not, which is read byte for byte as
    // Windows-1252: a line each; empty when there is nothing.
    std::string notice;
};

// Why a page cannot take a text: the first rule of PageBudget it breaks.
enum class PageShortfall {
    none,          // a document can be made
    notLaidOut,    // the numbers are too large to lay out a page at all
    noLine,        // fewer than 1 line a page
    lineBudget,    // a line's budget outside 2 to 32767 characters
    numberGutter,  // the line numbers' gutter leaves a line fewer than 2 characters
};

// What a page of the chosen font, size and paper holds. The header stands in
// the top margin, above the first line, and takes nothing of either budget.
struct PageBudget {
    bool fits = false;  // false: the numbers are too large to lay out a page at all
    int linesPerPage = 0;
    int charactersPerLine = 0;
    // With line numbers, what a line keeps beside their narrowest gutter, one
    // digit and a space (a text of 10 lines or more takes a wider one, and
    // fails as it is laid out where a line then cannot be cut); without
    // them, charactersPerLine.
    int charactersBesideNumbers = 0;
    PageShortfall shortfall() const {
        if (!fits) return PageShortfall::notLaidOut;
        if (linesPerPage < 1) return PageShortfall::noLine;
        if (charactersPerLine < 2 || charactersPerLine > 32767) return PageShortfall::lineBudget;
        if (charactersBesideNumbers < 2) return PageShortfall::numberGutter;
        return PageShortfall::none;
    }
    // A document can be made: at least one line of 2 to 32767 characters a
    // page, 2 of them beside any line numbers.
    bool usable() const { return shortfall() == PageShortfall::none; }
};
PageBudget pageBudget(const ConversionOptions& options);

// Every rule that options must keep, each judged on its own, for programs
// that word a problem their own way.
struct OptionsReview {
    bool fontKnown = false;        // one of the standard fonts, any letter case
    bool sizeAllowed = false;      // 1 to 32767 points
    bool tabSizeAllowed = false;   // 0 to 32 columns
    bool rotationAllowed = false;  // 0, 90, 180, 270 or 360 degrees
    bool paperPositive = false;    // both sides above 0 inches
    bool paperWithinLimit = false;  // no side above 200 inches, the most that readers must show
    // Judged only with an allowed size and rotation and sides of at most 200
    // inches either way; otherwise it does not fit.
    PageBudget budget;
    bool languageWellFormed = false;  // empty, or a tag of letters and digits parted by "-" or "_"
    // No fallback font is named or used, it names no family, fontconfig has
    // the family, or that cannot be told (fontconfig cannot be reached).
    bool fallbackFontInstalled = false;
    // No header is asked for, or its "Page 1 of 1" fits between the margins.
    bool headerFits = true;
    bool acceptable() const {
        return fontKnown && sizeAllowed && tabSizeAllowed && rotationAllowed && paperPositive && paperWithinLimit &&
               budget.usable() && headerFits && languageWellFormed && fallbackFontInstalled;
    }
};
OptionsReview reviewOptions(const ConversionOptions& options);

// Empty when a document can be made with `options`; otherwise what is wrong
// with them, in a sentence. The conversions check this first, and refuse
// with this message and ErrorCode::options.
std::string checkOptions(const ConversionOptions& options);

// The languages (names and file extensions) and the styles that highlighting
// knows, sorted; the house style, "quorvel", comes first among the styles.
// Throw Error(ErrorCode::highlighting), which names the packages to
// install, when the highlighting module or its library cannot be had.
std::vector<std::string> highlightLanguages();
std::vector<std::string> highlightStyles();

// True when `path` names a file that a conversion takes as its input: one
// that exists and is not empty.
bool inputExists(const std::string& path);

// Text that a conversion reads as it arrives (a pipe, a socket, memory),
// once, from front to back.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Reads up to `size` bytes into `buffer`, waiting for at least one;
    // returns 0 only at the end. A failure throws a std::exception whose
    // what() is the whole message to show, lines separated by '\n': an Error
    // keeps its code and path, any other is ErrorCode::unreadable.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Where a conversion writes its document as it is made, chunk by chunk.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Takes all of `data`. A failure throws an Error whose reason(), or any
    // other std::exception whose what(), is the reason (the system's words),
    // shown after the line "File 'NAME' could not be written.".
    virtual void write(std::string_view data) = 0;
    // The whole document has been written. Throws as `write` does.
    virtual void finish() {}
    // What the messages call the output: NAME above.
    virtual std::string name() const { return "<output stream>"; }
};

// The text a conversion reads: a file by its path, or a source.
class ConversionInput {
public:
    ConversionInput(std::string path) : path_(std::move(path)) {}
    ConversionInput(const char* path) : path_(path) {}
    ConversionInput(InputSource& source) : source_(&source) {}
    const std::string& path() const { return path_; }
    InputSource* source() const { return source_; }

private:
    std::string path_;
    InputSource* source_ = nullptr;
};

// Where a conversion puts its document: a file by its path, or a sink.
class ConversionOutput {
public:
    ConversionOutput(std::string path) : path_(std::move(path)) {}
    ConversionOutput(const char* path) : path_(path) {}
    ConversionOutput(OutputSink& sink) : sink_(&sink) {}
    const std::string& path() const { return path_; }
    OutputSink* sink() const { return sink_; }

private:
    std::string path_;
    OutputSink* sink_ = nullptr;
};

// Converts `input` into a PDF written to `output`. A file input must exist
// and not be empty; a source that ends before its first byte gives "The input
// is empty.". A file output keeps what it held unless the document is
// completed; a sink receives the document as it is made, so a failed run may
// have written part of one. Conversions on different threads run apart.
// Nothing is thrown: every failure, memory exhausted too, comes back in the
// result.
ConversionResult convert(const ConversionInput& input, const ConversionOutput& output,
                         const ConversionOptions& options = {});

// Converts the text file `input` into the PDF file `output`. The output path
// keeps what it held unless the document is completed; the input is only read.
ConversionResult convertFile(const std::string& input, const std::string& output,
                             const ConversionOptions& options = {});

// Converts the text read from `input` into a PDF written to `output` as it is
// made. On failure part of a document may have been written.
ConversionResult convertStream(std::istream& input, std::ostream& output, const ConversionOptions& options = {});

}  // namespace quorvel
