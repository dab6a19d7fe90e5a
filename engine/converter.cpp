// The library interface over the conversion run: options in, a result out.
#include "quorvel/converter.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string_view>

#include "engine/conversion.h"
#include "text/page_metrics.h"
#include "fonts/world_text.h"
#include "platform/clock.h"
#include "platform/file_access.h"

namespace quorvel {

namespace {

constexpr std::string_view kFonts[] = {"Courier", "Times-Roman", "Arial"};

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The font's own spelling, which the document names; empty for no such font.
std::string fontName(const std::string& font) {
    for (std::string_view known : kFonts)
        if (sameLetters(font, known)) return std::string(known);
    return {};
}

constexpr const char* kInputStream = "<input stream>";
constexpr const char* kOutputStream = "<output stream>";

class StreamInput final : public InputFile {
public:
    explicit StreamInput(std::istream& in) : in_(in) {}
    std::size_t read(char* buffer, std::size_t size) override {
        in_.read(buffer, static_cast<std::streamsize>(size));
        const auto got = static_cast<std::size_t>(in_.gcount());
        if (got == 0 && in_.bad()) throw Error(Problem::unreadable, std::string("File '") + kInputStream + "' could not be read.", {}, "");
        return got;
    }
    void seek(std::uint64_t) override {
        throw Error(Problem::unreadable, std::string("File '") + kInputStream + "' could not be read.", {}, "");
    }
    bool seekable() const override { return false; }

private:
    std::istream& in_;
};

class StreamOutput final : public OutputFile {
public:
    explicit StreamOutput(std::ostream& out) : out_(out) {}
    void write(std::string_view data) override {
        out_.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out_) throw Error(Problem::unwritable, std::string("File '") + kOutputStream + "' could not be written.", {}, "");
    }
    void commit() override {
        out_.flush();
        if (!out_) throw Error(Problem::unwritable, std::string("File '") + kOutputStream + "' could not be written.", {}, "");
    }

private:
    std::ostream& out_;
};

// The two streams as the files the run reads and writes.
class StreamFiles final : public FileAccess {
public:
    StreamFiles(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
    std::optional<std::uintmax_t> fileLength(const std::string&) override {
        return in_.peek() == std::istream::traits_type::eof() ? 0 : 1;
    }
    std::unique_ptr<InputFile> openRead(const std::string&) override { return std::make_unique<StreamInput>(in_); }
    std::unique_ptr<OutputFile> createOutput(const std::string&) override {
        return std::make_unique<StreamOutput>(out_);
    }
    bool sameFile(const std::string&, const std::string&) override { return false; }

private:
    std::istream& in_;
    std::ostream& out_;
};

ConversionResult failure(std::string message) {
    ConversionResult result;
    result.message = std::move(message);
    return result;
}

// A failure's message, one line each.
std::string lines(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

ConversionResult run(FileAccess& files, const std::string& input, const std::string& output,
                     const ConversionOptions& options) {
    if (std::string problem = checkOptions(options); !problem.empty()) return failure(problem);
    SystemClock clock;
    const DocumentInformation& info = options.information;
    ConversionRequest request;
    request.filename = input;
    request.outputfile = output;
    request.info = {info.author, info.creator, info.keywords, info.subject, info.title};
    request.FontName = fontName(options.font);
    request.FontSize = static_cast<std::int16_t>(options.size);
    request.Rotation = static_cast<std::int16_t>(options.rotation);
    request.pwidth = static_cast<float>(options.paperWidth);
    request.pheight = static_cast<float>(options.paperHeight);
    request.flow = {options.tabSize, options.fallbackFont, options.noFallback};
    RunReport report;
    try {
        report = ConvertToPDF(files, clock, request);
    } catch (const std::exception& e) {
        return failure(lines(e.what()));
    }
    ConversionResult result;
    result.completed = true;
    result.pages = report.pages;
    if (report.missing.count > 0) {
        result.missingCharacters = report.missing.count;
        result.notice = missingFontAdvice(report.missing.count, report.missing.first);
    }
    return result;
}

}  // namespace

PageBudget pageBudget(const ConversionOptions& options) {
    PageBudget budget;
    PageLayout page;
    try {
        page = pageLayout(fontName(options.font), static_cast<std::int16_t>(options.size),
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

std::string checkOptions(const ConversionOptions& options) {
    if (fontName(options.font).empty())
        return "The font must be Courier, Times-Roman or Arial, not '" + options.font + "'.";
    if (options.size < 1 || options.size > 32767) return "The size must be from 1 to 32767 points.";
    if (options.tabSize < 0 || options.tabSize > 32) return "The tab size must be from 0 to 32 columns.";
    if (options.rotation % 90 != 0 || options.rotation < 0 || options.rotation > 360)
        return "The rotation must be 0, 90, 180, 270 or 360 degrees.";
    // Readers need not draw a page side longer than 200 inches.
    for (double side : {options.paperWidth, options.paperHeight})
        if (!(side > 0 && side <= 200)) return "A paper side must be above 0 and at most 200 inches.";
    const PageBudget budget = pageBudget(options);
    if (!budget.fits) return "The page cannot be laid out at this size.";
    if (budget.linesPerPage < 1) return "The page holds fewer than 1 line.";
    if (!budget.usable())
        return "The line budget, " + std::to_string(budget.charactersPerLine) +
               " characters, is outside 2 to 32767.";
    return {};
}

ConversionResult convertFile(const std::string& input, const std::string& output,
                             const ConversionOptions& options) {
    LocalFileAccess files;
    return run(files, input, output, options);
}

ConversionResult convertStream(std::istream& input, std::ostream& output, const ConversionOptions& options) {
    StreamFiles files(input, output);
    if (!FileExists(files, kInputStream)) return failure("The input is empty.");
    return run(files, kInputStream, kOutputStream, options);
}

}  // namespace quorvel
