// Test fakes and helpers: recording message boxes, a fixed clock, temporary
// folders, a conversion harness and a reader for the pages' text lines.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/conversion.h"
#include "programs/message_box.h"
#include "pdf/numbers.h"

namespace quorvel::test {

class RecordingMessages final : public MessageBox {
public:
    int msgbox(const std::string& prompt, int style) override {
        shown.emplace_back(prompt, style);
        return answer;
    }
    std::vector<std::string> prompts() const;
    std::vector<std::pair<std::string, int>> shown;
    int answer = IDNO;
};

class FixedClock final : public Clock {
public:
    LocalTime now() override { return time; }
    LocalTime time{2024, 3, 7, 21, 5, 3};
};

// Real file access with failures planted where a test wants them.
class FaultyFiles final : public FileAccess {
public:
    std::optional<std::uintmax_t> fileLength(const std::string& path) override { return real.fileLength(path); }
    std::unique_ptr<InputFile> openRead(const std::string& path) override;
    std::unique_ptr<OutputFile> createOutput(const std::string& path) override;
    bool sameFile(const std::string& a, const std::string& b) override { return real.sameFile(a, b); }
    std::optional<long long> modified(const std::string& path) override { return real.modified(path); }

    bool failOpenRead = false;
    std::size_t failReadAfter = 0;  // reading fails once this many bytes were read (0: never)
    int failWriteNumber = 0;  // the n-th write fails after writing half its data (0: none)
    int writes = 0;
    std::vector<std::size_t> writeSizes;  // every write to an output, in order
    LocalFileAccess real;
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return (root_ / name).string(); }
    std::string write(const std::string& name, const std::string& content) const;
    // The names in the folder, sorted: what a run left there.
    std::vector<std::string> names() const;

private:
    std::filesystem::path root_;
};

std::string readFile(const std::string& path);

// Appends `c` to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// `pdf` with its creation date blanked: what two runs of one text share.
std::string undated(std::string pdf);

struct Settings {
    std::string font = "Courier";
    std::int16_t size = 12;
    std::int16_t rotation = 0;
    float pwidth = 8.5f;
    float pheight = 11.0f;
    std::int32_t tabSize = 8;
    std::string fallbackPattern;
    std::size_t heldLine = std::size_t{1} << 20;  // lines longer are laid out as they come
    bool trimIndent = false;
    bool lineNumbers = false;
    bool header = false;
    std::string headerText;
    FileLimits limits;
    bool compress = false;
    std::string author, creator, keywords, subject, title;
};

// Paper width in inches that gives Courier at 12 points a budget of `maxchars`.
float courier12Width(int maxchars);

// Conversions with fakes for the platform; a failure is shown as the
// programs show it, through the message box.
struct Harness {
    // Writes `text` to in.txt and converts it to out.pdf.
    bool convert(const std::string& text, const Settings& s = {});
    bool convertFile(const std::string& input, const std::string& output, const Settings& s = {});
    std::string output() const { return readFile(dir.path("out.pdf")); }

    TempDir dir;
    RecordingMessages messages;
    FixedClock clock;
    FaultyFiles files;
    RunReport report;  // of the last completed run
};

// For each page's content stream, the strings of its text lines in order.
using Pages = std::vector<std::vector<std::string>>;
Pages pageTexts(const std::string& pdf);

// Checks the promises of a completed document: startxref names "xref", each
// entry names its "n 0 obj" line, each stream length matches, a compressed
// one's too. Empty when all hold.
std::string structureProblem(const std::string& pdf);

// The number formats as whole texts.
inline std::string formatFixed(Fixed value) { return std::string(PdfLine().fixed(value).view()); }
inline std::string formatDouble(double value) { return std::string(PdfLine().real(value).view()); }
inline std::string formatOffset(std::int64_t value) { return std::string(PdfLine().offset(value).view()); }

// Runs a shell command; returns its exit status and standard output.
std::pair<int, std::string> run(const std::string& command);

// A path quoted for the shell.
std::string quoted(const std::string& text);

}  // namespace quorvel::test
