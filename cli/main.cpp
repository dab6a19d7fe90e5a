// quorvel-txt2pdf: converts text files to PDF without a window, for scripts.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <quorvel/converter.h>
#include <quorvel/interruptions.h>

#include "cli/options.h"
#include "cli/standard_streams.h"

namespace {

using namespace quorvel;

// True when two paths name one file, whether it exists yet or not.
bool samePath(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code failed;
    const bool identical = fs::equivalent(a, b, failed);  // links and other spellings of an existing file
    if (identical && !failed) return true;
    const auto canonicalA = fs::weakly_canonical(fs::absolute(a, failed), failed);
    if (failed) return a == b;
    const auto canonicalB = fs::weakly_canonical(fs::absolute(b, failed), failed);
    return failed ? a == b : canonicalA == canonicalB;
}

// Empty when each input has an output of its own that is none of the other
// inputs; otherwise why not. Checked before anything is converted, so that no
// run overwrites another's document or an input still to come.
std::string outputClash(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (outputs[i] == cli::kStandardStream) continue;
        for (std::size_t j = 0; j < inputs.size(); ++j) {
            if (j == i || inputs[j] == cli::kStandardStream) continue;
            if (j < i && samePath(outputs[i], outputs[j]))
                return "'" + inputs[j] + "' and '" + inputs[i] + "' would both be written to '" + outputs[i] + "'.";
            if (samePath(outputs[i], inputs[j]))
                return "'" + inputs[i] + "' would be written to '" + outputs[i] + "', which is also an input.";
        }
    }
    return {};
}

void reportDone(const cli::Options& o, const std::string& output, const ConversionResult& result) {
    // Standard output carries the document itself.
    if (!o.quiet && output != cli::kStandardStream)
        std::cout << "Wrote '" << output << "' (" << result.pages << (result.pages == 1 ? " page" : " pages") << ")."
                  << std::endl;
    if (result.missingCharacters > 0) std::cerr << "'" << output << "': " << result.notice << std::endl;
}

// Standard input and output are read and written as they arrive, through the
// tool's own descriptors.
bool convertOne(const cli::Options& o, const std::string& input, const std::string& output,
                cli::StandardInput& standardInput, cli::StandardOutput& standardOutput) {
    const bool fromStandardInput = input == cli::kStandardStream;
    if (fromStandardInput && standardInput.empty()) {
        std::cerr << "Standard input is empty." << std::endl;
        return false;
    }
    const ConversionInput from = fromStandardInput ? ConversionInput(standardInput) : ConversionInput(input);
    const ConversionOutput to =
        output == cli::kStandardStream ? ConversionOutput(standardOutput) : ConversionOutput(output);
    const ConversionResult result = convert(from, to, cli::conversionOptions(o));
    if (!result.completed) {
        std::cerr << result.message << std::endl;
        return false;
    }
    reportDone(o, output, result);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = quorvel::cli::parseOptions(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    const auto& o = *parsed.options;

    std::vector<std::string> outputs;
    for (const auto& input : o.inputs) outputs.push_back(o.output.empty() ? cli::defaultOutput(input) : o.output);
    if (auto clash = outputClash(o.inputs, outputs); !clash.empty()) return cli::usageError(clash);

    handleInterruptions();
    cli::StandardInput standardInput;
    cli::StandardOutput standardOutput;
    bool allConverted = true;
    for (std::size_t i = 0; i < o.inputs.size(); ++i) {
        try {
            allConverted = convertOne(o, o.inputs[i], outputs[i], standardInput, standardOutput) && allConverted;
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
            allConverted = false;
        }
    }
    if (!allConverted && standardOutput.wroteSomething())
        std::cerr << "The document on standard output is incomplete." << std::endl;
    return allConverted ? 0 : 1;
}
