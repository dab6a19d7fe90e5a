// Output line writer, number formats and ReplaceText.
#include <gtest/gtest.h>

#include "layout/text_flow.h"
#include "pdf/line_writer.h"
#include "pdf/numbers.h"
#include "support.h"

namespace quorvel {
namespace {

using test::Harness;
using test::readFile;
using test::formatDouble;
using test::formatFixed;
using test::formatOffset;

TEST(LineWriter, CountsEveryByteAndFlushesPastThreshold) {
    Harness h;
    h.st->outfile = h.dir.path("out.pdf");
    auto output = h.files.createOutput(h.st->outfile);
    h.st->output = output.get();
    writeline(*h.st, h.pf, "");
    EXPECT_EQ(h.st->filepos, 1);
    EXPECT_EQ(h.st->outbuffer.view(), "\r");

    // Bring the buffer to exactly 32000 characters: it stays in memory.
    writeline(*h.st, h.pf, std::string(31998, 'x'));
    EXPECT_EQ(h.st->outbuffer.size(), 32000u);
    EXPECT_TRUE(h.files.writeSizes.empty());

    // The next line is written with the chunk it completes.
    writeline(*h.st, h.pf, "ab");
    EXPECT_TRUE(h.st->outbuffer.empty());
    EXPECT_EQ(h.files.writeSizes, std::vector<std::size_t>{32003});
    EXPECT_EQ(h.st->filepos, 32003);

    writeline(*h.st, h.pf, "%%EOF", true);
    EXPECT_EQ(h.files.writeSizes, (std::vector<std::size_t>{32003, 6}));
    // Nothing is at the output path until the document is put there.
    EXPECT_FALSE(std::filesystem::exists(h.st->outfile));
    output->commit();
    const std::string file = readFile(h.st->outfile);
    EXPECT_EQ(static_cast<std::int64_t>(file.size()), h.st->filepos);
    EXPECT_EQ(file.substr(file.size() - 6), "%%EOF\r");
    EXPECT_FALSE(h.st->status.writeFailed);
}

TEST(LineWriter, FailedWriteIsSkippedSilentlyAndRemembered) {
    Harness h;
    h.st->outfile = h.dir.path("out.pdf");
    auto output = h.files.createOutput(h.st->outfile);
    h.st->output = output.get();
    h.files.failWriteNumber = 1;
    writeline(*h.st, h.pf, "%PDF-1.2", true);
    writeline(*h.st, h.pf, "%%EOF", true);
    EXPECT_EQ(h.st->filepos, 15);
    EXPECT_TRUE(h.st->outbuffer.empty());
    EXPECT_TRUE(h.messages.shown.empty());
    EXPECT_TRUE(h.st->status.writeFailed);
    EXPECT_EQ(h.st->status.writeReason, "No space left on device");
    EXPECT_EQ(h.files.writes, 2);  // the writer goes on trying
    output.reset();
    EXPECT_TRUE(std::filesystem::is_empty(h.dir.path("")));  // the unfinished file is gone with its output
}

TEST(Numbers, PdfFormats) {
    EXPECT_EQ(formatFixed(120000), "12");
    EXPECT_EQ(formatFixed(96000), "9.6");
    EXPECT_EQ(formatFixed(144000), "14.4");
    EXPECT_EQ(formatFixed(12345), "1.2345");
    EXPECT_EQ(formatFixed(5), "0.0005");
    EXPECT_EQ(formatFixed(-96000), "-9.6");
    EXPECT_EQ(formatFixed(0), "0");
    EXPECT_EQ(formatDouble(306.0), "306");
    EXPECT_EQ(formatDouble(306.5), "306.5");
    EXPECT_EQ(formatDouble(-0.5), "-0.5");
    EXPECT_EQ(formatOffset(15), "0000000015");
    EXPECT_EQ(formatOffset(0), "0000000000");
}

TEST(ReplaceText, ReplacesEveryOccurrenceWithoutRescanningInsertedText) {
    struct Case { const char* text; const char* find; const char* with; const char* expected; };
    const Case cases[] = {
        {"f(x)", "(", "\\(", "f\\(x)"},
        {"((", "(", "\\(", "\\(\\("},
        {"no match", "(", "\\(", "no match"},
        {"aAa", "a", "b", "bAb"},
        {"", "(", "\\(", ""},
        {"abcabc", "abc", "", ""},
        {"text", "", "x", "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceText(c.text, c.find, c.with), c.expected);
    }
}

}  // namespace
}  // namespace quorvel
