// The text layer as readers give it back: texts of our own making with tabs and
// long lines, read by poppler, MuPDF and pdf.js. Every line comes back as the
// page holds it, with nothing after it; in Courier the tab columns stay where
// they were; no word stands past the right margin.
#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <map>
#include <sstream>

#include "support.h"

namespace quorvel {
namespace {

using test::quoted;
using test::run;

// Tabs to spaces up to the next multiple of 8, as the text flow does before it trims.
std::string expand(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == '\t') out.append(8 - out.size() % 8, ' ');
        else out += c;
    }
    return out;
}

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Runs of spaces as one: readers space words out in their own way.
std::string squeeze(const std::string& text) {
    std::string out;
    for (char c : trim(text))
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string unescape(const std::string& piece) {
    std::string out;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\\') ++i;
        out += piece[i];
    }
    return out;
}

// A C header, a log and a table: tabs in all, lines that run past the margin
// in the log, parentheses and backslashes here and there. ASCII only, so
// every reader gives the same characters back.
std::vector<std::pair<std::string, std::string>> texts() {
    std::string header =
        "/* aio.h: asynchronous input and output (a sample header) */\n"
        "#ifndef _AIO_H\n#define _AIO_H\t1\n\n#include <features.h>\n"
        "#define LIO_READ\t0\n#define LIO_WRITE\t1\n#define LIO_NOP\t\t2\n\n"
        "struct aiocb\n{\n  int aio_fildes;\t\t/* File descriptor.  */\n"
        "  int aio_lio_opcode;\t\t/* Operation to be performed.  */\n"
        "  int aio_reqprio;\t\t/* Request priority offset.  */\n"
        "  volatile void *aio_buf;\t/* Location of buffer.  */\n};\n\n"
        "extern int aio_read (struct aiocb *__aiocbp) __THROW __nonnull ((1));\n"
        "#define PATH_SEPARATOR\t'\\\\'\t/* as C:\\\\temp\\\\x (Windows) */\n#endif /* aio.h */\n";
    std::string log;
    const char* levels[] = {"INFO", "WARN", "ERROR", "DEBUG"};
    for (int i = 0; i < 40; ++i) {
        log += "2024-03-07 21:05:" + std::to_string(10 + i) + "\t" + levels[i % 4] + "\tunit(" + std::to_string(i) +
               ")\t";
        std::string message = "Unpacking libexample" + std::to_string(i) + " (1.2-" + std::to_string(i) +
                              ") over (1.1-" + std::to_string(i) + ") in /var/cache/apt/archives/partial";
        for (int k = 0; k < i % 5; ++k) message += ", then Setting up libexample-dev:amd64 (1.2-3) ...";
        log += message + "\n";
    }
    std::string table = "name\tqty\tprice\tnote\n";
    const char* names[] = {"apple", "banana", "cherry", "date", "elderberry", "fig", "grape"};
    for (int i = 0; i < 30; ++i)
        table += std::string(names[i % 7]) + "\t" + std::to_string(i * 7 % 23) + "\t" + std::to_string(i % 9) + "." +
                 std::to_string(i % 10) + "0\t" + (i % 3 == 0 ? "(fresh)" : i % 3 == 1 ? "C:\\fruit\\" : "-") + "\n";
    return {{"header", header}, {"log", log}, {"table", table}};
}

struct Read {
    std::vector<std::vector<std::string>> pages;  // each page's lines, empty ones left out
};

Read pagesOf(const std::string& text) {
    Read read;
    std::istringstream in(text);
    for (std::string page; std::getline(in, page, '\f');) {
        std::vector<std::string> lines;
        for (const std::string& line : splitLines(page))
            if (!trim(line).empty()) lines.push_back(line);
        read.pages.push_back(lines);
    }
    // What follows the last form feed is no page.
    if (!read.pages.empty() && read.pages.back().empty()) read.pages.pop_back();
    return read;
}

// The lines a reader gave for the page whose pieces are `pieces` (then the page
// number), compared after `normal`: empty when they match line for line.
template <typename Normal>
std::string mismatches(const std::vector<std::string>& pieces, int page, const std::vector<std::string>& lines,
                       Normal normal) {
    std::vector<std::string> expected;
    for (const std::string& piece : pieces)
        if (!trim(unescape(piece)).empty()) expected.push_back(normal(unescape(piece)));
    expected.push_back(normal(std::to_string(page)));
    std::vector<std::string> got;
    for (const std::string& line : lines) got.push_back(normal(line));
    if (got == expected) return "";
    std::string report;
    for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "<none>";
        const std::string e = i < expected.size() ? expected[i] : "<none>";
        if (g != e) report += "line " + std::to_string(i + 1) + ": got '" + g + "', expected '" + e + "'\n";
    }
    return report;
}

TEST(TextLayer, ReadersGiveEveryLineBackWithNothingAfterIt) {
    ASSERT_EQ(run("pdftotext -v").first, 0) << "poppler-utils is missing: run scripts/setup.sh";
    ASSERT_EQ(run("mutool -v").first, 0) << "mupdf-tools is missing: run scripts/setup.sh";
    const std::string pdfJs = std::string(QUORVEL_PDFJS);
    const bool havePdfJs = run("node --version").first == 0 && std::ifstream(pdfJs + "/node_modules/pdfjs-dist/package.json").good();
    if (!havePdfJs) std::cout << "pdf.js is left out: node or " << pdfJs << "/node_modules is missing (scripts/setup.sh installs them)\n";

    for (const auto& [name, text] : texts()) {
        for (const char* font : {"Courier", "Times-Roman", "Arial"}) {
            SCOPED_TRACE(name + " in " + font);
            test::Harness h;
            test::Settings s;
            s.font = font;
            s.size = 10;
            ASSERT_TRUE(h.convert(text, s));
            const std::string pdf = h.dir.path("out.pdf");
            const test::Pages pages = test::pageTexts(h.output());

            // The pieces hold the whole text: tabs expanded, indentation kept,
            // trailing spaces gone, nothing lost.
            std::string shown, given;
            for (const auto& page : pages)
                for (const auto& piece : page) shown += unescape(piece);
            for (const std::string& line : splitLines(text)) {
                const std::string expanded = expand(line);
                given += expanded.substr(0, expanded.find_last_not_of(' ') + 1);
            }
            EXPECT_EQ(shown, given);

            auto [status, output] = run("pdftotext -raw " + quoted(pdf) + " " + quoted(h.dir.path("raw.txt")));
            ASSERT_EQ(status, 0) << output;
            auto [muStatus, muOutput] =
                run("mutool draw -q -F txt -o " + quoted(h.dir.path("mupdf.txt")) + " " + quoted(pdf));
            ASSERT_EQ(muStatus, 0) << muOutput;
            std::vector<std::pair<std::string, Read>> readers = {
                {"pdftotext -raw", pagesOf(test::readFile(h.dir.path("raw.txt")))},
                {"mutool draw -F txt", pagesOf(test::readFile(h.dir.path("mupdf.txt")))}};
            if (havePdfJs) {
                auto [jsStatus, jsOutput] = run("node " + quoted(pdfJs + "/text.mjs") + " " + quoted(pdf) + " " +
                                                quoted(h.dir.path("pdfjs.txt")));
                ASSERT_EQ(jsStatus, 0) << jsOutput;
                readers.emplace_back("pdf.js", pagesOf(test::readFile(h.dir.path("pdfjs.txt"))));
            }
            for (const auto& [reader, read] : readers) {
                ASSERT_EQ(read.pages.size(), pages.size()) << reader;
                for (std::size_t p = 0; p < pages.size(); ++p)
                    EXPECT_EQ(mismatches(pages[p], static_cast<int>(p + 1), read.pages[p], squeeze), "")
                        << reader << ", page " << p + 1;
            }

            if (std::string(font) == "Courier") {
                // Fixed pitch: 6 points a character at 10 points, the text 50 points (8
                // characters and a bit) in. Every column stands where the tabs put it.
                auto [fixedStatus, fixedOutput] =
                    run("pdftotext -fixed 6 " + quoted(pdf) + " " + quoted(h.dir.path("fixed.txt")));
                ASSERT_EQ(fixedStatus, 0) << fixedOutput;
                const Read fixed = pagesOf(test::readFile(h.dir.path("fixed.txt")));
                ASSERT_EQ(fixed.pages.size(), pages.size());
                for (std::size_t p = 0; p < pages.size(); ++p) {
                    std::vector<std::string> expected, got;
                    for (const std::string& piece : pages[p]) {
                        const std::string line = unescape(piece);
                        if (!trim(line).empty()) expected.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
                    }
                    for (const std::string& line : fixed.pages[p]) {
                        const std::string kept = line.substr(0, line.find_last_not_of(' ') + 1);
                        got.push_back(kept.rfind("        ", 0) == 0 ? kept.substr(8) : "not at the margin: " + kept);
                    }
                    got.pop_back();  // the page number
                    EXPECT_EQ(got, expected) << "page " << p + 1;
                }
            }

            // Every word ends inside the right margin, 50 points from the edge.
            auto [bboxStatus, bboxOutput] = run("pdftotext -bbox " + quoted(pdf) + " " + quoted(h.dir.path("box.html")));
            ASSERT_EQ(bboxStatus, 0) << bboxOutput;
            const std::string boxes = test::readFile(h.dir.path("box.html"));
            int words = 0;
            for (std::size_t at = 0; (at = boxes.find("xMax=\"", at)) != std::string::npos; ++words) {
                at += 6;
                EXPECT_LE(std::stod(boxes.substr(at)), 612 - 50 + 0.01) << boxes.substr(at, 200);
            }
            EXPECT_GT(words, 10);
        }
    }
}

TEST(TextLayer, ControlCharactersLeaveNoJunkInAnyReader) {
    const std::string pdfJs = std::string(QUORVEL_PDFJS);
    const bool havePdfJs = run("node --version").first == 0 && std::ifstream(pdfJs + "/node_modules/pdfjs-dist/package.json").good();
    // A coloured log, a manual page as a terminal's pager gets it, and form feeds.
    const std::string text =
        "\x1b]0;build log\x07\x1b[32mINFO\x1b[0m  compiled 12 files\n"
        "\x1b[1;31mERROR\x1b[0m linker failed: \x1b[4mundefined\x1b[24m symbol\n"
        "N\bNA\bAM\bME\bE\n"
        "       ls - list directory contents, see _\bf_\bi_\bl_\be_\bs\n"
        "\fSecond page\x1b(B after a form feed\n"
        "third\x7f\x01 line\f\n"
        "last\n";
    const std::vector<std::vector<std::string>> clean = {
        {"INFO  compiled 12 files", "ERROR linker failed: undefined symbol", "NAME",
         "       ls - list directory contents, see files"},
        {"Second page after a form feed", "third line"},
        // A form feed ends the page where it stands; the line end after it ends an empty line.
        {"", "last"}};
    test::Harness h;
    test::Settings s;
    s.size = 10;
    ASSERT_TRUE(h.convert(text, s));
    const std::string pdf = h.dir.path("out.pdf");
    ASSERT_EQ(test::pageTexts(h.output()), clean);

    ASSERT_EQ(run("pdftotext -raw " + quoted(pdf) + " " + quoted(h.dir.path("raw.txt"))).first, 0);
    ASSERT_EQ(run("mutool draw -q -F txt -o " + quoted(h.dir.path("mupdf.txt")) + " " + quoted(pdf)).first, 0);
    std::vector<std::pair<std::string, Read>> readers = {
        {"pdftotext -raw", pagesOf(test::readFile(h.dir.path("raw.txt")))},
        {"mutool draw -F txt", pagesOf(test::readFile(h.dir.path("mupdf.txt")))}};
    if (havePdfJs) {
        ASSERT_EQ(run("node " + quoted(pdfJs + "/text.mjs") + " " + quoted(pdf) + " " + quoted(h.dir.path("pdfjs.txt"))).first, 0);
        readers.emplace_back("pdf.js", pagesOf(test::readFile(h.dir.path("pdfjs.txt"))));
    }
    for (const auto& [reader, read] : readers) {
        ASSERT_EQ(read.pages.size(), clean.size()) << reader;
        for (std::size_t p = 0; p < clean.size(); ++p) {
            EXPECT_EQ(mismatches(clean[p], static_cast<int>(p + 1), read.pages[p], squeeze), "")
                << reader << ", page " << p + 1;
            for (const std::string& line : read.pages[p])
                for (const char c : line)
                    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << reader << ": " << line;
        }
    }
}

// Rows of a gray picture (pdftoppm -gray, binary PGM) that hold ink between
// columns `left` and `right`, from the top.
std::vector<bool> inkedRows(const std::string& pgm, int left, int right) {
    std::istringstream in(pgm);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    std::vector<bool> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = std::max(left, 0); x < std::min(right, width); ++x)
            if (static_cast<unsigned char>(pgm[start + static_cast<std::size_t>(y * width + x)]) < 128)
                rows[static_cast<std::size_t>(y)] = true;
    return rows;
}

TEST(TextLayer, ThePageNumberStandsClearOfTheLastLine) {
    ASSERT_EQ(run("pdftoppm -v").first, 0) << "poppler-utils is missing: run scripts/setup.sh";
    struct Paper { const char* name; float width, height; };
    const Paper papers[] = {{"letter", 8.5f, 11.0f}, {"legal", 8.5f, 14.0f}, {"ledger", 14.0f, 11.0f}, {"A4", 8.27f, 11.69f}};
    constexpr int kScale = 4;  // pixels a point
    for (const Paper& paper : papers) {
        for (const std::int16_t size : {std::int16_t{8}, std::int16_t{10}, std::int16_t{12}, std::int16_t{14},
                                        std::int16_t{16}, std::int16_t{18}, std::int16_t{20}}) {
            for (const char* font : {"Courier", "Times-Roman", "Arial"}) {
                SCOPED_TRACE(std::string(font) + " " + std::to_string(size) + " on " + paper.name);
                // Lines of descenders and capitals, short enough for any setting, more than a page of them.
                std::string text;
                for (int i = 0; i < 120; ++i) text += "gjpqy QJ gjpqy\n";
                test::Harness h;
                test::Settings s;
                s.font = font;
                s.size = size;
                s.pwidth = paper.width;
                s.pheight = paper.height;
                ASSERT_TRUE(h.convert(text, s));
                const std::string pdf = h.dir.path("out.pdf");

                // The number is a line of its own in the reader's text.
                const std::string shown = run("pdftotext -q -f 1 -l 1 " + quoted(pdf) + " -").second;
                const std::size_t lastLine = shown.rfind("gjpqy\n");
                ASSERT_NE(lastLine, std::string::npos);
                const std::string after = shown.substr(lastLine + 5);
                const std::size_t number = after.find_first_not_of('\n');
                const std::size_t end = after.find('\n', number);
                EXPECT_EQ(after.substr(number, end - number), "1") << shown.substr(lastLine);
                EXPECT_EQ(after.find_first_not_of("\n\f", end), std::string::npos) << shown.substr(lastLine);

                // The bottom of page 1, from the edge to well above the last line.
                const int pageWidth = static_cast<int>(std::lround(paper.width * 72));
                const int pageHeight = static_cast<int>(std::lround(paper.height * 72));
                const std::string picture = h.dir.path("bottom");
                ASSERT_EQ(run("pdftoppm -f 1 -l 1 -singlefile -gray -r " + std::to_string(72 * kScale) + " -y " +
                              std::to_string((pageHeight - 25 - size * 4) * kScale) + " -H " +
                              std::to_string((size * 4 + 25) * kScale) + " -W " + std::to_string(pageWidth * kScale) +
                              " " + quoted(pdf) + " " + quoted(picture)).first, 0);
                // Across the whole width, since a short line may not reach the middle.
                const std::vector<bool> rows = inkedRows(test::readFile(picture + ".pgm"), 0, pageWidth * kScale);
                // From the bottom: the number's ink, then blank rows, then the last line's.
                std::size_t y = rows.size();
                while (y > 0 && !rows[y - 1]) --y;
                while (y > 0 && rows[y - 1]) --y;
                std::size_t gap = 0;
                while (y > 0 && !rows[y - 1]) --y, ++gap;
                ASSERT_GT(y, 0u) << "no line above the number";
                EXPECT_GE(gap, static_cast<std::size_t>(2 * kScale)) << "points between the line and the number: " << gap / kScale;
            }
        }
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A C file of `lines` lines: tab and space indentation, and every tenth line
// too long for any page, so that it is cut.
std::string cFile(int lines) {
    std::string text = "#include <stdio.h>\n";
    for (int i = 2; i <= lines; ++i) {
        if (i % 10 == 0)
            text += "\tprintf(\"line " + std::to_string(i) +
                    " is long enough to be cut into pieces on any page (%d, %d, %d) and then some more words\\n\", a, b, c);\n";
        else if (i % 3 == 0) text += "\tint value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
        else if (i % 3 == 1) text += "        if (value > limit) return -1;\n";
        else text += "}\n";
    }
    return text;
}

// A text item as pdf.js gives it (tests/pdfjs/items.mjs).
struct Item {
    int page = 0;
    bool artifact = false;
    double left = 0, right = 0, baseline = 0;
    std::string text;
};

std::vector<Item> itemsOf(const std::string& pdf, const test::TempDir& dir) {
    const std::string out = dir.path("items.txt");
    EXPECT_EQ(run("node " + quoted(std::string(QUORVEL_PDFJS) + "/items.mjs") + " " + quoted(pdf) + " " + quoted(out)).first, 0);
    std::vector<Item> items;
    std::istringstream in(test::readFile(out));
    for (std::string row; std::getline(in, row);) {
        std::istringstream fields(row);
        std::string page, kind, left, right, baseline;
        Item item;
        std::getline(fields, page, '\t');
        std::getline(fields, kind, '\t');
        std::getline(fields, left, '\t');
        std::getline(fields, right, '\t');
        std::getline(fields, baseline, '\t');
        std::getline(fields, item.text);
        item.page = std::stoi(page);
        item.artifact = kind == "A";
        item.left = std::stod(left);
        item.right = std::stod(right);
        item.baseline = std::stod(baseline);
        if (item.text.find_first_not_of(' ') != std::string::npos) items.push_back(item);
    }
    return items;
}

// The header's texts of each page, left to right.
std::vector<std::vector<Item>> headersOf(const std::vector<Item>& items, double pageHeight) {
    std::vector<std::vector<Item>> headers;
    for (const Item& item : items) {
        if (std::abs(item.baseline - (pageHeight - 25)) > 0.01) continue;
        if (headers.size() < static_cast<std::size_t>(item.page)) headers.resize(static_cast<std::size_t>(item.page));
        headers[static_cast<std::size_t>(item.page - 1)].push_back(item);
    }
    return headers;
}

TEST(LineNumbers, EachLineIsNumberedRightAlignedInAGutterAndCopiesWithoutIt) {
    const std::string pdfJs = std::string(QUORVEL_PDFJS);
    ASSERT_EQ(run("node --version").first, 0) << "node is missing: run scripts/setup.sh";
    const int lineCount = 150;
    const std::string text = cFile(lineCount);
    std::vector<std::string> lines = splitLines(text);
    for (const char* font : {"Courier", "Times-Roman", "Arial"}) {
        SCOPED_TRACE(font);
        test::Harness h;
        test::Settings s;
        s.font = font;
        s.size = 10;
        s.lineNumbers = true;
        s.header = true;
        s.headerText = "in.txt";  // as the programs name it
        ASSERT_TRUE(h.convert(text, s));
        EXPECT_EQ(h.report.pages, 3);
        const std::string pdf = h.dir.path("out.pdf");
        EXPECT_EQ(test::structureProblem(h.output()), "");

        // Every page's header ends with its number of the count, at the right margin.
        const std::vector<std::vector<Item>> headers = headersOf(itemsOf(pdf, h.dir), 792);
        ASSERT_EQ(headers.size(), 3u);
        for (std::size_t p = 0; p < headers.size(); ++p) {
            ASSERT_EQ(headers[p].size(), 3u) << "page " << p + 1;
            EXPECT_EQ(headers[p][1].text, "in.txt");
            EXPECT_EQ(headers[p][2].text, "Page " + std::to_string(p + 1) + " of 3");
            EXPECT_NEAR(headers[p][2].right, 612 - 50, 0.01);
        }

        // pdf.js: the numbers 1 to the last, once each, marked as artifacts,
        // their right edges in one column; the text right of them and inside
        // the right margin.
        ASSERT_EQ(run("node " + quoted(pdfJs + "/items.mjs") + " " + quoted(pdf) + " " + quoted(h.dir.path("items.txt"))).first, 0);
        std::istringstream items(test::readFile(h.dir.path("items.txt")));
        std::string row;
        int expected = 1;
        double numberRight = -1, textLeft = 1e9;
        std::map<std::string, int> numberAt;  // page and baseline of each number
        while (std::getline(items, row)) {
            std::istringstream fields(row);
            std::string page, kind, left, right, baseline, shown;
            std::getline(fields, page, '\t');
            std::getline(fields, kind, '\t');
            std::getline(fields, left, '\t');
            std::getline(fields, right, '\t');
            std::getline(fields, baseline, '\t');
            std::getline(fields, shown);
            if (kind == "A") {
                EXPECT_EQ(shown, std::to_string(expected)) << row;
                ++expected;
                if (numberRight < 0) numberRight = std::stod(right);
                EXPECT_NEAR(std::stod(right), numberRight, 0.01) << row;
                numberAt[page + "/" + baseline] = expected - 1;
            } else if (std::stod(baseline) > 30 && std::stod(baseline) < 792 - 30 && shown != " ") {
                textLeft = std::min(textLeft, std::stod(left));
                EXPECT_LE(std::stod(right), 612 - 50 + 0.01) << row;
            }
        }
        EXPECT_EQ(expected, lineCount + 1);
        EXPECT_GT(textLeft, numberRight + 2);

        // pdftotext leaves the numbers out: the text comes back as it was,
        // each cut line in its pieces, none of which is numbered.
        const std::string raw = run("pdftotext -q -raw " + quoted(pdf) + " -").second;
        std::vector<std::string> got;
        for (const std::string& line : splitLines(raw))
            if (!line.empty() && line.find_first_not_of("0123456789\f") != std::string::npos) got.push_back(line);
        std::string joined;
        for (const std::string& line : got) joined += line + "\n";
        for (int i = 1; i <= lineCount; ++i) {
            const std::string& line = lines[static_cast<std::size_t>(i - 1)];
            if (i % 10 == 0 || line.find_first_not_of(" \t}") == std::string::npos) continue;
            EXPECT_NE(joined.find(trim(expand(line)) + "\n"), std::string::npos) << line;
        }
        EXPECT_EQ(joined.find("\n1 #include"), std::string::npos);
        EXPECT_NE(joined.find(" of 3\n#include <stdio.h>\n"), std::string::npos) << joined.substr(0, 80);
    }
}

TEST(PageHeader, ReadsBackAsWrittenAndKeepsClearOfTheText) {
    // The file's date in local time; the middle text by what was asked.
    const std::string longName(120, 'n');
    const struct {
        const char* name;
        const char* paper;  // letter, A5 or 4 by 6 inches
        std::string title, headerText, middle;
        const char* size = "12";
        bool centred = true;  // else it fits off the centre, whole
        bool emptyText = false;  // --header-text ""
        std::size_t items = 3;  // the date goes before the page's number: no item overlaps
    } cases[] = {
        {"the file's name", "letter", "", "", "in.txt"},
        {"the title", "letter", "Quarterly (draft)", "", "Quarterly (draft)"},
        {"the header text", "letter", "Quarterly", "Listing \\ v2", "Listing \\ v2"},
        {"a text too long for the room", "a5", "", longName, "\u2026" + longName.substr(longName.size() - 20)},
        {"a text that fits off the centre", "a5", "", "pages9.txt", "pages9.txt", "16", false},
        {"an empty header text", "letter", "Quarterly", "", "", "12", true, true, 2},
        {"paper too narrow for the date", "4x6", "", "", "", "30", true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string input = dir.write("in.txt", "first line\n\fsecond page\n");
        ASSERT_EQ(run("touch -d '2024-02-29 13:45:10' " + quoted(input)).first, 0);
        const std::string pdf = dir.path("out.pdf");
        std::string command = std::string(QUORVEL_CLI) + " --font Times-Roman --size " + c.size +
                              " --header --paper " + c.paper + " -o " + quoted(pdf) + " " + quoted(input);
        if (!c.title.empty()) command += " --title " + quoted(c.title);
        if (!c.headerText.empty() || c.emptyText) command += " --header-text " + quoted(c.headerText);
        auto [status, said] = run(command);
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(test::structureProblem(test::readFile(pdf)), "");
        const std::string paper = c.paper;
        const double width = paper == "a5" ? 420 : paper == "4x6" ? 288 : 612;
        const double height = paper == "a5" ? 595 : paper == "4x6" ? 432 : 792;
        const std::vector<Item> items = itemsOf(pdf, dir);
        const std::vector<std::vector<Item>> headers = headersOf(items, height);
        ASSERT_EQ(headers.size(), 2u);
        for (std::size_t p = 0; p < 2; ++p) {
            const std::vector<Item>& header = headers[p];
            ASSERT_EQ(header.size(), c.items);
            EXPECT_EQ(header.back().text, "Page " + std::to_string(p + 1) + " of 2");
            EXPECT_NEAR(header.back().right, width - 50, 0.01);
            if (c.items == 1) continue;
            EXPECT_EQ(header[0].text, "2024-02-29 13:45");
            EXPECT_NEAR(header[0].left, 50, 0.01);
            EXPECT_LT(header[0].right, header.back().left);
            if (c.items == 2) continue;
            if (c.middle.starts_with("\u2026")) {
                EXPECT_TRUE(header[1].text.starts_with("\u2026nnnn")) << header[1].text;
            } else {
                EXPECT_EQ(header[1].text, c.middle);
                if (c.centred) {
                    EXPECT_NEAR((header[1].left + header[1].right) / 2, width / 2, 0.01);
                }
            }
            EXPECT_GT(header[1].left, header[0].right + 6);
            EXPECT_LT(header[1].right, header[2].left - 6);
        }
        // The first text line stands below the header, its ascent a few points clear of the header's descent.
        for (const Item& item : items)
            if (item.text == "first line") {
                EXPECT_LT(item.baseline + 12 * 0.75, height - 25 - 12 * 0.25);
            }
        // pdftotext gives the header as the page's first line.
        const std::string raw = run("pdftotext -q -raw -f 2 -l 2 " + quoted(pdf) + " -").second;
        if (c.items > 1) {
            EXPECT_TRUE(raw.starts_with("2024-02-29 13:45 ")) << raw;
        }
        EXPECT_NE(raw.find("Page 2 of 2\nsecond page\n"), std::string::npos) << raw;
    }
}

}  // namespace
}  // namespace quorvel
