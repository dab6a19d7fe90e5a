// Compressed page text: every reader takes the document as it takes the plain
// one, the pages decompress to exactly the plain document's content streams,
// and a text of many pages comes out at most a third of the size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace quorvel {
namespace {

using test::quoted;
using test::run;

// Lines of words drawn in a fixed random order from the benchmark's own
// words, escapes and a tab among them: text that compresses as such text
// does, where one line repeated would shrink to nothing.
std::string manyPages(int lines) {
    static const char* const words[] = {"the",    "quick",     "brown",       "fox",        "jumps",   "over",
                                        "lazy",   "dog",       "converter",   "page",       "text",    "line",
                                        "budget", "cut",       "break",       "(round)",    "[square]", "C:\\path\\file.txt,",
                                        "full",   "stop.",     "semicolon;", "\"double\"", "'single'", "tab\there",
                                        "3.14159", "100%",     "$5",          "#1",         "a&b"};
    std::uint32_t state = 1664;
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string line;
        while (line.size() < 66) {
            state = state * 1103515245u + 12345u;
            line += words[(state >> 16) % std::size(words)];
            line += ' ';
        }
        line.back() = '\n';
        text += line;
    }
    return text;
}

// What qpdf gives as the decoded data of each page's content stream, in order.
std::vector<std::string> contentStreams(const std::string& pdf) {
    const std::string text = test::readFile(pdf);
    std::vector<std::string> streams;
    const std::string key = "/Contents ";
    for (std::size_t at = 0; (at = text.find(key, at)) != std::string::npos;) {
        at += key.size();
        const std::string number = text.substr(at, text.find(' ', at) - at);
        auto [status, data] = run("qpdf " + quoted(pdf) + " --show-object=" + number + " --filtered-stream-data");
        EXPECT_EQ(status, 0) << data;
        streams.push_back(data);
    }
    return streams;
}

struct Case {
    const char* name;
    std::string text;
    bool sized;  // long enough for the size to be judged
    bool numbered = false;
};

TEST(Compress, ReadersTakeTheSamePagesInAThirdOfTheSize) {
    ASSERT_EQ(run("qpdf --version").first, 0) << "qpdf is missing: run scripts/setup.sh";
    ASSERT_EQ(run("pdftotext -v").first, 0) << "poppler-utils is missing: run scripts/setup.sh";
    ASSERT_EQ(run("mutool -v").first, 0) << "mupdf-tools is missing: run scripts/setup.sh";
    ASSERT_EQ(run("gs --version").first, 0) << "ghostscript is missing: run scripts/setup.sh";

    const Case cases[] = {
        {"Windows-1252 with escapes", "caf\xE9 \x80 5 (round) [square] C:\\temp\\x\n\tna\xEFve \xAB\xBB\fpage two)\n", false},
        {"many pages", manyPages(1200), true},
        // Pages made faster than they are compressed, and fonts written
        // while the last pages are still being compressed.
        {"a hundred numbered pages and a Cyrillic letter", manyPages(6000) + "\xD0\x96\n", false, true},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80 (hello)\nline two\n", false},
        {"Devanagari", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "
                       "\xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE\nnamaste\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        const std::string input = h.dir.write("in.txt", c.text);
        const std::string plain = h.dir.path("plain.pdf"), compressed = h.dir.path("compressed.pdf");
        // The tool's own defaults, as the benchmark converts its text.
        test::Settings s;
        s.font = "Times-Roman";
        s.size = 10;
        s.lineNumbers = c.numbered;
        ASSERT_TRUE(h.convertFile(input, plain, s));
        s.compress = true;
        ASSERT_TRUE(h.convertFile(input, compressed, s));
        const std::string pdf = test::readFile(compressed);
        EXPECT_EQ(test::structureProblem(pdf), "");
        // Pages compressed on either thread, the same text gives the same bytes.
        const std::string again = h.dir.path("again.pdf");
        ASSERT_TRUE(h.convertFile(input, again, s));
        EXPECT_EQ(test::readFile(again), pdf);
        EXPECT_NE(pdf.find("/Filter /FlateDecode\r>>\rstream\r\n"), std::string::npos);

        auto [qpdfStatus, qpdf] = run("qpdf --check " + quoted(compressed));
        EXPECT_EQ(qpdfStatus, 0) << qpdf;
        EXPECT_NE(qpdf.find("No syntax or stream encoding errors found"), std::string::npos) << qpdf;
        // -N: this MuPDF is built without colour management and would say so.
        EXPECT_EQ(run("mutool draw -q -N -o /dev/null " + quoted(compressed)), std::make_pair(0, std::string()));
        EXPECT_EQ(run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=nullpage " + quoted(compressed)),
                  std::make_pair(0, std::string()));

        EXPECT_EQ(run("pdftotext " + quoted(compressed) + " -"), run("pdftotext " + quoted(plain) + " -"));
        const std::vector<std::string> pages = contentStreams(plain);
        EXPECT_EQ(contentStreams(compressed), pages);
        EXPECT_FALSE(pages.empty());
        if (c.sized) {
            EXPECT_GT(pages.size(), 10u);
            EXPECT_LE(pdf.size() * 3, test::readFile(plain).size()) << pdf.size() << " of " << test::readFile(plain).size();
        }
    }
}

}  // namespace
}  // namespace quorvel
