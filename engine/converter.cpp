// The library interface over the conversion run: options in, a result out,
// and the one place where a failure of any kind becomes the result.
#include "quorvel/converter.h"

#include <exception>
#include <filesystem>
#include <new>
#include <optional>

#include "engine/conversion.h"
#include "pdf/structure.h"
#include "engine/end_files.h"
#include "engine/options_review.h"
#include "fonts/world_text.h"
#include "platform/clock.h"
#include "platform/file_access.h"
#include "platform/thread_stack.h"

namespace quorvel {

namespace {

// A failure's message, one line each.
std::string lines(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

ConversionResult failed(const Error& error) {
    ConversionResult result;
    // A program's own source may throw one that names no failure.
    result.error = error.code() == ErrorCode::none ? ErrorCode::internal : error.code();
    result.message = lines(error.what());
    result.failurePath = error.path();
    result.failures.push_back(result.message);
    return result;
}

// What the person who converted the text should know of the run.
std::string noticeOf(const RunReport& report) {
    std::string notice;
    if (report.missing.count > 0) notice = missingFontAdvice(report.missing);
    if (!report.highlightNote.empty()) {
        if (!notice.empty()) notice += '\n';
        notice += report.highlightNote;
    }
    if (!report.brokenForm.empty()) {
        if (!notice.empty()) notice += '\n';
        notice += "The text is not valid " + report.brokenForm + " and was read byte for byte as Windows-1252.";
    }
    if (report.brokenSequences > 0) {
        if (!notice.empty()) notice += '\n';
        notice += std::to_string(report.brokenSequences) +
                  (report.brokenSequences == 1 ? " sequence that is" : " sequences that are") +
                  " not UTF-8 past the start of the text " + (report.brokenSequences == 1 ? "was" : "were") +
                  " written as \"?\".";
    }
    return notice;
}

// The run's request of `options`, on the page they were judged to lay out.
// `streamed`: the input is a stream, read once.
ConversionRequest requestOf(const std::string& input, const std::string& output, const ConversionOptions& options,
                            const PageLayout& page, bool streamed) {
    const DocumentInformation& info = options.information;
    ConversionRequest request;
    request.filename = input;
    request.outputfile = output;
    request.info = {info.author, info.creator, info.keywords, info.subject, info.title};
    request.page = page;
    request.flow = {options.tabSize, options.fallbackFont, options.noFallback};
    request.flow.language = fontLanguage(options.language.empty() ? localeName() : options.language);
    if (options.fontCache) request.flow.fontCache = fontCacheFolder();
    request.flow.trimIndent = options.trimIndent;
    request.flow.lineNumbers = options.lineNumbers;
    // A stream cannot be read twice to count its lines: its gutter holds six digits.
    if (streamed) request.flow.numberDigits = 6;
    request.header = options.header;
    if (options.header) {
        request.headerText = options.headerText  ? *options.headerText
                             : !info.title.empty()       ? info.title
                             : streamed                  ? std::string()
                                                         : std::filesystem::path(input).filename().string();
    }
    request.compress = options.compress;
    request.ansi = options.ansi;
    request.highlight = options.highlight;
    request.highlighting = {options.highlightLanguage, streamed ? std::string() : input, options.highlightStyle};
    request.tagged = options.tagged || options.archival;
    request.archival = options.archival;
    if (request.tagged) {
        request.language = documentLanguage(options.language, localeName());
        // A tagged document shows its title: the file's name where none is given.
        if (request.info.title.empty() && !streamed)
            request.info.title = std::filesystem::path(input).filename().string();
    }
    return request;
}

// Throws Error, the first failure met.
ConversionResult run(FileAccess& files, const std::string& input, const std::string& output,
                     const ConversionOptions& options, bool streamed) {
    // The options are judged, and their page laid out, once a run.
    const JudgedOptions judged = judgeOptions(options);
    if (std::optional<Error> refused = refusal(options, judged)) throw *refused;
    if (options.highlight && options.ansi)
        throw Error(ErrorCode::options, "--highlight and --ansi cannot be used together: a text is either source or a terminal's output.");
    if (options.archival && (options.ansi || options.highlight))
        throw Error(ErrorCode::options, "--pdfa cannot be used with --ansi or --highlight: an archival document embeds its fonts, and the bold and italic faces are not embedded yet.");
    // A stream has no file name, and its first line cannot be read twice.
    if (options.highlight && streamed && options.highlightLanguage.empty())
        throw Error(ErrorCode::options, "Highlighting standard input needs its language: --highlight=LANGUAGE.");
    SystemClock clock;
    const RunReport report = ConvertToPDF(files, clock, requestOf(input, output, options, judged.page, streamed));
    ConversionResult result;
    result.completed = true;
    result.pages = report.pages;
    result.missingCharacters = report.missing.count;
    result.brokenSequences = report.brokenSequences;
    result.notice = noticeOf(report);
    return result;
}

}  // namespace

std::vector<std::string> highlightLanguages() { return knownLanguages(); }

std::vector<std::string> highlightStyles() { return knownStyles(); }

bool inputExists(const std::string& path) {
    LocalFileAccess files;
    return FileExists(files, path);
}

namespace {

ConversionResult convertHere(const ConversionInput& input, const ConversionOutput& output,
                             const ConversionOptions& options) {
    // The one place a failure becomes the caller's result: the engine's own
    // Error as it is; anything else (memory exhausted, a fault of ours) as an
    // internal one, in its own words.
    try {
        EndFiles files(input.source(), output.sink(), options.stopRequest);
        const std::string inputName = input.source() ? kInputStream : input.path();
        const std::string outputName = output.sink() ? output.sink()->name() : output.path();
        if (input.source() && !FileExists(files, inputName))
            throw Error(ErrorCode::inputMissing, "The input is empty.", inputName);
        return run(files, inputName, outputName, options, input.source() != nullptr);
    } catch (const Error& e) {
        return failed(e);
    } catch (const std::bad_alloc&) {
        return failed(Error(ErrorCode::internal, kOutOfMemory));
    } catch (const std::exception& e) {
        return failed(Error(ErrorCode::internal, e.what()));
    } catch (...) {
        return failed(Error(ErrorCode::internal, "An unknown failure ended the conversion."));
    }
}

}  // namespace

ConversionResult convert(const ConversionInput& input, const ConversionOutput& output,
                         const ConversionOptions& options) {
    // On a stack of its own size: a low ulimit -s would otherwise end the
    // run in the fonts' libraries. Where no thread can be had, here.
    std::optional<ConversionResult> result;
    const auto work = [&]() noexcept {
        try {
            result = convertHere(input, output, options);
        } catch (...) {
            result.reset();  // no memory left even to hand the result over
        }
    };
    if (!runWithStack(kConversionStack, work)) return convertHere(input, output, options);
    if (result) return std::move(*result);
    return failed(Error(ErrorCode::internal, kOutOfMemory));
}

ConversionResult convertFile(const std::string& input, const std::string& output,
                             const ConversionOptions& options) {
    return convert(input, output, options);
}

ConversionResult convertStream(std::istream& input, std::ostream& output, const ConversionOptions& options) {
    IstreamSource source(input);
    OstreamSink sink(output);
    return convert(source, sink, options);
}

}  // namespace quorvel
