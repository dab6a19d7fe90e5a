// Whole documents byte for byte: the one-line Hello document, and a text whose
// lines all fit between the margins, cut by the budget only.
#include <gtest/gtest.h>

#include "support.h"

namespace quorvel {
namespace {

using test::Harness;
using test::readFile;

TEST(Golden, HelloDocumentByteForByte) {
    Harness h;
    test::Settings s;  // Courier, 12 point, 8.5 x 11, empty document information
    ASSERT_TRUE(h.convertFile(std::string(QUORVEL_FIXTURES) + "/hello.txt", h.dir.path("out.pdf"), s));
    EXPECT_TRUE(h.messages.shown.empty());
    const std::string expected = readFile(std::string(QUORVEL_FIXTURES) + "/hello_courier_12_letter.pdf");
    ASSERT_EQ(expected.size(), 1057u);
    EXPECT_EQ(h.output(), expected);
    EXPECT_EQ(h.report.pages, 1);
}

TEST(Golden, AnyLineEndGivesTheSameDocument) {
    const std::string expected = readFile(std::string(QUORVEL_FIXTURES) + "/hello_courier_12_letter.pdf");
    for (const char* text : {"Hello\r", "Hello\r\n", "Hello\n", "  Hello  \n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        Harness h;
        ASSERT_TRUE(h.convert(text));
        EXPECT_EQ(h.output(), expected);
    }
}

TEST(Golden, LinesThatFitTheMarginsAreCutByTheBudgetAlone) {
    // Escapes, Windows-1252, form feeds, empty and padded lines, budget cuts at
    // break characters, hard and beside escapes, a page break by the budget.
    Harness h;
    test::Settings s;
    s.font = "Times-Roman";
    s.size = 10;
    ASSERT_TRUE(h.convertFile(std::string(QUORVEL_FIXTURES) + "/fitting.txt", h.dir.path("out.pdf"), s));
    EXPECT_EQ(h.output(), readFile(std::string(QUORVEL_FIXTURES) + "/fitting_times_10_letter.pdf"));
}

}  // namespace
}  // namespace quorvel
