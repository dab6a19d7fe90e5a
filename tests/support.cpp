// Test fakes and helpers.
#include "support.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "text/page_metrics.h"

namespace quorvel::test {

namespace fs = std::filesystem;

// Keeps only the prompt text of each shown pair, in the order it was shown, and drops the style
// that came with it.
std::vector<std::string> RecordingMessages::prompts() const {
    std::vector<std::string> all;
    for (const auto& [prompt, style] : shown) all.push_back(prompt);
    return all;
}

namespace {

// An input that breaks down once `limit` bytes were read, as a failing disk would.
class FailingInput final : public InputFile {
public:
    // The limit counts an absolute position in the file, not the bytes read so far, because seek
    // below resets the count to the offset.
    FailingInput(std::unique_ptr<InputFile> file, std::string path, std::size_t limit)
        : file_(std::move(file)), path_(std::move(path)), limit_(limit) {}
    // Each read is capped at the bytes left before the limit, so no read crosses it; the call made
    // once the limit is reached throws. With a limit of 10, a read of 8 gets up to 8, the next
    // asks for at most 2, and the one after throws.
    std::size_t read(char* buffer, std::size_t size) override {
        if (done_ >= limit_)
            throw Error(Problem::unreadable, "File '" + path_ + "' could not be read.\rInput/output error", path_, "Input/output error");
        const std::size_t got = file_->read(buffer, std::min(size, limit_ - done_));
        done_ += got;
        return got;
    }
    // Seeking back below the limit allows reading again; seeking to or past it makes the next read
    // throw.
    void seek(std::uint64_t offset) override {
        file_->seek(offset);
        done_ = static_cast<std::size_t>(offset);
    }

private:
    std::unique_ptr<InputFile> file_;
    std::string path_;
    std::size_t limit_;
    std::size_t done_ = 0;
};

}  // namespace

// The open failure is checked first and wins over the read limit; a failReadAfter of 0 leaves
// reads unlimited.
std::unique_ptr<InputFile> FaultyFiles::openRead(const std::string& path) {
    if (failOpenRead) throw Error(Problem::unreadable, "File '" + path + "' could not be read.\rPermission denied", path, "Permission denied");
    if (failReadAfter > 0) return std::make_unique<FailingInput>(real.openRead(path), path, failReadAfter);
    return real.openRead(path);
}

namespace {

// An output that counts its writes and fails the one its files were told to.
class CountedOutput final : public OutputFile {
public:
    CountedOutput(std::unique_ptr<OutputFile> file, std::string path, FaultyFiles& files)
        : file_(std::move(file)), path_(std::move(path)), files_(files) {}
    // Every write's size is recorded, the failing one included. The counter lives in the shared
    // FaultyFiles, so failWriteNumber counts from 1 across all outputs it created.
    void write(std::string_view data) override {
        files_.writeSizes.push_back(data.size());
        if (++files_.writes == files_.failWriteNumber) {
            // The failing write lands only half its data before throwing, which leaves a torn file
            // behind: of 11 bytes, 5 are written.
            file_->write(data.substr(0, data.size() / 2));
            throw Error(Problem::unwritable, "File '" + path_ + "' could not be written.", path_, "No space left on device");
        }
        file_->write(data);
    }
    // These calls pass straight to the wrapped file and are never failed or counted.
    void commit() override { file_->commit(); }
    bool overwrite(std::uint64_t offset, std::string_view data) override { return file_->overwrite(offset, data); }
    bool rewritable() const override { return file_->rewritable(); }

private:
    std::unique_ptr<OutputFile> file_;
    std::string path_;
    FaultyFiles& files_;
};

}  // namespace

std::unique_ptr<OutputFile> FaultyFiles::createOutput(const std::string& path) {
    return std::make_unique<CountedOutput>(real.createOutput(path), path, *this);
}

// The name comes from two random draws, so separate fixtures get separate directories under the
// system temporary directory.
TempDir::TempDir() {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("quorvel-test-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(root_);
}

// Owner permissions are added back first so a tree that a test made read-only can still be
// removed. Errors are swallowed because a destructor must not throw.
TempDir::~TempDir() {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

// Writes the bytes as given, in binary mode, and returns the full path for passing to the
// converter.
std::string TempDir::write(const std::string& name, const std::string& content) const {
    std::string target = path(name);
    std::ofstream out(target, std::ios::binary);
    out << content;
    return target;
}

// Sorted so that results do not depend on the order in which the directory is listed.
std::vector<std::string> TempDir::names() const {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(root_)) all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
}

// Reads the whole file in binary mode, so line ends come back unchanged.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Width in inches at 8 points per character and 72 points per inch: 80 characters give 640 / 72,
// about 8.89.
float courier12Width(int maxchars) { return static_cast<float>(maxchars * 8) / 72.0f; }

// Each call rewrites in.txt and targets out.pdf in the same directory, so a later call replaces
// the earlier output.
bool Harness::convert(const std::string& text, const Settings& s) {
    return convertFile(dir.write("in.txt", text), dir.path("out.pdf"), s);
}

// report is set only when the conversion succeeds. Any std::exception, from layout or conversion,
// becomes an OK message box and false, so a test can inspect the recorded messages.
bool Harness::convertFile(const std::string& input, const std::string& output, const Settings& s) {
    ConversionRequest request;
    request.filename = input;
    request.outputfile = output;
    request.info = {s.author, s.creator, s.keywords, s.subject, s.title};
    request.flow.tabSize = s.tabSize;
    request.flow.fallbackPattern = s.fallbackPattern;
    request.flow.heldLine = s.heldLine;
    request.flow.trimIndent = s.trimIndent;
    request.flow.lineNumbers = s.lineNumbers;
    request.limits = s.limits;
    request.header = s.header;
    request.headerText = s.headerText;
    request.compress = s.compress;
    try {
        // Laid out here, unchecked, as the library lays out checked options.
        request.page = pageLayout(s.font, s.size, s.rotation, s.pwidth, s.pheight);
        report = ConvertToPDF(files, clock, request);
        return true;
    } catch (const std::exception& e) {
        messages.msgbox(e.what(), MB_OK);
        return false;
    }
}

// Zeroes the 14 digits after the first "/CreationDate (D:", which is 17 characters long, so two
// outputs compare byte for byte whatever the clock said.
std::string undated(std::string pdf) {
    const std::size_t at = pdf.find("/CreationDate (D:");
    if (at != std::string::npos) pdf.replace(at + 17, 14, 14, '0');
    return pdf;
}

// Each stream found adds one page, even one without lines. Only text between "T* (" and ") Tj\r"
// is collected, so compressed streams yield empty pages.
Pages pageTexts(const std::string& pdf) {
    Pages pages;
    std::size_t at = 0;
    while ((at = pdf.find("\rstream\r\n", at)) != std::string::npos) {
        // The stream opener is 9 characters, and the + 1 on the end keeps the carriage return
        // before "endstream" inside the stream.
        const std::size_t begin = at + 9;
        const std::size_t end = pdf.find("\rendstream\r", begin - 1) + 1;
        const std::string stream = pdf.substr(begin, end - begin);
        std::vector<std::string> lines;
        for (std::size_t p = 0; (p = stream.find("T* (", p)) != std::string::npos;) {
            const std::size_t close = stream.find(") Tj\r", p);
            lines.push_back(stream.substr(p + 4, close - p - 4));
            p = close;
        }
        pages.push_back(lines);
        at = end;
    }
    return pages;
}

namespace {

// True when `text` stands in `pdf` at `at`.
bool standsAt(const std::string& pdf, std::size_t at, std::string_view text) {
    // The bound check keeps substr from throwing; at the very end it compares an empty view.
    return at <= pdf.size() && std::string_view(pdf).substr(at, text.size()) == text;
}

// The decimal number at `at`, which must be followed by `end`; -1 when there is none.
long long numberAt(const std::string& pdf, std::size_t at, char end = '\r') {
    // The number must have at least one digit and be followed directly by end; a number that runs
    // to the end of pdf also counts as none.
    if (at >= pdf.size()) return -1;
    long long value = -1;
    const char* last = pdf.data() + pdf.size();
    auto [stop, err] = std::from_chars(pdf.data() + at, last, value);
    if (err != std::errc() || stop == pdf.data() + at || stop == last || *stop != end) return -1;
    return value;
}

// Every object is expected with generation 0.
std::string opening(long long n) { return std::to_string(n) + " 0 obj\r"; }

}  // namespace

// Returns an empty string when the layout holds, else a short reason.
std::string structureProblem(const std::string& pdf) {
    const std::size_t startxref = pdf.rfind("\rstartxref\r");
    if (startxref == std::string::npos || !pdf.ends_with("%%EOF\r")) return "no startxref or %%EOF at the end";
    const long long xref = numberAt(pdf, startxref + 11);
    if (xref < 0 || !standsAt(pdf, static_cast<std::size_t>(xref), "xref\r0 "))
        return "startxref does not name the xref line";
    // Skips "xref\r0 " to the object count.
    std::size_t line = static_cast<std::size_t>(xref) + 7;
    const long long count = numberAt(pdf, line);
    if (count < 1) return "no object count";
    line = pdf.find('\r', line) + 1;
    // Each table entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space, the
    // type, a space and a carriage return.
    if (!standsAt(pdf, line, "0000000000 65535 f \r")) return "bad free entry";
    // Objects are found through the table only: text in strings and pages may
    // look like anything, keywords included.
    std::vector<std::size_t> offsets(static_cast<std::size_t>(count));
    // Entry 0 is the free entry, so objects run from 1 to count - 1 and offsets[0] stays unused.
    for (long long n = 1; n < count; ++n) {
        line += 20;
        const long long offset = numberAt(pdf, line, ' ');
        if (offset < 0 || !standsAt(pdf, line + 10, " 00000 n \r") ||
            !standsAt(pdf, static_cast<std::size_t>(offset), opening(n)))
            return "entry " + std::to_string(n) + " does not name its object";
        offsets[static_cast<std::size_t>(n)] = static_cast<std::size_t>(offset);
    }
    // The trailer must follow the last entry at once and repeat the count as /Size.
    if (!standsAt(pdf, line + 20, "trailer\r<<\r/Size " + std::to_string(count) + "\r")) return "bad trailer";
    // A content stream names its length object, which holds the stream's
    // size; a header's stream, written whole, holds its size itself.
    for (long long n = 1; n < count; ++n) {
        const std::size_t body = offsets[static_cast<std::size_t>(n)] + opening(n).size();
        if (!standsAt(pdf, body, "<<\r/Length ")) continue;
        // A reference such as "5 0 R" is followed by a space, not a carriage return, so this gives
        // -1 and the referenced case below is tried.
        const long long direct = numberAt(pdf, body + 11);
        const std::string directHead = "<<\r/Length " + std::to_string(direct) + "\r>>\rstream\r\n";
        if (direct >= 0 && standsAt(pdf, body, directHead)) {
            // With "/Length 42", exactly 42 bytes of data must sit between the stream opener and
            // "endstream\r".
            if (!standsAt(pdf, body + directHead.size() + static_cast<std::size_t>(direct), "endstream\r"))
                return "stream " + std::to_string(n) + " does not match its length";
            continue;
        }
        // The same digits are read again, this time as an object number ended by a space.
        const long long lengthObj = numberAt(pdf, body + 11, ' ');
        const std::string named = "<<\r/Length " + std::to_string(lengthObj) + " 0 R\r";
        // Compressed data is followed by an end of line of its own.
        const bool compressed = standsAt(pdf, body + named.size(), "/Filter /FlateDecode\r");
        const std::string head = named + (compressed ? "/Filter /FlateDecode\r" : "") + ">>\rstream\r\n";
        if (lengthObj < 1 || lengthObj >= count || !standsAt(pdf, body, head))
            return "stream " + std::to_string(n) + " names no length object";
        // The length object is found through its table offset, and its body must be a bare number
        // ended by a carriage return.
        const std::size_t lengthAt = offsets[static_cast<std::size_t>(lengthObj)] + opening(lengthObj).size();
        const long long length = numberAt(pdf, lengthAt);
        // Uncompressed data runs straight into "endstream", while compressed data must be followed
        // by the extra carriage return first.
        const std::string end = compressed ? "\rendstream\r" : "endstream\r";
        if (length < 0 || !standsAt(pdf, body + head.size() + static_cast<std::size_t>(length), end))
            return "length object " + std::to_string(lengthObj) + " does not match its stream";
    }
    return {};
}

std::pair<int, std::string> run(const std::string& command) {
    // Standard error is merged into the captured output, so one string holds everything the
    // command printed.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), got);
    const int status = pclose(pipe);
    // A command that did not exit normally, for example one killed by a signal, reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Wraps the text in single quotes for a POSIX shell, turning each quote into '\'': it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Encodes c as UTF-8 in one to four bytes by range: U+00E9 gives 0xC3 0xA9, and values from
// 0x10000 up take four bytes.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace quorvel::test
