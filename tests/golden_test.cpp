// Whole documents byte for byte: the one-line Hello document, and a text whose
// lines all fit between the margins, cut by the budget only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support.h"

namespace quorvel {
namespace {

using test::Harness;
using test::readFile;

// The fixture's bytes. With QUORVEL_WRITE_GOLDEN=1 in the environment the
// fixture is first rewritten from `output`: for a change that moves the bytes
// on purpose, whose diff is then read before it is committed.
std::string golden(const std::string& name, const std::string& output) {
    const std::string path = std::string(QUORVEL_FIXTURES) + "/" + name;
    if (const char* write = std::getenv("QUORVEL_WRITE_GOLDEN"); write != nullptr && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << output;
    }
    return readFile(path);
}

TEST(Golden, HelloDocumentByteForByte) {
    Harness h;
    test::Settings s;  // Courier, 12 point, 8.5 x 11, empty document information
    ASSERT_TRUE(h.convertFile(std::string(QUORVEL_FIXTURES) + "/hello.txt", h.dir.path("out.pdf"), s));
    EXPECT_TRUE(h.messages.shown.empty());
    const std::string expected = golden("hello_courier_12_letter.pdf", h.output());
    ASSERT_EQ(expected.size(), 1057u);
    EXPECT_EQ(h.output(), expected);
    EXPECT_EQ(h.report.pages, 1);
}

TEST(Golden, AnyLineEndGivesTheSameDocument) {
    const std::string expected = readFile(std::string(QUORVEL_FIXTURES) + "/hello_courier_12_letter.pdf");
    for (const char* text : {"Hello\r", "Hello\r\n", "Hello\n", "Hello  \n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        Harness h;
        ASSERT_TRUE(h.convert(text));
        EXPECT_EQ(h.output(), expected);
    }
    // Indentation is kept unless asked otherwise.
    Harness h;
    test::Settings trimmed;
    trimmed.trimIndent = true;
    ASSERT_TRUE(h.convert("  Hello  \n", trimmed));
    EXPECT_EQ(h.output(), expected);
}

TEST(Golden, LinesThatFitTheMarginsAreCutByTheBudgetAlone) {
    // Escapes, Windows-1252, form feeds, empty and padded lines, budget cuts at
    // break characters, hard and beside escapes, a page break by the budget.
    Harness h;
    test::Settings s;
    s.font = "Times-Roman";
    s.size = 10;
    ASSERT_TRUE(h.convertFile(std::string(QUORVEL_FIXTURES) + "/fitting.txt", h.dir.path("out.pdf"), s));
    EXPECT_EQ(h.output(), golden("fitting_times_10_letter.pdf", h.output()));
}

}  // namespace
}  // namespace quorvel
