// The library interface over the conversion run: options in, a result out.
#include "quorvel/converter.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "engine/conversion.h"
#include "fonts/world_text.h"
#include "text/page_metrics.h"
#include "platform/clock.h"
#include "platform/file_access.h"

namespace quorvel {

namespace {

// What the run calls a source it reads, in its messages.
constexpr const char* kInputStream = "<input stream>";

// How much of a source is read at first, to tell whether it holds anything.
constexpr std::size_t kFirstBytes = 64 * 1024;

// A source with the bytes read to see that it is not empty put back in front.
// A source that failed at once fails again at the first read, where the run
// reports it.
class SourceInput final : public InputFile {
public:
    SourceInput(InputSource& source, std::vector<char> first, std::exception_ptr failed)
        : source_(source), first_(std::move(first)), failed_(std::move(failed)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        if (failed_) rethrow(failed_);
        if (done_ < first_.size()) {
            const std::size_t got = std::min(size, first_.size() - done_);
            std::copy_n(first_.data() + done_, got, buffer);
            done_ += got;
            return got;
        }
        try {
            return source_.read(buffer, size);
        } catch (const std::exception&) {
            rethrow(std::current_exception());
        }
    }
    void seek(std::uint64_t) override { throw Error(Problem::unreadable, "A stream cannot be read twice.", kInputStream); }
    bool seekable() const override { return false; }

private:
    // The source's own words are the message.
    [[noreturn]] static void rethrow(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            throw Error(Problem::unreadable, e.what(), kInputStream, e.what());
        }
    }

    InputSource& source_;
    std::vector<char> first_;
    std::size_t done_ = 0;
    std::exception_ptr failed_;
};

class SinkOutput final : public OutputFile {
public:
    explicit SinkOutput(OutputSink& sink) : sink_(sink) {}
    void write(std::string_view data) override {
        try {
            sink_.write(data);
        } catch (const std::exception& e) {
            // The run words the failure from its reason.
            throw Error(Problem::unwritable, notWritten(), sink_.name(), e.what());
        }
    }
    void commit() override {
        try {
            sink_.finish();
        } catch (const std::exception& e) {
            const std::string reason = e.what();
            throw Error(Problem::unwritable, reason.empty() ? notWritten() : notWritten() + "\r" + reason, sink_.name(), reason);
        }
    }

private:
    std::string notWritten() const { return "File '" + sink_.name() + "' could not be written."; }

    OutputSink& sink_;
};

// The machine's files, with the input or the output replaced by the caller's
// source or sink when it gave one. The run asks for the input only by
// fileLength and openRead, and for the output only by createOutput.
class EndFiles final : public FileAccess {
public:
    EndFiles(InputSource* source, OutputSink* sink) : source_(source), sink_(sink) {}

    std::optional<std::uintmax_t> fileLength(const std::string& path) override {
        if (source_ == nullptr) return local_.fileLength(path);
        peek();
        // A source that cannot be read is not empty: reading it says why.
        return failed_ ? 1 : first_.size();
    }
    std::unique_ptr<InputFile> openRead(const std::string& path) override {
        if (source_ == nullptr) return local_.openRead(path);
        peek();
        return std::make_unique<SourceInput>(*source_, std::move(first_), failed_);
    }
    std::unique_ptr<OutputFile> createOutput(const std::string& path) override {
        if (sink_ == nullptr) return local_.createOutput(path);
        return std::make_unique<SinkOutput>(*sink_);
    }
    std::optional<long long> modified(const std::string& path) override {
        if (source_ != nullptr) return std::nullopt;
        return local_.modified(path);
    }
    // A source or a sink is never the same file as a path.
    bool sameFile(const std::string& a, const std::string& b) override {
        return source_ == nullptr && sink_ == nullptr && local_.sameFile(a, b);
    }

private:
    void peek() {
        if (peeked_) return;
        peeked_ = true;
        first_.resize(kFirstBytes);
        try {
            first_.resize(source_->read(first_.data(), first_.size()));
        } catch (const std::exception&) {
            first_.clear();
            failed_ = std::current_exception();
        }
    }

    InputSource* source_;
    OutputSink* sink_;
    LocalFileAccess local_;
    bool peeked_ = false;
    std::vector<char> first_;
    std::exception_ptr failed_;
};

// A standard stream as a source or a sink; its failures carry no words of
// the system's.
class IstreamSource final : public InputSource {
public:
    explicit IstreamSource(std::istream& in) : in_(in) {}
    std::size_t read(char* buffer, std::size_t size) override {
        in_.read(buffer, static_cast<std::streamsize>(size));
        const auto got = static_cast<std::size_t>(in_.gcount());
        if (got == 0 && in_.bad())
            throw std::runtime_error(std::string("File '") + kInputStream + "' could not be read.");
        return got;
    }

private:
    std::istream& in_;
};

class OstreamSink final : public OutputSink {
public:
    explicit OstreamSink(std::ostream& out) : out_(out) {}
    void write(std::string_view data) override {
        out_.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out_) throw std::runtime_error("");
    }
    void finish() override {
        out_.flush();
        if (!out_) throw std::runtime_error("");
    }

private:
    std::ostream& out_;
};

// Empty, or letters and digits in parts parted by "-" or "_", the first of letters alone.
bool languageTag(const std::string& tag) {
    bool first = true;
    std::size_t part = 0;
    for (char c : tag) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == '-' || c == '_') {
            if (part == 0) return false;
            first = false;
            part = 0;
        } else if (letter || (!first && c >= '0' && c <= '9')) {
            if (++part > 8) return false;
        } else {
            return false;
        }
    }
    return tag.empty() || part > 0;
}

ConversionResult failure(std::string message) {
    ConversionResult result;
    result.message = message;
    result.failures.push_back(std::move(message));
    return result;
}

// A failure's message, one line each.
std::string lines(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

// `streamed`: the input is a stream, read once.
ConversionResult run(FileAccess& files, const std::string& input, const std::string& output,
                     const ConversionOptions& options, bool streamed) {
    if (std::string problem = checkOptions(options); !problem.empty()) return failure(problem);
    SystemClock clock;
    const DocumentInformation& info = options.information;
    ConversionRequest request;
    request.filename = input;
    request.outputfile = output;
    request.info = {info.author, info.creator, info.keywords, info.subject, info.title};
    request.FontName = std::string(canonicalFontName(options.font));
    request.FontSize = static_cast<std::int16_t>(options.size);
    request.Rotation = static_cast<std::int16_t>(options.rotation);
    request.pwidth = static_cast<float>(options.paperWidth);
    request.pheight = static_cast<float>(options.paperHeight);
    request.flow = {options.tabSize, options.fallbackFont, options.noFallback};
    request.flow.language = fontLanguage(options.language.empty() ? localeName() : options.language);
    request.flow.trimIndent = options.trimIndent;
    request.flow.lineNumbers = options.lineNumbers;
    // A stream cannot be read twice to count its lines: its gutter holds six digits.
    if (streamed) request.flow.numberDigits = 6;
    request.header = options.header;
    if (options.header) {
        request.headerText = !options.headerText.empty() ? options.headerText
                             : !info.title.empty()       ? info.title
                             : streamed                  ? std::string()
                                                         : std::filesystem::path(input).filename().string();
    }
    request.compress = options.compress;
    RunReport report;
    try {
        report = ConvertToPDF(files, clock, request);
    } catch (const std::exception& e) {
        // The one place a failure becomes the caller's result.
        return failure(lines(e.what()));
    }
    ConversionResult result;
    result.completed = true;
    result.pages = report.pages;
    if (report.missing.count > 0) {
        result.missingCharacters = report.missing.count;
        result.notice = missingFontAdvice(report.missing.count, report.missing.first);
    }
    if (!report.brokenForm.empty()) {
        if (!result.notice.empty()) result.notice += '\n';
        result.notice += "The text is not valid " + report.brokenForm + " and was read byte for byte as Windows-1252.";
    }
    if (report.brokenSequences > 0) {
        result.brokenSequences = report.brokenSequences;
        if (!result.notice.empty()) result.notice += '\n';
        result.notice += std::to_string(report.brokenSequences) +
                         (report.brokenSequences == 1 ? " sequence that is" : " sequences that are") +
                         " not UTF-8 past the start of the text " + (report.brokenSequences == 1 ? "was" : "were") +
                         " written as \"?\".";
    }
    return result;
}

}  // namespace

PageBudget pageBudget(const ConversionOptions& options) {
    PageBudget budget;
    PageLayout page;
    try {
        page = pageLayout(std::string(canonicalFontName(options.font)), static_cast<std::int16_t>(options.size),
                          static_cast<std::int16_t>(options.rotation), static_cast<float>(options.paperWidth),
                          static_cast<float>(options.paperHeight));
    } catch (const std::exception&) {
        return budget;
    }
    budget.fits = true;
    budget.linesPerPage = page.linesPerPage;
    budget.charactersPerLine = page.charactersPerLine;
    return budget;
}

OptionsReview reviewOptions(const ConversionOptions& options) {
    OptionsReview review;
    review.fontKnown = !canonicalFontName(options.font).empty();
    review.sizeAllowed = options.size >= 1 && options.size <= 32767;
    review.tabSizeAllowed = options.tabSize >= 0 && options.tabSize <= 32;
    review.rotationAllowed = options.rotation % 90 == 0 && options.rotation >= 0 && options.rotation <= 360;
    review.paperPositive = options.paperWidth > 0 && options.paperHeight > 0;
    // Readers need not draw a page side longer than 200 inches.
    review.paperWithinLimit = !(options.paperWidth > 200) && !(options.paperHeight > 200);
    // Numbers beyond these need not even fit the run's own types.
    const auto reachable = [](double side) { return side >= -200 && side <= 200; };
    review.languageWellFormed = languageTag(options.language);
    // Asked of fontconfig only when a font is named and would be used.
    review.fallbackFontInstalled = options.noFallback || fallbackFamilyProblem(options.fallbackFont).empty();
    if (review.sizeAllowed && review.rotationAllowed && reachable(options.paperWidth) &&
        reachable(options.paperHeight))
        review.budget = pageBudget(options);
    return review;
}

std::string checkOptions(const ConversionOptions& options) {
    const OptionsReview review = reviewOptions(options);
    if (!review.fontKnown) return "The font must be Courier, Times-Roman or Arial, not '" + options.font + "'.";
    if (!review.sizeAllowed) return "The size must be from 1 to 32767 points.";
    if (!review.tabSizeAllowed) return "The tab size must be from 0 to 32 columns.";
    if (!review.rotationAllowed) return "The rotation must be 0, 90, 180, 270 or 360 degrees.";
    if (!review.paperPositive || !review.paperWithinLimit)
        return "A paper side must be above 0 and at most 200 inches.";
    const PageBudget& budget = review.budget;
    if (!budget.fits) return "The page cannot be laid out at this size.";
    if (budget.linesPerPage < 1) return "The page holds fewer than 1 line.";
    if (!budget.usable())
        return "The line budget, " + std::to_string(budget.charactersPerLine) +
               " characters, is outside 2 to 32767.";
    if (!review.languageWellFormed)
        return "The language must be a tag such as zh-CN, zh-TW, ja or ko, not '" + options.language + "'.";
    if (!review.fallbackFontInstalled) return fallbackFamilyProblem(options.fallbackFont);
    return {};
}

bool inputExists(const std::string& path) {
    LocalFileAccess files;
    return FileExists(files, path);
}

ConversionResult convert(const ConversionInput& input, const ConversionOutput& output,
                         const ConversionOptions& options) {
    EndFiles files(input.source(), output.sink());
    const std::string inputName = input.source() ? kInputStream : input.path();
    const std::string outputName = output.sink() ? output.sink()->name() : output.path();
    if (input.source() && !FileExists(files, inputName)) return failure("The input is empty.");
    return run(files, inputName, outputName, options, input.source() != nullptr);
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
