// quorvel-txt2pdf: converts text files to PDF without a window, for scripts.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/standard_streams.h"
#include "engine/conversion.h"
#include "fonts/world_text.h"
#include "platform/interruption.h"

namespace {

using namespace quorvel;

// True when two paths name one file, whether it exists yet or not.
bool samePath(FileAccess& files, const std::string& a, const std::string& b) {
    if (files.sameFile(a, b)) return true;
    namespace fs = std::filesystem;
    std::error_code failed;
    const auto canonicalA = fs::weakly_canonical(fs::absolute(a, failed), failed);
    if (failed) return a == b;
    const auto canonicalB = fs::weakly_canonical(fs::absolute(b, failed), failed);
    return failed ? a == b : canonicalA == canonicalB;
}

// Empty when each input has an output of its own that is none of the other
// inputs; otherwise why not. Checked before anything is converted, so that no
// run overwrites another's document or an input still to come.
std::string outputClash(FileAccess& files, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (outputs[i] == cli::kStandardStream) continue;
        for (std::size_t j = 0; j < inputs.size(); ++j) {
            if (j == i || inputs[j] == cli::kStandardStream) continue;
            if (j < i && samePath(files, outputs[i], outputs[j]))
                return "'" + inputs[j] + "' and '" + inputs[i] + "' would both be written to '" + outputs[i] + "'.";
            if (samePath(files, outputs[i], inputs[j]))
                return "'" + inputs[i] + "' would be written to '" + outputs[i] + "', which is also an input.";
        }
    }
    return {};
}

void reportDone(const cli::Options& o, const std::string& output, int pages, std::int64_t missing,
                const std::string& notice) {
    // Standard output carries the document itself.
    if (!o.quiet && output != cli::kStandardStream)
        std::cout << "Wrote '" << output << "' (" << pages << (pages == 1 ? " page" : " pages") << ")." << std::endl;
    if (missing > 0) std::cerr << "'" << output << "': " << notice << std::endl;
}

bool convertOne(FileAccess& files, Clock& clock, const cli::Options& o, const std::string& input,
                const std::string& output) {
    if (input != cli::kStandardStream && output != cli::kStandardStream) {
        const ConversionResult result = convertFile(input, output, cli::conversionOptions(o));
        if (!result.completed) {
            std::cerr << result.message << std::endl;
            return false;
        }
        reportDone(o, output, result.pages, result.missingCharacters, result.notice);
        return true;
    }
    // Standard input and output are read and written as they arrive, through
    // the tool's own descriptors.
    if (input == cli::kStandardStream && !FileExists(files, input)) {
        std::cerr << "Standard input is empty." << std::endl;
        return false;
    }
    ConversionRequest request{input, output, {o.author, o.creator, o.keywords, o.subject, o.title}, o.font, o.size,
                              o.rotation, o.pwidth, o.pheight, {o.tabSize, o.fallbackFont, o.noFallback}};
    RunReport report;
    try {
        report = ConvertToPDF(files, clock, request);
    } catch (const std::exception& e) {
        std::string text = e.what();
        for (char& c : text)
            if (c == '\r') c = '\n';
        std::cerr << text << std::endl;
        return false;
    }
    reportDone(o, output, report.pages, report.missing.count,
               report.missing.count > 0 ? missingFontAdvice(report.missing.count, report.missing.first) : "");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = quorvel::cli::parseOptions(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    const auto& o = *parsed.options;

    SystemClock clock;
    LocalFileAccess local;
    cli::StreamFiles files(local);

    std::vector<std::string> outputs;
    for (const auto& input : o.inputs) outputs.push_back(o.output.empty() ? cli::defaultOutput(input) : o.output);
    if (auto clash = outputClash(files, o.inputs, outputs); !clash.empty()) return cli::usageError(clash);

    handleInterruptions();
    bool allConverted = true;
    for (std::size_t i = 0; i < o.inputs.size(); ++i) {
        try {
            allConverted = convertOne(files, clock, o, o.inputs[i], outputs[i]) && allConverted;
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
            allConverted = false;
        }
    }
    if (!allConverted && files.wroteStandardOutput())
        std::cerr << "The document on standard output is incomplete." << std::endl;
    return allConverted ? 0 : 1;
}
