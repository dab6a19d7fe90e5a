// Command-line options of quorvel-txt2pdf, parsed and checked against the page budgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <quorvel/converter.h>
#include <quorvel/version.h>

namespace quorvel::cli {

// What the tool calls itself at the start of every message on standard error.
inline constexpr const char* kProgramName = "quorvel-txt2pdf";
inline constexpr const char* kDefaultCreator = "Quorvel PDF Converter v" QUORVEL_VERSION_SHORT;

struct Options {
    std::vector<std::string> inputs;
    std::string output;  // empty: named after each input
    std::string font = "Times-Roman";
    std::int16_t size = 10;
    std::int16_t rotation = 0;
    int tabSize = 8;  // columns between tab stops; 0 keeps tabs
    float pwidth = 8.5f;
    float pheight = 11.0f;
    std::string title, author, subject, keywords;
    std::string creator = kDefaultCreator;
    bool quiet = false;
    std::string fallbackFont;  // fontconfig pattern for characters outside Windows-1252; empty: the font's kind
    bool noFallback = false;   // show such characters as "?"
    std::string language;      // whose faces East Asian characters take; empty: the locale's
    bool trimIndent = false;   // leading spaces go as trailing ones do
    bool lineNumbers = false;  // each input line's number left of it
    bool header = false;       // a line atop each page: date, name, page of pages
    std::string headerText;    // in the header's middle instead of the file's name
    bool compress = false;     // page text compressed with Flate
};

// The choices as the library takes them.
quorvel::ConversionOptions conversionOptions(const Options& o);

struct ParseResult {
    std::optional<Options> options;  // set when there is work to do
    int exitCode = 0;                // otherwise: 0 after --help or --version, 2 for a usage error
};

// Parses `argv`; help, version and usage errors are printed here.
ParseResult parseOptions(int argc, const char* const* argv);

// Prints `message` as a usage error; returns the exit status for one, 2.
int usageError(const std::string& message);

// The default output name: the extension replaced by ".pdf", or ".pdf" appended.
std::string defaultOutput(const std::string& input);

// Paper by name (letter, legal, ledger, tabloid, executive, a3, a4, a5, b5; any
// letter case) or as WIDTHxHEIGHT in inches, or with a unit suffix in, mm or cm.
bool parsePaper(const std::string& text, float& width, float& height);

}  // namespace quorvel::cli
