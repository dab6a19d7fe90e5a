// Command-line options of quorvel-txt2pdf, parsed and checked against the page budgets.
#pragma once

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
    std::string output;            // empty: named after each input
    std::string paper = "letter";  // as given, for the messages
    bool quiet = false;
    std::string headerText;  // as given; the conversion's only when given, even empty
    std::string highlight;   // --highlight's language as given; "auto" when none was
    // What every input is converted with: the font as the font spells it, the
    // paper in the single precision the page metrics take, a header where
    // --header-text asks for one.
    ConversionOptions conversion;
};

// Parses `argv`. Help and version are printed here, and then there is nothing
// to do. A usage error throws Error(ErrorCode::options) whose message is the
// one to print.
std::optional<Options> parseOptions(int argc, const char* const* argv);

// Prints `message` as a usage error; returns the exit status for one, 2.
int usageError(const std::string& message);

// The default output name: the extension replaced by ".pdf", or ".pdf" appended.
std::string defaultOutput(const std::string& input);

}  // namespace quorvel::cli
