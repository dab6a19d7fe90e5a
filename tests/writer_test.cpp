// Output line writer, number formats and ReplaceText.
#include <gtest/gtest.h>

#include "text/text_flow.h"
#include "pdf/writer.h"
#include "pdf/numbers.h"
#include "support.h"

namespace quorvel {
namespace {

using test::Harness;
using test::readFile;
using test::formatDouble;
using test::formatFixed;
using test::formatOffset;

TEST(PdfWriter, CountsEveryByteAndFlushesPastThreshold) {
    Harness h;
    const std::string path = h.dir.path("out.pdf");
    auto output = h.files.createOutput(path);
    PdfWriter writer(*output, path);
    writer.writeLine("");
    EXPECT_EQ(writer.position(), 1);

    // Bring the pending text to exactly 32000 characters: it stays in memory.
    writer.writeLine(std::string(31998, 'x'));
    EXPECT_TRUE(h.files.writeSizes.empty());

    // The next line is written with the chunk it completes.
    writer.writeLine("ab");
    EXPECT_EQ(h.files.writeSizes, std::vector<std::size_t>{32003});
    EXPECT_EQ(writer.position(), 32003);

    writer.writeLine("%%EOF", true);
    EXPECT_EQ(h.files.writeSizes, (std::vector<std::size_t>{32003, 6}));
    // Nothing is at the output path until the document is put there.
    EXPECT_FALSE(std::filesystem::exists(path));
    output->commit();
    const std::string file = readFile(path);
    EXPECT_EQ(static_cast<std::int64_t>(file.size()), writer.position());
    EXPECT_EQ(file.substr(file.size() - 6), "%%EOF\r");
}

TEST(PdfWriter, AFailedWriteStopsTheRunWithTheSystemsWords) {
    Harness h;
    const std::string path = h.dir.path("out.pdf");
    auto output = h.files.createOutput(path);
    PdfWriter writer(*output, path);
    h.files.failWriteNumber = 1;
    try {
        writer.writeLine("%PDF-1.2", true);
        FAIL() << "a failed write must throw";
    } catch (const Error& e) {
        EXPECT_EQ(e.problem(), Problem::unwritable);
        EXPECT_EQ(std::string(e.what()), "File '" + path + "' could not be written.\rNo space left on device");
        EXPECT_EQ(e.path(), path);
    }
    EXPECT_EQ(h.files.writes, 1);
    output.reset();
    EXPECT_TRUE(std::filesystem::is_empty(h.dir.path("")));  // the unfinished file is gone with its output
}

TEST(PdfWriter, NumbersObjectsInOrderAndTheVersionOnlyGoesUp) {
    Harness h;
    const std::string path = h.dir.path("out.pdf");
    auto output = h.files.createOutput(path);
    PdfWriter writer(*output, path);
    writer.writeHeader();
    const std::int32_t first = writer.newObject();
    const std::int32_t second = writer.newObject();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    writer.openObject(second);
    writer.closeObject();
    writer.openObject(first);
    writer.closeObject();
    writer.requireVersion(5);
    writer.requireVersion(3);
    EXPECT_EQ(writer.version(), 5);
    writer.writeEnd(first, second);
    output->commit();
    const std::string pdf = readFile(path);
    EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.5\r");
    // Each entry names where its object begins, whatever the order they were written in.
    EXPECT_NE(pdf.find("xref\r0 3\r0000000000 65535 f \r0000000030 00000 n \r0000000015 00000 n \r"),
              std::string::npos);
}

// A version needed inside a page's content reaches the header by the end
// of the document, with no call but the one that asks for it; a stream's
// length is what was written between its begin and its end.
TEST(PdfWriter, AVersionNeededInAPageReachesTheHeader) {
    Harness h;
    const std::string path = h.dir.path("out.pdf");
    auto output = h.files.createOutput(path);
    PdfWriter writer(*output, path);
    writer.writeHeader();
    const std::int32_t contents = writer.newObject();
    const std::int32_t length = writer.newObject();
    writer.beginContent(contents, length);
    writer.writeLine("BT");
    writer.requireVersion(5);
    writer.writeLine("ET");
    writer.endContent();
    writer.writeEnd(contents, length);
    output->commit();
    const std::string pdf = readFile(path);
    EXPECT_EQ(pdf.substr(0, 9), "%PDF-1.5\r");
    EXPECT_NE(pdf.find("stream\r\nBT\rET\rendstream\rendobj\r2 0 obj\r6\rendobj\r"), std::string::npos);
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
