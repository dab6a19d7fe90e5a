// Quorvel's library interface: plain text in, a PDF document out.
//
// The one header a program needs to convert text with the engine that the
// quorvel-txt2pdf and quorvel-pdf programs use. Texts are UTF-8; paths are
// the system's own.
#pragma once

#include <iosfwd>
#include <string>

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
    // none at all, which writes them as "?".
    std::string fallbackFont;
    bool noFallback = false;
    DocumentInformation information;
};

struct ConversionResult {
    // True only when the whole document was written and put in place.
    bool completed = false;
    int pages = 0;
    // Empty when completed; otherwise what the programs show for the failure,
    // one line each.
    std::string message;
    // Of a completed document: characters no installed font has, written as
    // "?", and what to install for them; empty when there were none.
    long long missingCharacters = 0;
    std::string notice;
};

// What a page of the chosen font, size and paper holds.
struct PageBudget {
    bool fits = false;  // false: the numbers are too large to lay out a page at all
    int linesPerPage = 0;
    int charactersPerLine = 0;
    // A document can be made: at least one line of 2 to 32767 characters a page.
    bool usable() const { return fits && linesPerPage >= 1 && charactersPerLine >= 2 && charactersPerLine <= 32767; }
};
PageBudget pageBudget(const ConversionOptions& options);

// Empty when a document can be made with `options`; otherwise what is wrong
// with them, in a sentence. The conversions check this first.
std::string checkOptions(const ConversionOptions& options);

// Converts the text file `input` into the PDF file `output`. The output path
// keeps what it held unless the document is completed; the input is only read.
ConversionResult convertFile(const std::string& input, const std::string& output,
                             const ConversionOptions& options = {});

// Converts the text read from `input` into a PDF written to `output` as it is
// made. On failure part of a document may have been written.
ConversionResult convertStream(std::istream& input, std::ostream& output, const ConversionOptions& options = {});

}  // namespace quorvel
