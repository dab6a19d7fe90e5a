// Very long lines and very long documents: memory stays bounded however much
// is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "support.h"

namespace quorvel {
namespace {

using test::quoted;
using test::run;

std::string cli() { return std::string(QUORVEL_CLI); }

// Peak resident memory in KB of a conversion, from GNU time's last line.
long peakOf(const std::string& output) {
    const std::size_t peak = output.rfind("peak ");
    return peak == std::string::npos ? -1 : std::stol(output.substr(peak + 5));
}

// Characters, not bytes, of UTF-8 `text`: what the reader holds of a line.
std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// One line of words picked from `words` by a fixed sequence, `length` characters long or a word more.
std::string lineOf(const std::vector<std::string>& words, std::size_t length, std::uint32_t seed = 1) {
    std::string line;
    std::size_t count = 0;
    while (count < length) {
        seed = seed * 1664525u + 1013904223u;
        const std::string& word = words[(seed >> 16) % words.size()];
        line += word;
        count += characters(word);
    }
    return line;
}

// The text lines of a document in order, each page opened by "page".
std::vector<std::string> textLines(const std::string& pdf) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; (at = pdf.find('\r', at)) != std::string::npos;) {
        const std::size_t end = pdf.find('\r', ++at);
        const std::string_view line = std::string_view(pdf).substr(at, end - at);
        if (line.starts_with("T* ")) lines.emplace_back(line);
        else if (line == "BT") lines.emplace_back("page");
    }
    return lines;
}

TEST(LongLine, TwoHundredMegabytesInOneLineTakeLittleMemory) {
    ASSERT_EQ(run("/usr/bin/time -f %M true").first, 0) << "GNU time is missing: run scripts/setup.sh";
    test::TempDir dir;
    const std::string input = dir.path("long.txt");
    {
        const std::string words = "a long line of text (with escapes \\), cut after its break characters; ";
        std::string block;
        while (block.size() < (1u << 20)) block += words;
        std::ofstream out(input, std::ios::binary);
        for (int mb = 0; mb < 200; ++mb) out.write(block.data(), 1 << 20);
        out << "\n";
    }
    // Peak resident memory in KB on the last line of the output.
    auto [status, output] = run("/usr/bin/time -f 'peak %M' " + cli() + " -q -o " + quoted(dir.path("out.pdf")) + " " +
                                quoted(input));
    EXPECT_EQ(status, 0) << output;
    ASSERT_GT(peakOf(output), 0) << output;
    std::cout << "peak memory for a 200 MB line: " << peakOf(output) << " KB\n";
    EXPECT_LT(peakOf(output), 20000) << output;
    EXPECT_GT(std::filesystem::file_size(dir.path("out.pdf")), 200u << 20);
}

TEST(LongLine, AHundredThousandPagesTakeLessThanTenMegabytes) {
    ASSERT_EQ(run("/usr/bin/time -f %M true").first, 0) << "GNU time is missing: run scripts/setup.sh";
    test::TempDir dir;
    std::string text = "first\n";
    for (int i = 1; i < 100'000; ++i) text += "\f\n";
    const std::string input = dir.write("in.txt", text + "last\n");
    const std::string pdf = dir.path("out.pdf");
    auto [status, output] = run("/usr/bin/time -f 'peak %M' " + cli() + " -q -o " + quoted(pdf) + " " + quoted(input));
    EXPECT_EQ(status, 0) << output;
    std::cout << "peak memory for 100,000 pages: " << peakOf(output) << " KB\n";
    EXPECT_LT(peakOf(output), 10000) << output;
    EXPECT_EQ(run("qpdf --check " + quoted(pdf) + " > /dev/null").first, 0);
    const std::string lastPage = run("pdftotext -q -raw -f 100000 -l 100000 " + quoted(pdf) + " -").second;
    EXPECT_EQ(lastPage.substr(0, lastPage.find_last_not_of("\n\f") + 1), "last\n100000");
}

// A line of over a mebibyte of characters is laid out as it comes, yet
// keeps its characters outside Windows-1252: its pieces are the ones the
// line would give if it were held whole, as a line just short of that shows.
TEST(LongLine, ALineOverAMebibyteIsCutAsAWholeLineIsAndKeepsItsLetters) {
    const std::vector<std::string> mixed = {
        "\u043F\u0440\u0438\u0432\u0435\u0442 ", "\u043C\u0438\u0440, ", "(\u0441\u043A\u043E\u0431\u043A\u0438) ",
        "a\\b ", "e\u0301te ", "\u4E2D\u6587 ", "\t\u0442\u0430\u0431 ", "  \u0434\u0432\u0430  ",
        "\u0395\u03BB\u03BB\u03AC\u03B4\u03B1 ", "word ", "\u0436\u0416\u0436\u0436\u0436\u0436\u0436\u0436", "\u0378 "};
    const std::vector<std::string> latin = {"hello ", "(paren) ", "back\\slash ", "\ttab ", "  two  ", "longerwordhere, ", "x"};
    struct Case {
        const char* name;
        std::string head;  // the first mebibyte and more
        std::string tail;  // what follows in the longer line
    };
    const Case cases[] = {
        {"mixed, with a form feed near the start", "\u0416 \f" + lineOf(mixed, 1'100'000), lineOf(mixed, 100'000, 7)},
        {"Windows-1252 for its first mebibyte", lineOf(latin, 1'100'000), lineOf(mixed, 200'000, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Just short of a mebibyte of characters, held whole; and past it.
        std::size_t end = 0;
        for (std::size_t count = 0; count < 1'040'000; ++end)
            count += (static_cast<unsigned char>(c.head[end]) & 0xC0) != 0x80;
        while ((static_cast<unsigned char>(c.head[end]) & 0xC0) == 0x80) ++end;  // a whole character ends it
        const std::string shorter = c.head.substr(0, end) + " \u0436";
        const std::string longer = c.head + c.tail + " \u043A\u043E\u043D\u0435\u0446";
        ASSERT_GT(characters(longer), 1'100'000u);
        std::vector<std::string> lines[2];
        int index = 0;
        for (const std::string* text : {&shorter, &longer}) {
            const std::string input = dir.write("in.txt", *text + "\nend\n");
            const std::string pdf = dir.path("out.pdf");
            // Not quiet: -q would keep the note back.
            auto [status, said] = run(cli() + " -o " + quoted(pdf) + " " + quoted(input));
            EXPECT_EQ(status, 0) << said;
            // Each character no font has is counted once; U+0378 is unassigned.
            std::size_t missing = 0;
            for (std::size_t at = 0; (at = text->find("\u0378", at)) != std::string::npos; ++at) ++missing;
            if (missing > 0)
                EXPECT_NE(said.find(std::to_string(missing) + " characters are not assigned in Unicode"), std::string::npos)
                    << said;
            else EXPECT_EQ(said.find("quorvel-txt2pdf:"), std::string::npos) << said;
            lines[index++] = textLines(test::readFile(pdf));
            if (text == &longer) {
                const std::string shown = run("pdftotext -q -raw " + quoted(pdf) + " -").second;
                EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '?')), missing);
                EXPECT_NE(shown.find("\u043A\u043E\u043D\u0435\u0446\nend"), std::string::npos);
            }
        }
        // All but the shorter line's last piece (and the line after it) come out alike.
        ASSERT_GT(lines[0].size(), 1000u);
        const std::size_t common = lines[0].size() - 2;
        ASSERT_GT(lines[1].size(), common);
        std::size_t differ = 0;
        while (differ < common && lines[0][differ] == lines[1][differ]) ++differ;
        EXPECT_EQ(differ, common) << lines[0][differ] << "\n" << lines[1][differ];
    }
}

// Memory does not grow with such a line, and a form feed far into it still
// breaks the page.
TEST(LongLine, ALongCyrillicLineTakesLittleMemory) {
    ASSERT_EQ(run("/usr/bin/time -f %M true").first, 0) << "GNU time is missing: run scripts/setup.sh";
    test::TempDir dir;
    const std::vector<std::string> words = {"\u043F\u0440\u0438\u0432\u0435\u0442 ", "\u043C\u0438\u0440, ",
                                            "\u0434\u043E\u043C ", "\u0441\u043B\u043E\u0432\u043E. "};
    long peaks[2] = {0, 0};
    int index = 0;
    for (const std::size_t length : {std::size_t{2'000'000}, std::size_t{6'000'000}}) {
        const std::string input = dir.write("in.txt", lineOf(words, length) + "\n");
        auto [status, output] =
            run("/usr/bin/time -f 'peak %M' " + cli() + " -q -o " + quoted(dir.path("out.pdf")) + " " + quoted(input));
        EXPECT_EQ(status, 0) << output;
        peaks[index++] = peakOf(output);
        std::cout << "peak memory for a line of " << length << " Cyrillic characters: " << peakOf(output) << " KB\n";
    }
    EXPECT_GT(peaks[0], 0);
    EXPECT_LT(peaks[1], peaks[0] + 4000);
    EXPECT_LT(peaks[1], 40000);

    // The pieces before the form feed were written before it was known: it
    // breaks the page from where it is found on, and the line ends on a page
    // of its own.
    const std::string input = dir.write("in.txt", lineOf(words, 1'500'000) + "\f\u043A\n");
    auto [status, output] = run(cli() + " -q -o " + quoted(dir.path("fed.pdf")) + " " + quoted(input));
    EXPECT_EQ(status, 0) << output;
    const std::string shown = run("pdftotext -q -raw " + quoted(dir.path("fed.pdf")) + " -").second;
    EXPECT_NE(shown.find("\u043A\n"), std::string::npos);
}

TEST(LongLine, AQuarterGibibyteOfNulBytesDrawsNothingInLittleMemory) {
    ASSERT_EQ(run("/usr/bin/time -f %M true").first, 0) << "GNU time is missing: run scripts/setup.sh";
    // Opened by ASCII, or by a byte above 127, which has the text decoded as UTF-8.
    const std::pair<const char*, const char*> openings[] = {{"x", "x"}, {"\xC3\xA9", "\xC3\xA9"}};
    for (const auto& [opening, shown] : openings) {
        SCOPED_TRACE(opening);
        test::TempDir dir;
        // One line of zero bytes after the opening: a sparse file that costs no disk.
        const std::string input = dir.path("nul.txt");
        std::filesystem::resize_file(dir.write("nul.txt", opening), std::uintmax_t{1} << 28);
        auto [status, output] = run("/usr/bin/time -f 'peak %M' " + cli() + " -q -o " + quoted(dir.path("out.pdf")) +
                                    " " + quoted(input));
        EXPECT_EQ(status, 0) << output;
        std::cout << "peak memory for 256 MiB of NUL bytes: " << peakOf(output) << " KB\n";
        EXPECT_LT(peakOf(output), 40000);
        EXPECT_EQ(run("pdftotext -q -raw " + quoted(dir.path("out.pdf")) + " -").second, std::string(shown) + "\n1\n\f");
    }
}

}  // namespace
}  // namespace quorvel
