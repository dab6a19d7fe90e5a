// Text flow: page breaks by budget and form feed, escaping, trimming and cutting.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "fonts/font_widths.h"
#include "input/unicode.h"
#include "text/controls.h"
#include "support.h"

namespace quorvel {
namespace {

using test::Harness;
using test::Pages;
using test::pageTexts;
using test::Settings;

std::string numberedLines(int count, int from = 1) {
    std::string text;
    for (int i = from; i < from + count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// Courier at 150 points on a page 100 points wide for each character of the
// budget `maxchars`: wide enough that the budget, not the margin, ends a line.
// `lines` text lines fit on a page.
Settings budget(int maxchars, int lines = 60) {
    Settings s;
    s.size = 150;
    s.pwidth = static_cast<float>(100 * maxchars) / 72.0f;
    // The last of `lines` baselines stands a leading (180) above the page number's.
    s.pheight = static_cast<float>(65 + 180 * (lines + 1)) / 72.0f;
    return s;
}

Pages flow(const std::string& text, const Settings& s = {}) {
    Harness h;
    EXPECT_TRUE(h.convert(text, s));
    EXPECT_TRUE(h.messages.shown.empty());
    const std::string pdf = h.output();
    EXPECT_EQ(test::structureProblem(pdf), "");
    return pageTexts(pdf);
}

TEST(TextFlow, LineBudgetBreaksPages) {
    // Times-Roman 10 on letter paper: 59 lines a page, the last a leading above the number.
    Settings s;
    s.font = "Times-Roman";
    s.size = 10;
    EXPECT_EQ(flow(numberedLines(59), s).size(), 1u);

    Pages pages = flow(numberedLines(178), s);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].size(), 59u);
    EXPECT_EQ(pages[1].front(), "line 60");
    EXPECT_EQ(pages[2].front(), "line 119");
    EXPECT_EQ(pages[3], std::vector<std::string>{"line 178"});
}

TEST(TextFlow, AFormFeedEndsThePageWhereItStands) {
    struct Case { const char* name; std::string text; Pages expected; };
    // The text before it stays on its page, the text after it begins the
    // next; it is not drawn. Nothing before it on its line is no line.
    const Case cases[] = {
        {"middle of a line", "one\ftwo\n", {{"one"}, {"two"}}},
        {"one after another", "a\fb\fc\fd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"several in a row", "a\f\f\fb", {{"a"}, {}, {}, {"b"}}},
        {"first character", "\fone\ntwo", {{}, {"one", "two"}}},
        {"after the first line", "one\ntw\fo\nthree", {{"one", "tw"}, {"o", "three"}}},
        // pdftotext and pr end every page with one, the last page too.
        {"very end of the text", "one\ntwo\f", {{"one", "two"}}},
        {"pages as pdftotext writes them", "one\n\ftwo\n\f", {{"one"}, {"two"}}},
        {"two at the very end", "one\f\f", {{"one"}, {}}},
        // The line end after it ends an empty line at the top of the next page, as pr's pages begin.
        {"before a line end", "one\f\ntwo\n", {{"one"}, {"", "two"}}},
        {"between spaces", "a\n  \f  ", {{"a"}, {""}}},
        {"no column of its own", "x\f\ty", {{"x"}, {"        y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flow(c.text), c.expected);
        Settings streamed;
        streamed.heldLine = 0;
        EXPECT_EQ(flow(c.text, streamed), c.expected);
    }
}

TEST(TextFlow, BudgetAndFormFeedTogetherBreakOnce) {
    // Courier 12 on a page 2 inches high: (144 - 65 - 14.4) / 14.4 = 4 lines a page.
    Settings s;
    s.pheight = 2.0f;
    Pages pages = flow(numberedLines(4) + "\fsixth\nseventh", s);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1], (std::vector<std::string>{"sixth", "seventh"}));
}

TEST(TextFlow, EscapesParenthesesAndBackslashesAndTrimsTrailingSpaces) {
    struct Case { const char* input; const char* written; bool trimIndent = false; };
    const Case cases[] = {
        {"f(x)", "f\\(x\\)"},
        {"C:\\new\\file.txt", "C:\\\\new\\\\file.txt"},
        {"\\(already escaped\\)", "\\\\\\(already escaped\\\\\\)"},
        // Indentation is kept; trailing spaces go.
        {"   padded   ", "   padded"},
        {"   padded   ", "padded", true},
        {"      ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + (c.trimIndent ? " trimmed" : ""));
        Settings s;
        s.trimIndent = c.trimIndent;
        EXPECT_EQ(flow(std::string(c.input) + "\n", s), Pages{{c.written}});
    }
}

TEST(TextFlow, TabsBecomeSpacesUpToTheNextStop) {
    struct Case { const char* name; std::string text; std::vector<std::string> written; int tabSize = 8; int maxchars = 0; bool trimIndent = false; };
    const Case cases[] = {
        {"at the line start, kept", "\tindented", {"        indented"}},
        {"at the line start, trimmed when asked", "\tindented", {"indented"}, 8, 0, true},
        {"indentation of tabs and spaces", "  \t x", {"         x"}},
        {"in the middle", "ab\tc", {"ab      c"}},
        {"right before a stop", "abcdefg\th", {"abcdefg h"}},
        {"at a stop", "abcdefgh\ti", {"abcdefgh        i"}},
        {"several in a row", "a\t\tb", {"a" + std::string(15, ' ') + "b"}},
        {"columns counted before escaping", "(\t)", {"\\(" + std::string(7, ' ') + "\\)"}},
        {"columns counted in characters of UTF-8 text", "caf\xC3\xA9\tx", {"caf\xE9    x"}},
        {"trailing tab trimmed", "x\t", {"x"}},
        {"a tab-only line is empty", "\t\t  \t", {""}},
        {"tab size 4", "a\tbcde\tf", {"a   bcde    f"}, 4},
        {"tab size 1", "a\tb", {"a b"}, 1},
        {"tab size 0 keeps tabs", "\ta\tb", {"\ta\tb"}, 0},
        // The tab stands at column 12 of the input line, not of the second piece.
        {"after a cut", "abcdefghijkl\tm", {"abcdefghij", "kl    m"}, 8, 10},
        {"expanded spaces count in the budget", "ab\tcdefghi", {"ab      ", "cdefghi"}, 8, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = c.maxchars ? budget(c.maxchars) : Settings{};
        s.tabSize = c.tabSize;
        s.trimIndent = c.trimIndent;
        EXPECT_EQ(flow(c.text + "\n", s), Pages{c.written});
    }
}

TEST(TextFlow, ControlCharactersAreNotDrawnAndTakeNoColumn) {
    struct Case { const char* name; std::string text; Pages pages; };
    const Case cases[] = {
        {"colours", "\x1b[1;31mERROR\x1b[0m done", {{"ERROR done"}}},
        {"a window title, ended by BEL", "\x1b]0;make: all\x07text", {{"text"}}},
        {"a window title, ended by ESC \\", "\x1b]0;title\x1b\\text", {{"text"}}},
        {"ESC and the character after it", "x\x1b=y\x1b" "7z", {{"xyz"}}},
        // tput sgr0 writes ESC ( B: a designation, ESC with intermediates and a final byte.
        {"designations", "\x1b(Bx\x1b)0y\x1b#8z\x1b%Gw\x1b$)Av", {{"xyzwv"}}},
        {"control strings", "a\x1bPq#0;2;0\x1b\\b\x1b_apc\x1b\\c\x1b^pm\x1b\\d\x1bXsos\x1b\\e", {{"abcde"}}},
        {"a string cut short by another sequence", "a\x1bPdcs\x1b[1mb", {{"ab"}}},
        {"bold overstrike", "N\bNA\bAM\bME\bE", {{"NAME"}}},
        {"underline overstrike", "_\bf_\bi_\bl_\be", {{"file"}}},
        {"other C0 controls and DEL", std::string("a\x01" "b\0c\x7f d\x1a", 10), {{"abc d"}}},
        {"C1 controls decoded from UTF-8", "a\xC2\x85" "b\xC2\x9B" "1mc\xC2\x90q\xC2\x9C\xC3\xA9", {{"abc\xE9"}}},
        {"no column for what is removed", "tab\tafter\x1b[0m\tcol", {{"tab     after   col"}}},
        {"a sequence that runs to the line's end ends with it", "ab\x1b[12\nnext", {{"ab", "next"}}},
        {"trailing spaces before a control are trailing", "text   \x1b[0m", {{"text"}}},
        {"a backspace at the start takes nothing", "\bx", {{"x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flow(c.text + "\n"), c.pages);
        // Laid out as it comes, the same.
        Settings streamed;
        streamed.heldLine = 0;
        EXPECT_EQ(flow(c.text + "\n", streamed), c.pages);
    }
}

TEST(TextFlow, CuttingRuleAndItsWorkedExamples) {
    struct Case { const char* name; int maxchars; std::string text; std::vector<std::string> pieces; };
    const Case cases[] = {
        {"at a space", 10, "abc def ghijklmnop", {"abc def ", "ghijklmnop"}},
        {"space below the searched half", 10, "ab cdefghijklmno", {"ab cdefghi", "jklmno"}},
        {"no break character", 10, std::string(25, 'a'), {"aaaaaaaaaa", "aaaaaaaaaa", "aaaaa"}},
        {"exactly the budget", 10, "abcdefghij", {"abcdefghij"}},
        {"one over the budget", 10, "abcdefghijk", {"abcdefghij", "k"}},
        {"space after a comma begins the next piece", 10, "abcdefghi, jk", {"abcdefghi,", " jk"}},
        {"over only through escaping", 10, "abcdefgh()", {"abcdefgh\\(", "\\)"}},
        {"over only through trailing spaces", 10, "abcdefghij   ", {"abcdefghij"}},
        {"indentation counts", 10, "   abcdefghij", {"   abcdefg", "hij"}},
        {"hard cut keeps an escape pair whole", 10, "abcdefghi(xyz", {"abcdefghi", "\\(xyz"}},
        {"hard cut keeps a doubled backslash whole", 10, "abcdefghi\\xyz", {"abcdefghi", "\\\\xyz"}},
        {"hard cut after a whole pair", 10, "abcdefgh\\xyz", {"abcdefgh\\\\", "xyz"}},
        {"budget 135, space at 66", 135, std::string(65, 'a') + " " + std::string(100, 'b'),
         {std::string(65, 'a') + " " + std::string(69, 'b'), std::string(31, 'b')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flow(c.text, budget(c.maxchars)), Pages{c.pieces});
    }
}

TEST(TextFlow, CutPiecesCountAgainstTheBudgetAndContinueOnTheNextPage) {
    // 5 lines a page, 10 characters a line: the third line's pieces spill over.
    Pages pages = flow("one\ntwo\n" + std::string(45, 'x') + "\nlast", budget(10, 5));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], (std::vector<std::string>{"one", "two", std::string(10, 'x'), std::string(10, 'x'),
                                                  std::string(10, 'x')}));
    EXPECT_EQ(pages[1], (std::vector<std::string>{std::string(10, 'x'), std::string(5, 'x'), "last"}));
}

TEST(TextFlow, AFormFeedInALongLineEndsThePageWhereItStands) {
    // The form feed sits in the third piece: the pieces before it stay on the page, the text after it is cut anew.
    const std::string line = std::string(20, 'a') + "b\fcdefgh" + std::string(13, 'z');
    const Pages expected = {{"start", "aaaaaaaaaa", "aaaaaaaaaa", "b"}, {"cdefghzzzz", "zzzzzzzzz"}};
    EXPECT_EQ(flow("start\n" + line, budget(10)), expected);
    Settings streamed = budget(10);
    streamed.heldLine = 0;
    EXPECT_EQ(flow("start\n" + line, streamed), expected);
}

TEST(TextFlow, PageWithoutTextHasTheShortestStream) {
    Harness h;
    ASSERT_TRUE(h.convert("\fsecond page"));
    const std::string pdf = h.output();
    // The first page holds set-up, footer and ET only: 77 bytes.
    EXPECT_NE(pdf.find("\r9 0 obj\r77\rendobj\r"), std::string::npos);
    EXPECT_NE(pdf.find("(1) Tj\r"), std::string::npos);
    EXPECT_NE(pdf.find("(2) Tj\r"), std::string::npos);
    EXPECT_NE(pdf.find("/Kids [ 7 0 R 10 0 R ]\r"), std::string::npos);
    EXPECT_NE(pdf.find("\rxref\r0 13\r"), std::string::npos);
    EXPECT_NE(pdf.find("/Size 13\r"), std::string::npos);
}

TEST(TextFlow, EveryPageCarriesItsNumberAfterTheText) {
    Harness h;
    ASSERT_TRUE(h.convert("a\n\fb\n\fc"));
    const std::string pdf = h.output();
    for (const char* footer : {"T* (a) Tj\r1 0 0 1 306 25 Tm\r(1) Tj\r/F1 12 Tf\rET\r",
                               "T* (b) Tj\r1 0 0 1 306 25 Tm\r(2) Tj\r/F1 12 Tf\rET\r",
                               "T* (c) Tj\r1 0 0 1 306 25 Tm\r(3) Tj\r/F1 12 Tf\rET\r"})
        EXPECT_NE(pdf.find(footer), std::string::npos) << footer;
    EXPECT_EQ(h.report.pages, 3);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Width in points of a shown string as the page holds it (escaped), in the
// standard font's own widths.
double shownWidth(const std::string& escaped, const std::array<std::uint16_t, 256>& widths, int size) {
    std::int64_t units = 0;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\') ++i;
        units += widths[static_cast<unsigned char>(escaped[i])];
    }
    return static_cast<double>(units) * size / 1000.0;
}

// True when every backslash of an escaped piece pairs with a character it escapes.
bool wholePairs(const std::string& piece) {
    for (std::size_t i = 0; i < piece.size(); ++i)
        if (piece[i] == '\\' && (++i == piece.size() || std::string_view("\\()").find(piece[i]) == std::string::npos))
            return false;
    return true;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out;
}

TEST(TextFlow, PiecesStayInsideTheRightMargin) {
    std::string capitals, unbroken, brackets;
    for (int i = 0; i < 40; ++i) capitals += "WOMBAT MAW ";
    unbroken = std::string(300, 'W');
    for (int i = 0; i < 60; ++i) brackets += "W(\\)";
    const std::pair<const char*, const std::array<std::uint16_t, 256>*> fonts[] = {
        {"Times-Roman", &kTimesWidths}, {"Arial", &kHelveticaWidths}, {"Courier", &kCourierWidths}};
    const std::pair<float, float> papers[] = {{8.5f, 11.0f}, {8.5f, 14.0f}, {14.0f, 11.0f}};
    for (const auto& [font, widths] : fonts) {
        for (const auto& [width, height] : papers) {
            for (std::int16_t rotation : {std::int16_t{0}, std::int16_t{90}, std::int16_t{180}, std::int16_t{270}}) {
                for (const std::string& line : {capitals, unbroken, brackets}) {
                    Settings s;
                    s.font = font;
                    s.size = 12;
                    s.pwidth = width;
                    s.pheight = height;
                    s.rotation = rotation;
                    SCOPED_TRACE(std::string(font) + " " + test::formatDouble(width) + "x" +
                                 test::formatDouble(height) + " rotated " + std::to_string(rotation) + ": " +
                                 line.substr(0, 12));
                    const Pages pages = flow(line + "\n", s);
                    ASSERT_EQ(pages.size(), 1u);
                    std::string joined;
                    for (const std::string& piece : pages[0]) {
                        EXPECT_LE(shownWidth(piece, *widths, 12), 72.0 * width - 100) << piece;
                        EXPECT_TRUE(wholePairs(piece)) << piece;
                        joined += piece;
                    }
                    EXPECT_EQ(joined, escaped(line.substr(0, line.find_last_not_of(' ') + 1)));
                    EXPECT_GT(pages[0].size(), 1u);
                }
            }
        }
    }
}

TEST(TextFlow, TheMarginCutFollowsTheBudgetsRule) {
    // Courier 10 on a page 460 points wide: 60 characters of 6 points fill the
    // 360 points between the margins, while the budget allows 69.
    Settings s;
    s.size = 10;
    s.pwidth = 460.0f / 72.0f;
    struct Case { const char* name; std::string text; std::vector<std::string> pieces; };
    const std::string sixty(60, 'a');
    const Case cases[] = {
        {"exactly to the margin", sixty, {sixty}},
        {"one past the margin, no break character", sixty + "b", {sixty, "b"}},
        {"at the rightmost break character in the back half", std::string(40, 'a') + " " + std::string(25, 'b'),
         {std::string(40, 'a') + " ", std::string(25, 'b')}},
        {"a break character in the front half is passed over", "a " + std::string(70, 'b'),
         {"a " + std::string(58, 'b'), std::string(12, 'b')}},
        {"an escape pair measures as the one character it shows", std::string(59, 'a') + "(x",
         {std::string(59, 'a') + "\\(", "x"}},
        {"a closing parenthesis is a break character", std::string(58, 'a') + ")xyz", {std::string(58, 'a') + "\\)", "xyz"}},
        {"trailing spaces past the margin are trimmed", sixty + "     ", {sixty}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flow(c.text + "\n", s), Pages{c.pieces});
    }
}

TEST(TextFlow, APageNarrowerThanItsMarginsStillTakesACharacterAPiece) {
    Settings s;
    s.size = 10;
    s.pwidth = 1.0f;  // 72 points: the margins overlap
    EXPECT_EQ(flow("ab(\n", s), (Pages{{"a", "b", "\\("}}));
}

TEST(TextFlow, LinesLaidOutAsTheyComeGiveThePagesOfHeldLines) {
    // Every line taken the way of a line too long to hold, against the usual
    // ways: the same pages, byte for byte.
    std::string longLine;
    for (int i = 0; i < 40; ++i) longLine += "word(" + std::to_string(i) + ")\\ ";
    const std::string texts[] = {
        "short line\nanother\n\n  indented  \n",
        longLine + "\n" + longLine + "\f" + longLine + "\n",
        "tabs\there\tand\tthere\n\t\tlead\n" + std::string(300, 'x') + "\n",
        "a\fb\f\fc\n\f\n(paren) \\back\\ [x]\n",
        "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440 (1)\n\u4E2D\u6587\u5B57\u7B26 " + longLine + "\n",
        "\u05E9\u05DC\u05D5\u05DD world \u0645\u0631\u062D\u0628\u0627 123\n\u0939\u093F\u0928\u094D\u0926\u0940 text\n",
        "e\u0301\u0302 combining\t\u0416\u0443\u043A\f\u0416\n\U0001F600 \u0378 missing\n",
        // Lines of nothing but spaces and tabs, and trailing ones after text.
        "  lead and trail  \t \n   \n\t\n \t x\t\t\n",
        // Runs of inner and trailing spaces longer than a batch.
        "x" + std::string(70000, ' ') + "y\t" + std::string(70000, ' ') + "\n",
        "\u0416" + std::string(70000, ' ') + "\t(\u0416) " + std::string(70000, '\t') + "\n",
    };
    for (const char* font : {"Courier", "Times-Roman", "Arial"}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(font) + ": " + text.substr(0, 40));
            Harness held;
            test::Settings s;
            s.font = font;
            s.size = 10;
            s.pwidth = 4.0f;
            ASSERT_TRUE(held.convert(text, s));
            Harness streamed;
            s.heldLine = 0;
            ASSERT_TRUE(streamed.convert(text, s));
            EXPECT_EQ(streamed.output(), held.output());
        }
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The control tests read in blocks of 32 and 16 with a masked tail: a
// control at every place a block starts or ends is found, one just past the
// end is not.
TEST(ControlTests, FindAControlAtEveryBlockEdgeAndNothingPastTheEnd) {
    for (const std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 64u, 70u}) {
        for (std::size_t place = 0; place < length; ++place) {
            for (const char control : {'\x01', '\x1B', '\x7F', '\xAD', '\n', '\r'}) {
                std::string text(length + 32, 'a');
                text[place] = control;
                const std::string_view line(text.data(), length);
                const bool lineEnd = control == '\n' || control == '\r';
                SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(place) + ": " +
                             std::to_string(static_cast<unsigned char>(control)));
                EXPECT_TRUE(hasControls(line));
                EXPECT_EQ(hasControlsBesideLineEnds(line), !lineEnd);
            }
        }
        std::string kept(length + 32, 'a');
        kept[length / 2] = '\t';
        kept[length - 1] = '\f';
        kept[length] = '\x01';  // past the end
        EXPECT_FALSE(hasControls({kept.data(), length}));
        EXPECT_FALSE(hasControlsBesideLineEnds({kept.data(), length}));
    }
    for (const std::size_t length : {1u, 3u, 4u, 7u, 8u, 9u, 17u}) {
        for (std::size_t place = 0; place < length; ++place) {
            for (const char32_t c : {U'\u0080', U'\u009F', U'\u007F', U'\u00A0', U'\U00010080'}) {
                std::u32string wide(length, U'\u0416');
                wide[place] = c;
                EXPECT_EQ(holdsC1Controls(wide), c >= 0x80 && c <= 0x9F) << length << " " << place;
            }
        }
    }
}

// A chunk is looked at once for controls: a control in a later chunk than
// the first is still taken out of its line.
TEST(ControlTests, AControlInALaterChunkIsStillTakenOut) {
    for (const char* const wide : {"", "\xD0\x96 "}) {
        std::string text;
        while (text.size() < 200 * 1024) text += std::string(wide) + "plain line of text\n";
        text += "bell\x07here and there\n";
        test::Harness h;
        ASSERT_TRUE(h.convert(text));
        // As the page holds it: the text readers leave controls out themselves.
        const std::string pdf = h.output();
        EXPECT_NE(pdf.find("(bellhere and there) Tj"), std::string::npos);
        EXPECT_EQ(pdf.find("bell\x07"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorvel
