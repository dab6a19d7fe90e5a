// Fuzz target: arbitrary bytes as the input text, converted with settings the
// fuzzer picks, through the whole conversion onto the real file system. Every
// run must end; a run that says it completed its document must have written a
// sound one, and a run that failed must have left no file behind, not even
// the unfinished one it wrote into.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

#include "../tests/support.h"
#include "text/page_metrics.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "quorvel fuzz: %s\n", what.c_str());
    std::abort();
}

// A private folder for the input and output, gone when the fuzzer exits.
struct Place {
    Place() {
        std::string name = (fs::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) fail("no temporary folder");
        dir = name;
        input = (dir / "in.txt").string();
        output = (dir / "out.pdf").string();
    }
    ~Place() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
    std::string input, output;
};

Place& place() {
    static Place p;
    return p;
}

void writeInput(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
        fail("input not written");
}

// Either a value the window's controls could give, or any value at all.
float paperInches(FuzzedDataProvider& data, bool any) {
    if (any) return std::bit_cast<float>(data.ConsumeIntegral<std::uint32_t>());
    return data.ConsumeFloatingPointInRange<float>(0.5f, 60.0f);
}

// The folder holds the input, the output when `withOutput`, and nothing else.
bool onlyExpected(const Place& p, bool withOutput) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(p.dir)) {
        (void)entry;
        ++count;
    }
    return count == (withOutput ? 2u : 1u) && fs::exists(p.output) == withOutput;
}

// Characters the fuzzer's byte pairs pick from: scripts set in fallback
// fonts, shaped, or read right to left, marks, wide ones, ones no font has,
// and the bytes the layout treats apart.
constexpr char32_t kWorldRanges[][2] = {
    {0x0410, 0x044F}, {0x0391, 0x03C9}, {0x4E00, 0x4FFF}, {0x3041, 0x30FF}, {0x05D0, 0x05EA},
    {0x0621, 0x064A}, {0x0900, 0x097F}, {0x0300, 0x036F}, {0x2500, 0x257F}, {0x1F600, 0x1F64F},
    {0x0378, 0x0379}, {0xE000, 0xE0FF}, {0xFFF0, 0xFFFF}, {0x20, 0x7E},     {0x80, 0xFF},
};
constexpr char32_t kWorldSpecials[] = {'\t', '\n', '\r', '\f', ' ', '(', ')', '\\', 0x202E, 0x200D};

// The fuzzer's bytes turned into such text, written as UTF-8 (form 0) or with
// a byte-order mark as UTF-16 LE, UTF-16 BE or UTF-32 LE (forms 1 to 3).
std::string worldText(const std::string& bytes, int form) {
    std::u32string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        if (a >= 240) {
            text += kWorldSpecials[b % std::size(kWorldSpecials)];
            continue;
        }
        const auto& range = kWorldRanges[a % std::size(kWorldRanges)];
        text += range[0] + (a / 16 * 256 + b) % (range[1] - range[0] + 1);
    }
    std::string out;
    auto put16 = [&](char32_t unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        if (form == 1) out += {lo, hi};
        else out += {hi, lo};
    };
    if (form != 0) text.insert(text.begin(), 0xFEFF);
    for (char32_t c : text) {
        if (form == 0) {
            test::appendUtf8(out, c);
        } else if (form == 3) {
            for (int k = 0; k < 4; ++k) out += static_cast<char>((c >> (8 * k)) & 0xFF);
        } else if (c < 0x10000) {
            put16(c);
        } else {
            put16(0xD800 + ((c - 0x10000) >> 10));
            put16(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

struct Run {
    bool done = false;
    std::string pdf;
    std::int32_t pages = 0;
    std::int64_t filepos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const auto choices = data.ConsumeIntegral<std::uint8_t>();
    static const char* const kFonts[] = {"Courier", "Times-Roman", "Arial", "courier", "TIMES-ROMAN", "ARIAL"};
    const std::string font = kFonts[data.ConsumeIntegralInRange<int>(0, 5)];
    const auto fontSize = (choices & 1) != 0 ? data.ConsumeIntegral<std::int16_t>()
                                             : data.ConsumeIntegralInRange<std::int16_t>(1, 72);
    const auto rotation = (choices & 2) != 0 ? data.ConsumeIntegral<std::int16_t>()
                                             : static_cast<std::int16_t>(90 * data.ConsumeIntegralInRange<int>(0, 4));
    const float pwidth = paperInches(data, (choices & 4) != 0);
    const float pheight = paperInches(data, (choices & 4) != 0);
    // Text put before the fuzzer's own, so that its bytes meet the reader's
    // 64 KiB chunk seams: lines of filler, or one line running across.
    std::string text;
    if ((choices & 0x88) == 0x88) {
        const auto padding = data.ConsumeIntegralInRange<std::size_t>(65536 - 64, 65536 + 64);
        text.assign(padding, 'x');
        if ((choices & 16) == 0)
            for (std::size_t i = 59; i < padding; i += 60) text[i] = '\n';
    }
    std::string info[5];
    if ((choices & 32) != 0)
        for (auto& entry : info) entry = data.ConsumeRandomLengthString(80);
    const bool twice = (choices & 64) != 0;
    // Filler alone, without the chunk seams, turns the rest into text outside Windows-1252.
    const bool world = (choices & 0x88) == 0x08;
    const int form = world ? data.ConsumeIntegralInRange<int>(0, 3) : 0;
    text += world ? worldText(data.ConsumeRemainingBytesAsString(), form) : data.ConsumeRemainingBytesAsString();

    Place& p = place();
    writeInput(p.input, text);
    std::error_code ignored;
    fs::remove(p.output, ignored);

    // The second run, replacing the first one's output, must write the same file.
    Run runs[2];
    for (int r = 0; r < (twice ? 2 : 1); ++r) {
        test::FixedClock clock;
        LocalFileAccess files;
        Run& run = runs[r];
        ConversionRequest request{p.input, p.output, {info[0], info[1], info[2], info[3], info[4]}, {}, {}, {},
                                  false, {}, false, false, false, {}, false, {}, false};
        RunReport report;
        std::string failure;
        try {
            request.page = pageLayout(font, fontSize, rotation, pwidth, pheight);
            report = ConvertToPDF(files, clock, request);
            run.done = true;
        } catch (const std::exception& e) {
            failure = e.what();
            run.done = false;
        }
        if (!run.done) {
            // A second run's failure keeps the first one's document.
            if (!onlyExpected(p, r == 1 && runs[0].done)) fail("a failed run left a file: " + failure);
            continue;
        }
        if (!onlyExpected(p, true)) fail("a completed run left a file beside its document");
        run.pdf = test::readFile(p.output);
        run.pages = report.pages;
        run.filepos = report.bytes;
        if (run.pages < 1) fail("a completed document without pages");
        if (run.filepos != static_cast<std::int64_t>(run.pdf.size())) fail("the bytes counted are not the file's size");
        std::string problem;
        try {
            problem = test::structureProblem(run.pdf);
        } catch (const std::exception& e) {
            problem = std::string("unreadable structure: ") + e.what();
        }
        if (!problem.empty()) fail(problem);
        if (run.pdf.find("\r/Count " + std::to_string(run.pages) + "\r") == std::string::npos)
            fail("the page tree does not count the pages");
    }
    if (twice && (runs[0].done != runs[1].done || runs[0].pdf != runs[1].pdf))
        fail("a second run gave another result");
    if (::access(p.input.c_str(), F_OK) != 0 || test::readFile(p.input) != text) fail("the input was changed");
    return 0;
}
