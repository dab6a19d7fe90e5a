// Real PDF readers on the documents the engine writes, for every font, size,
// paper and rotation and a few telling texts: qpdf's checks, poppler's page
// count and text, and every page drawn by MuPDF and by Ghostscript. None of
// them may find anything to say about a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <tuple>

#include "support.h"

namespace quorvel {
namespace {

using test::quoted;
using test::run;

// Windows-1252's 0x80 to 0x9F in Unicode; 0 where the code page has no character.
constexpr char16_t kUpper80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string utf8(char16_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

// A text as it is converted and what the pages show of it, spaces and page numbers aside.
struct Input {
    std::string text;
    std::string shown;
    std::vector<std::string> pageStarts;  // the text after a form feed: each begins a page
};

// Page text with brackets, backslashes, tabs, empty lines, form feeds, every
// character of Windows-1252's upper half (as UTF-8 or byte for byte), lines
// cut after break characters and hard, and no digits, so the page numbers can
// be told apart. Cut lines are made of narrow letters so that they stay on the
// page in the proportional fonts too.
Input varied(bool asUtf8) {
    Input in;
    auto add = [&in](const std::string& text, const std::string& shown) {
        in.text += text;
        in.shown += shown;
    };
    auto both = [&add](const std::string& text) { add(text, text); };
    both("Reader check: the quick brown fox jumps over the dog\n"
         "Parentheses (round), (nested (twice)) and unbalanced )(\n"
         "Backslashes: C:\\new\\file.txt and \\(escaped\\) and \\\\\n"
         "Brackets [square] {curly} <angle> and symbols *&^%$#\n"
         "\tA tab leads this line, another\tsits here\n"
         "   Spaces around this line are trimmed   \n"
         "\n\n   \n"
         "Quotes: \"double\" and 'single'; colons: and dashes -\n"
         "\fA form feed starts this page\n");
    for (unsigned c = 0x80, column = 0; c <= 0xFF; ++c) {
        const char16_t unicode = c < 0xA0 ? kUpper80[c - 0x80] : static_cast<char16_t>(c);
        if (unicode == 0) continue;
        // poppler gives the no-break space back as a space; the soft hyphen is not drawn.
        const std::string shown = c == 0xA0 ? " " : c == 0xAD ? "" : utf8(unicode);
        add(asUtf8 ? utf8(unicode) : std::string(1, static_cast<char>(c)), shown);
        if (++column % 16 == 0) both("\n");
    }
    // Not in Windows-1252: becomes a question mark, written as one in the byte-for-byte text.
    // In UTF-8 the arrow is shown in a fallback font; in Windows-1252 there is none.
    add(asUtf8 ? "\nAn arrow \u2192 here\n" : "\nAn arrow ? here\n",
        asUtf8 ? "\nAn arrow \u2192 here\n" : "\nAn arrow ? here\n");
    for (char letter = 'a'; letter <= 'z'; ++letter)
        both(std::string("Line ") + letter + " of a run that fills pages by the budget\n");
    both("The page before ends here\fThe last page begins after its form feed\n");
    in.pageStarts = {"Aformfeedstartsthispage", "Thelastpagebeginsafteritsformfeed"};
    std::string words;
    std::string unbroken;
    for (int i = 0; i < 30; ++i) words += "jilt (it), fill \\ till; ";
    for (int i = 0; i < 120; ++i) unbroken += "ilj(i\\";
    both(words + "\n" + unbroken + "\n" + words.substr(0, 360) + "\f" + words.substr(360) + "\n");
    both("The end.");
    return in;
}

std::string withoutSpace(const std::string& text, bool dropDigits) {
    std::string kept;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isspace(byte) && !(dropDigits && std::isdigit(byte))) kept.push_back(c);
    }
    return kept;
}

// The output lines that `fine` does not accept.
template <typename Fine>
std::string otherLines(const std::string& output, Fine fine) {
    std::istringstream lines(output);
    std::string others;
    for (std::string line; std::getline(lines, line);)
        if (!fine(line)) others += line + "\n";
    return others;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// qpdf --check finds nothing to say beyond its fixed report.
std::string qpdfComplaints(const std::string& pdf) {
    auto [status, output] = run("qpdf --check " + quoted(pdf));
    std::string others = otherLines(output, [](const std::string& line) {
        return startsWith(line, "checking ") || line == "PDF Version: 1.2" || line == "File is not encrypted" ||
               line == "File is not linearized" ||
               line == "No syntax or stream encoding errors found; the file may still contain" ||
               line == "errors that qpdf cannot detect";
    });
    if (status != 0) others += "qpdf exit status " + std::to_string(status) + "\n";
    return others;
}

// MuPDF draws every page (at 72 dpi, into nothing) without a word.
// -N: this MuPDF is built without colour management and would say so on every run.
std::string mupdfComplaints(const std::string& pdf) {
    auto [status, output] = run("mutool draw -q -N " + quoted(pdf));
    if (status != 0) output += "exit status " + std::to_string(status) + "\n";
    return output;
}

// Ghostscript draws every page of every file in one run, which starts only once:
// one report per file, naming its pages and nothing else. Empty when every file
// was drawn whole and nothing more was said.
std::string ghostscriptComplaints(const std::vector<std::pair<std::string, int>>& files) {
    // No -q: it would silence the warnings too. The banner is passed over below.
    std::string command = "gs -dSAFER -sDEVICE=pgmraw -r72 -o /dev/null";
    for (const auto& [pdf, pages] : files) command += " " + quoted(pdf);
    auto [status, output] = run(command);
    std::string complaints = status == 0 ? "" : "gs exit status " + std::to_string(status) + "\n";

    std::istringstream lines(output);
    std::string line;
    for (int banner = 0; banner < 4 && std::getline(lines, line); ++banner)
        if (banner == 0 && !startsWith(line, "GPL Ghostscript ")) complaints += "no banner: " + line + "\n";
    // Ghostscript names the font it loads, which is no complaint.
    std::string report;
    for (; std::getline(lines, line);)
        if (!startsWith(line, "Loading font ")) report += line + "\n";
    std::string expected;
    for (const auto& [pdf, pages] : files) {
        expected += "Processing pages 1 through " + std::to_string(pages) + ".\n";
        for (int page = 1; page <= pages; ++page) expected += "Page " + std::to_string(page) + "\n";
    }
    if (report != expected) complaints += "expected only the pages, got:\n" + report;
    return complaints;
}

// The varied text, or a text of nothing but spaces: one page that shows only its number.
enum class Text { Varied, OneEmptyPage };
void PrintTo(Text text, std::ostream* out) { *out << (text == Text::Varied ? "varied text" : "one empty page"); }
using Case = std::tuple<std::string, Text>;
class Readers : public testing::TestWithParam<Case> {};

TEST_P(Readers, EveryDocumentIsReadAndEveryPageDrawn) {
    ASSERT_EQ(run("qpdf --version").first, 0) << "qpdf is missing: run scripts/setup.sh";
    ASSERT_EQ(run("pdftotext -v").first, 0) << "poppler-utils is missing: run scripts/setup.sh";
    ASSERT_EQ(run("mutool -v").first, 0) << "mupdf-tools is missing: run scripts/setup.sh";
    ASSERT_EQ(run("gs --version").first, 0) << "ghostscript is missing: run scripts/setup.sh";

    const auto [font, which] = GetParam();
    test::Harness h;
    // The varied text comes as UTF-8 and byte for byte by turns: both give the same pages.
    const Input input = which == Text::Varied ? varied(true) : Input{"   \n", "", {}};
    const Input inputs[] = {input, which == Text::Varied ? varied(false) : input};
    const std::string sources[] = {h.dir.write("utf8.txt", input.text),
                                   which == Text::Varied ? h.dir.write("ansi.txt", varied(false).text)
                                                         : h.dir.path("utf8.txt")};

    const std::int16_t sizes[] = {8, 10, 12, 14, 16, 18, 20};
    const std::pair<float, float> papers[] = {{8.5f, 11.0f}, {8.5f, 14.0f}, {14.0f, 11.0f}};
    const std::int16_t rotations[] = {0, 90, 180, 270, 360};
    std::vector<std::pair<std::string, int>> drawn;  // every document and its page count, for Ghostscript
    for (std::int16_t size : sizes) {
        for (const auto& [width, height] : papers) {
            for (std::int16_t rotation : rotations) {
                test::Settings s;
                s.font = font;
                s.size = size;
                s.pwidth = width;
                s.pheight = height;
                s.rotation = rotation;
                s.title = "Readers (check) \\ all";
                const std::string label = std::to_string(size) + "pt-" + test::formatDouble(width) + "x" +
                                          test::formatDouble(height) + "-rotated-" + std::to_string(rotation);
                SCOPED_TRACE(label);
                const std::string pdf = h.dir.path(label + ".pdf");
                const Input& source = inputs[drawn.size() % 2];
                ASSERT_TRUE(h.convertFile(sources[drawn.size() % 2], pdf, s));
                const int pages = h.report.pages;
                if (input.shown.empty()) {
                    EXPECT_EQ(pages, 1);
                }
                drawn.emplace_back(pdf, pages);
                EXPECT_EQ(test::structureProblem(test::readFile(pdf)), "");
                EXPECT_EQ(qpdfComplaints(pdf), "");
                EXPECT_EQ(mupdfComplaints(pdf), "");

                auto [infoStatus, info] = run("pdfinfo " + quoted(pdf));
                EXPECT_EQ(infoStatus, 0) << info;
                const std::size_t count = info.find("\nPages:");
                ASSERT_NE(count, std::string::npos) << info;
                EXPECT_EQ(std::stoi(info.substr(count + 7)), pages) << info;
                EXPECT_NE(info.find("Title:           Readers (check) \\ all\n"), std::string::npos) << info;

                auto [textStatus, shown] = run("pdftotext -q -raw " + quoted(pdf) + " -");
                ASSERT_EQ(textStatus, 0);
                EXPECT_EQ(withoutSpace(shown, true), withoutSpace(source.shown, false));
                // Each page shows its own number and no other digits.
                std::istringstream pageTexts(shown);
                int page = 0;
                std::vector<std::string> starts = input.pageStarts;
                for (std::string pageText; std::getline(pageTexts, pageText, '\f') && page < pages;) {
                    ++page;
                    std::string digits;
                    for (char c : pageText)
                        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
                    EXPECT_EQ(digits, std::to_string(page)) << "page " << page;
                    std::erase_if(starts, [&](const std::string& start) {
                        return startsWith(withoutSpace(pageText, true), start);
                    });
                }
                EXPECT_EQ(page, pages);
                EXPECT_EQ(starts, std::vector<std::string>{}) << "texts after a form feed that begin no page";
            }
        }
    }
    EXPECT_EQ(ghostscriptComplaints(drawn), "");
}

std::string caseName(const testing::TestParamInfo<Case>& c) {
    std::string font = std::get<0>(c.param);
    font.erase(std::remove(font.begin(), font.end(), '-'), font.end());
    return font + (std::get<1>(c.param) == Text::Varied ? "VariedText" : "OneEmptyPage");
}

INSTANTIATE_TEST_SUITE_P(Fonts, Readers,
                         testing::Combine(testing::Values("Courier", "Times-Roman", "Arial"),
                                          testing::Values(Text::Varied, Text::OneEmptyPage)),
                         caseName);

}  // namespace
}  // namespace quorvel
