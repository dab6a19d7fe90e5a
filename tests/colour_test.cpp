// Colour and faces: terminal renditions as styles, the content writer's one
// style operator, and what readers show of styled pages: the same text as
// plain pages, colours and bold glyphs where they belong.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/content_stream.h"
#include "support.h"
#include "text/terminal_styles.h"

namespace quorvel {
namespace {

using test::quoted;
using test::run;

// Face values come from the build's macros; in the tables below, a face of 0 means the plain face
// and a colour of 0 means black.
constexpr std::uint32_t kBold = QUORVEL_FACE_BOLD;
constexpr std::uint32_t kItalic = QUORVEL_FACE_ITALIC;

// Each string is the parameters of one ESC [ ... m sequence, applied in order to a single
// Rendition; colours are written 0xRRGGBB. 38;5;196 is xterm's colour cube at index 196 = 16 +
// 36*5, full red, so FF0000. 244 falls in the grey ramp at 8 + 10*12 = 128, so 808080. Faint mixes
// the colour halfway with white: red C00000 becomes (192+255)/2 = DF and (0+255)/2 = 7F, so
// DF7F7F.
TEST(Rendition, SequencesBecomeStyles) {
    const struct {
        std::vector<std::string> sequences;  // applied in order from the plain rendition
        TextStyle expected;
    } cases[] = {
        {{"1;31"}, {0xC00000, kBold}},
        {{"01;31", "0"}, {0, 0}},
        {{"1", "22"}, {0, 0}},
        {{"91"}, {0xE02020, 0}},
        {{"3", "4"}, {0, kItalic}},  // underline is slanted: paper has no rule under text
        {{"4:0"}, {0, 0}},
        {{"38;5;196"}, {0xFF0000, 0}},
        {{"38;5;244"}, {0x808080, 0}},
        {{"38;5;3"}, {0x8A6A00, 0}},  // yellow, darkened for white paper
        {{"38;2;10;20;30"}, {0x0A141E, 0}},
        {{"38:2::10:20:30"}, {0x0A141E, 0}},
        {{"38:2:10:20:30"}, {0x0A141E, 0}},
        {{"32", "39"}, {0, 0}},
        {{"2"}, {0x7F7F7F, 0}},
        {{"31;2"}, {0xDF7F7F, 0}},
        {{"7"}, {0, kBold}},            // reversed on no background: bold
        {{"44;7"}, {0x1A3FC0, 0}},      // reversed: the background's colour
        {{""}, {0, 0}},
        {{"1;32", ""}, {0, 0}},          // ESC [ m resets
        {{"5;1"}, {0, kBold}},           // blinking is no rendition on paper
        // Out of range or malformed: the whole sequence changes nothing.
        {{"1", "38;2;300;0;0"}, {0, kBold}},
        {{"1", "38;5;256"}, {0, kBold}},
        {{"1", "31;99999999999999999999"}, {0, kBold}},
        {{"1", "38;2;1"}, {0, kBold}},
        {{"1", "38;7"}, {0, kBold}},
    };
    // One Rendition per case, so earlier cases cannot carry state into later ones.
    for (const auto& c : cases) {
        Rendition rendition;
        std::string shown;
        for (const std::string& s : c.sequences) {
            rendition.apply(s);
            // shown rebuilds the sequences, without their ESC, only to label a failure.
            shown += "[" + s + "m";
        }
        const TextStyle style = rendition.style();
        EXPECT_EQ(style.colour, c.expected.colour) << shown;
        EXPECT_EQ(style.face, c.expected.face) << shown;
    }
}

TEST(TerminalStyles, OnlyRenditionsStyleAndOtherSequencesGoAsBefore) {
    TerminalStyles styles;
    StyledText out;
    // A rendition, a cursor move, a title, a private mode whose final byte is
    // "m" (not a rendition), and a rendition that outlives its line.
    styles.style("\x1b[1;31mred\x1b[0m \x1b[2Kx\x1b]0;title\x07y\x1b[?1mz \x1b[32mgreen", {}, out);
    EXPECT_EQ(out.text, "red xyz green");
    // There is one style per byte of the stripped text.
    ASSERT_EQ(out.styles.size(), out.text.size());
    EXPECT_EQ(out.styles[0].colour, 0xC00000u);
    EXPECT_EQ(out.styles[0].face, kBold);
    // Index 3 is the space after the reset, and index 6 is the "z" after the private sequence:
    // both plain.
    EXPECT_EQ(out.styles[3].colour, 0u);
    EXPECT_EQ(out.styles[6].colour, 0u);
    EXPECT_EQ(out.styles.back().colour, 0x007A00u);
    // The green from the last sequence lasts into the next call, and leavesPlain reports that a
    // rendition is still open.
    styles.style("still green", {}, out);
    EXPECT_EQ(out.styles.front().colour, 0x007A00u);
    EXPECT_FALSE(styles.leavesPlain("still green"));
    // A sequence too long to be a rendition is removed and changes nothing.
    styles.style("\x1b[0m" + std::string("\x1b[") + std::string(1000, '1') + "mplain", {}, out);
    EXPECT_EQ(out.text, "plain");
    EXPECT_EQ(out.styles.front().colour, 0u);
    EXPECT_TRUE(styles.leavesPlain("no escape"));
}

// Keeps everything the writer sends in memory so the exact bytes can be compared; commit has
// nothing to finish.
class StringSink final : public OutputFile {
public:
    void write(std::string_view data) override { text.append(data); }
    void commit() override {}
    std::string text;
};

TEST(ContentStream, AStyleIsOneOperatorAndALineEndsPlain) {
    StringSink sink;
    PdfWriter writer(sink, "out.pdf");
    // 10 * kFixedOne is a size of 10 in the writer's fixed-point units, which is why "10 Tf"
    // appears in the output.
    ContentStream content(writer, 10 * kFixedOne);
    const StyledRun runs[] = {{"int", {0x000080, kBold}}, {" x = ", {}}, {"(1)", {0x000080, 0}},
                              {"// c", {0x808080, kItalic}}};
    // Each style change is written as a font choice (/F1B bold, /F1I italic, /F1 plain) plus a
    // colour, with 0x80/255 written as 0.502. Parentheses in the text are escaped. The line then
    // ends back on /F1 and 0 g, so the next line starts plain. An empty line is still written as
    // "T* () Tj".
    content.showStyledLine(runs);
    content.showStyledLine({});
    // The writer has to be flushed before the sink holds the content.
    writer.flush();
    EXPECT_EQ(sink.text,
              "T* /F1B 10 Tf 0 0 0.502 rg (int) Tj /F1 10 Tf 0 g ( x = ) Tj 0 0 0.502 rg (\\(1\\)) Tj /F1I 10 Tf "
              "0.502 0.502 0.502 rg (// c) Tj /F1 10 Tf 0 g\rT* () Tj\r");
}

// A picture of a page as pdftoppm draws it: 8-bit RGB.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Pixels are stored row by row, three bytes each.
    const unsigned char* at(int x, int y) const { return &rgb[3 * static_cast<std::size_t>(y * width + x)]; }
};

Picture drawn(const std::string& pdf, const std::string& base, int dpi = 100) {
    // Only the first page is drawn; with -singlefile pdftoppm names its output base.ppm, which is
    // read next.
    EXPECT_EQ(run("pdftoppm -f 1 -l 1 -singlefile -r " + std::to_string(dpi) + " " + quoted(pdf) + " " + quoted(base)).first, 0);
    std::ifstream in(base + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxValue;
    in.get();
    p.rgb.resize(static_cast<std::size_t>(p.width * p.height * 3));
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    return p;
}

// In rows [top, bottom): pixels of ink, and of them those `colour` accepts.
struct Ink {
    long dark = 0;
    long matching = 0;
};
template <typename Colour>
Ink inkIn(const Picture& p, int top, int bottom, Colour colour, int darkest = 600) {
    Ink ink;
    for (int y = top; y < bottom && y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* px = p.at(x, y);
            if (px[0] + px[1] + px[2] > darkest) continue;
            ++ink.dark;
            if (colour(px[0], px[1], px[2])) ++ink.matching;
        }
    return ink;
}

// The rows that hold ink, as bands of text lines, top to bottom.
std::vector<std::pair<int, int>> lineBands(const Picture& p) {
    std::vector<std::pair<int, int>> bands;
    bool inside = false;
    for (int y = 0; y < p.height; ++y) {
        bool ink = false;
        // A row holds ink when any of its pixels has a channel sum below 600.
        for (int x = 0; x < p.width && !ink; ++x) ink = p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2] < 600;
        // A row of ink after a blank one opens a new band; each further row of ink moves that
        // band's end down. A band therefore covers [first ink row, last ink row + 1).
        if (ink && !inside) bands.push_back({y, y + 1});
        if (ink) bands.back().second = y + 1;
        inside = ink;
    }
    return bands;
}

// The text pdf.js gives of `pdf` (tests/pdfjs/text.mjs).
std::string pdfJsText(const std::string& pdf, const std::string& out) {
    // The node script writes what pdf.js reads out of `pdf` into `out`, and that file is then read
    // back.
    EXPECT_EQ(run("node " + quoted(std::string(QUORVEL_PDFJS) + "/text.mjs") + " " + quoted(pdf) + " " + quoted(out)).first, 0);
    return test::readFile(out);
}

// Rough hue tests on one pixel: one channel strong and the other two weak.
bool reddish(int r, int g, int b) { return r > 120 && g < 90 && b < 90; }
bool greenish(int r, int g, int b) { return g > 80 && r < 90 && b < 90; }

TEST(AnsiPages, ColoursAndBoldAreDrawnAndTheTextIsThePlainText) {
    test::TempDir dir;
    // A blank line between two, so that each is a band of ink of its own.
    const std::string text = "\x1b[1;31merror:\x1b[0m something failed\n\n"
                             "\x1b[32m+added line\x1b[m\n\n"
                             "\x1b[1mWWWWWWWWWW\x1b[0m\n\n"
                             "WWWWWWWWWW\n\n"
                             "a long line of words cut where the plain line is cut, \x1b[1mbold\x1b[0m words and "
                             "\x1b[3mitalic\x1b[0m ones going on past the budget of the page's line\n";
    const std::string input = dir.write("log.txt", text);
    // The same input goes through all three fonts, each converted twice, with and without --ansi,
    // at the same size so that the two documents' text lines up.
    for (const std::string font : {"Courier", "Times-Roman", "Arial"}) {
        SCOPED_TRACE(font);
        const std::string styled = dir.path("styled.pdf"), plain = dir.path("plain.pdf");
        ASSERT_EQ(run(std::string(QUORVEL_CLI) + " -q --ansi --font " + font + " --size 16 " + quoted(input) + " -o " +
                      quoted(styled)).first, 0);
        ASSERT_EQ(run(std::string(QUORVEL_CLI) + " -q --font " + font + " --size 16 " + quoted(input) + " -o " +
                      quoted(plain)).first, 0);
        // Every reader's text is the plain document's.
        EXPECT_EQ(run("pdftotext -layout " + quoted(styled) + " -").second,
                  run("pdftotext -layout " + quoted(plain) + " -").second);
        EXPECT_EQ(run("mutool draw -F txt " + quoted(styled) + " 2>&1").second,
                  run("mutool draw -F txt " + quoted(plain) + " 2>&1").second);
        EXPECT_EQ(pdfJsText(styled, dir.path("styled.txt")), pdfJsText(plain, dir.path("plain.txt")));
        EXPECT_EQ(run("gs -q -dNOPAUSE -dBATCH -sDEVICE=nullpage " + quoted(styled) + " 2>&1").second, "");
        EXPECT_EQ(run("qpdf --check " + quoted(styled) + " >/dev/null 2>&1").first, 0);
        const Picture page = drawn(styled, dir.path("page"), 150);
        const auto bands = lineBands(page);
        // The blank lines between the text lines make each line its own band, so bands 0 to 3 are
        // the error, the added line, the bold Ws and the plain Ws.
        ASSERT_GE(bands.size(), 5u);
        const Ink first = inkIn(page, bands[0].first, bands[0].second, reddish);
        // Smoothed edges are never pure red, so it is enough that a sixth of the ink is red.
        EXPECT_GT(first.matching, first.dark / 6) << "the error is red";
        const Ink second = inkIn(page, bands[1].first, bands[1].second, greenish);
        EXPECT_GT(second.matching, second.dark / 2) << "the added line is green";
        const auto any = [](int, int, int) { return true; };
        // Solid ink: a bold stem is wider than its edges' grey.
        const long bold = inkIn(page, bands[2].first, bands[2].second, any, 300).dark;
        const long regular = inkIn(page, bands[3].first, bands[3].second, any, 300).dark;
        EXPECT_GT(bold, regular * 6 / 5) << "bold glyphs take more ink";
        const Picture plainPage = drawn(plain, dir.path("plainpage"));
        // The plain page, drawn at the default 100 dpi, must hold no red pixel at all.
        EXPECT_EQ(inkIn(plainPage, 0, plainPage.height, reddish).matching, 0) << "without --ansi all is black";
    }
}

TEST(AnsiPages, AbsurdSequencesCannotMakeTheRunSlow) {
    test::TempDir dir;
    std::string text;
    // Each of the 200 lines carries 50000 semicolons in one sequence plus a palette index far out
    // of range; the last line has a sequence of four million digits. They test speed; the text
    // around them must survive.
    for (int i = 0; i < 200; ++i) text += "\x1b[" + std::string(50000, ';') + "1mword\x1b[38;5;99999999m more\n";
    text += "\x1b[" + std::string(4000000, '9') + "mend\n";
    const std::string input = dir.write("absurd.txt", text);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(std::string(QUORVEL_CLI) + " -q --ansi " + quoted(input) + " -o " + quoted(dir.path("a.pdf"))).first, 0);
    // Sequences this long must be handled in time that grows with their length, not worse, so 5
    // seconds is plenty.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const std::string shown = run("pdftotext " + quoted(dir.path("a.pdf")) + " -").second;
    EXPECT_NE(shown.find("word more"), std::string::npos);
    EXPECT_NE(shown.find("end"), std::string::npos);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

using test::quoted;
using test::run;

// A conversion through the program: its exit status and what it said.
std::pair<int, std::string> convertWith(const std::string& arguments) {
    // Standard error is joined into the captured text, so the checks below can find messages from
    // either stream.
    return run(std::string(QUORVEL_CLI) + " " + arguments + " 2>&1");
}

bool keywordBlue(int r, int g, int b) { return b > 100 && r < 70 && g < 70; }
// A neutral grey of middling darkness: all three channels within 12 of one another.
bool commentGrey(int r, int g, int b) { return r > 60 && r < 160 && std::abs(r - g) < 12 && std::abs(g - b) < 12; }

TEST(HighlightPages, KeywordsAndCommentsInTheirStylesAndTheTextThePlainText) {
    test::TempDir dir;
    // Lines apart by blank ones, each a band of ink: which holds keywords, which a comment.
    const struct {
        const char* name;
        std::string text;
        // keywords and comment are band indexes. In the script without an extension, the shebang
        // line is band 0 and the comment band 1, so its keyword line is band 2.
        std::size_t keywords, comment;
    } samples[] = {
        {"sample.c", "while (x) return 0;\n\n/* a comment that is long enough */\n\nint main(void) { return 1; }\n", 0, 1},
        {"sample.py", "while True: return None\n\n# a comment that is long enough here\n\ndef f(x):\n    return x\n", 0, 1},
        // No extension: told by its first line.
        {"script", "#!/bin/sh\n\n# a comment that is long enough here\n\nwhile true; do done\n", 2, 1},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        const std::string input = dir.write(sample.name, sample.text);
        const std::string styled = dir.path("styled.pdf"), plain = dir.path("plain.pdf");
        const auto [status, said] = convertWith("-q --highlight --font Courier --size 16 " + quoted(input) + " -o " + quoted(styled));
        ASSERT_EQ(status, 0) << said;
        // A successful highlighted run with -q must print nothing at all, not even a note.
        EXPECT_EQ(said, "");
        ASSERT_EQ(convertWith("-q --font Courier --size 16 " + quoted(input) + " -o " + quoted(plain)).first, 0);
        EXPECT_EQ(run("pdftotext -layout " + quoted(styled) + " -").second,
                  run("pdftotext -layout " + quoted(plain) + " -").second);
        EXPECT_EQ(run("qpdf --check " + quoted(styled) + " >/dev/null 2>&1").first, 0);
        EXPECT_EQ(run("mutool draw -F txt " + quoted(styled) + " 2>&1").second,
                  run("mutool draw -F txt " + quoted(plain) + " 2>&1").second);
        EXPECT_EQ(pdfJsText(styled, dir.path("styled.txt")), pdfJsText(plain, dir.path("plain.txt")));
        const Picture page = drawn(styled, dir.path("page"), 150);
        const auto bands = lineBands(page);
        ASSERT_GE(bands.size(), 3u);
        const auto firstLine = bands[sample.keywords];
        const auto commentLine = bands[sample.comment];
        const Ink keyword = inkIn(page, firstLine.first, firstLine.second, keywordBlue);
        EXPECT_GT(keyword.matching, keyword.dark / 5) << "keywords are blue";
        const Ink comment = inkIn(page, commentLine.first, commentLine.second, commentGrey);
        EXPECT_GT(comment.matching, comment.dark / 2) << "comments are grey";
        // qpdf writes the content streams uncompressed, and grep keeps the lines that show text,
        // so the style operators can be searched for as written.
        const std::string content = run("qpdf --qdf --object-streams=disable " + quoted(styled) + " - | grep -a ' Tj'").second;
        // Keywords get the bold face and a dark blue, comments the italic face and a grey, each as
        // one font choice followed by a colour.
        EXPECT_NE(content.find("/F1B 16 Tf 0.102 0.102 0.549 rg"), std::string::npos) << "keywords bold";
        EXPECT_NE(content.find("/F1I 16 Tf 0.373 0.373 0.373 rg"), std::string::npos) << "comments italic";
    }
}

TEST(HighlightPages, BadChoicesAndTextsAreTold) {
    test::TempDir dir;
    const std::string code = dir.write("a.c", "int x;\n");
    const std::string unknown = dir.write("notes.zzz", "just words\n");
    const std::string out = quoted(dir.path("out.pdf"));
    const struct {
        std::string arguments;
        int status;
        // Only a part of the message is checked; a status of 0 means the run went ahead, in the
        // last three cases with plain or forced styling.
        std::string said;  // a part of what the program says
    } cases[] = {
        {"--highlight=klingon " + quoted(code), 2, "--list-languages"},
        {"--highlight --style nope " + quoted(code), 2, "--list-styles"},
        {"--style esc " + quoted(code), 2, "--style is for --highlight"},
        {"--highlight --ansi " + quoted(code), 2, "cannot be used together"},
        // An archival document embeds its fonts, and the styled faces are not embedded.
        {"--pdfa --ansi " + quoted(code), 2, "--pdfa cannot be used with --ansi or --highlight"},
        {"--pdfa --highlight " + quoted(code), 2, "--pdfa cannot be used with --ansi or --highlight"},
        {"--highlight - < " + quoted(code), 2, "needs its language"},
        {"--highlight " + quoted(unknown), 0, "printed plain"},
        {"--highlight=c --style esc " + quoted(unknown), 0, "Wrote"},
        {"--highlight=sh - < " + quoted(code), 0, "Wrote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto [status, said] = convertWith(c.arguments + " -o " + out);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // Without the module the program names what to install, and writes nothing.
    std::filesystem::remove(dir.path("out.pdf"));
    // QUORVEL_MODULE_DIR points at a folder that does not exist, so the highlighting module cannot
    // be loaded. The run exits 1, names the package to install, and never creates the output,
    // which was removed just before so that this run alone is checked.
    const auto [status, said] = run("QUORVEL_MODULE_DIR=" + quoted(dir.path("none")) + " " + QUORVEL_CLI +
                                    " --highlight " + quoted(code) + " -o " + out + " 2>&1");
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("libsource-highlight4v5"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.pdf")));
    // Both lists go to the captured output; the built-in style "quorvel" has to be among the
    // styles.
    EXPECT_NE(convertWith("--list-languages").second.find("\npython\n"), std::string::npos);
    EXPECT_NE(convertWith("--list-styles").second.find("quorvel\n"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
