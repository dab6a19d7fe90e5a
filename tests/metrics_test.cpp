// Page metrics: the budgets for every offered size, font and paper, and the rounding rules.
#include <gtest/gtest.h>

#include "text/page_metrics.h"
#include "pdf/numbers.h"
#include "support.h"

namespace quorvel {
namespace {

using test::formatDouble;
using test::formatFixed;

// Expected metrics for one font size: its leading as formatted text, lines per page for 792- and
// 1008-point heights, and characters per line for each font at 612- and 1008-point widths.
struct SizeRow {
    std::int16_t size;
    const char* leading;
    int lines792, lines1008;
    int courier612, times612, arial612, courier1008, times1008, arial1008;
};

// Lines per page and characters per line for every offered size, font and
// paper. Lines per page: those whose last baseline stands a leading above the
// page number's, one or two fewer than the one-inch estimate.
constexpr SizeRow kRows[] = {
    {8, "9.6", 74, 97, 115, 168, 153, 189, 277, 252},
    {10, "12", 59, 77, 92, 135, 122, 151, 222, 202},
    {12, "14.4", 49, 64, 76, 112, 102, 126, 185, 168},
    {14, "16.8", 42, 55, 66, 96, 87, 108, 158, 144},
    {16, "19.2", 36, 48, 57, 84, 76, 94, 139, 126},
    {18, "21.6", 32, 42, 51, 75, 68, 84, 123, 112},
    {20, "24", 29, 38, 46, 67, 61, 76, 111, 101},
};

// pwidth and pheight are inches handed to pageLayout; pagewidth and pageheight are the expected
// points (inches times 72, rounded), and footerx is the expected footer x, half the page width.
struct Paper {
    float pwidth, pheight;
    int pagewidth, pageheight;
    const char* footerx;
};
constexpr Paper kLetter{8.5f, 11.0f, 612, 792, "306"};
constexpr Paper kLegal{8.5f, 14.0f, 612, 1008, "306"};
constexpr Paper kLedger{14.0f, 11.0f, 1008, 792, "504"};

// Letter and Legal share the 612-point width, so they take the same character counts; Letter and
// Ledger share the 792-point height, so they take the same line counts.
TEST(PageMetrics, BudgetsForEveryOfferedChoice) {
    PageLayout page;
    for (const auto& row : kRows) {
        struct Case { const char* font; Paper paper; int lines; int chars; };
        const Case cases[] = {
            {"Courier", kLetter, row.lines792, row.courier612},   {"Times-Roman", kLetter, row.lines792, row.times612},
            {"Arial", kLetter, row.lines792, row.arial612},       {"Courier", kLegal, row.lines1008, row.courier612},
            {"Times-Roman", kLegal, row.lines1008, row.times612}, {"Arial", kLegal, row.lines1008, row.arial612},
            {"Courier", kLedger, row.lines792, row.courier1008},  {"Times-Roman", kLedger, row.lines792, row.times1008},
            {"Arial", kLedger, row.lines792, row.arial1008},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.font) + " " + std::to_string(row.size) + " on " +
                         std::to_string(c.paper.pagewidth) + "x" + std::to_string(c.paper.pageheight));
            // The third argument is the rotation, left at 0 here.
            page = pageLayout(c.font, row.size, 0, c.paper.pwidth, c.paper.pheight);
            EXPECT_EQ(page.pageWidth, c.paper.pagewidth);
            EXPECT_EQ(page.pageHeight, c.paper.pageheight);
            EXPECT_EQ(formatFixed(page.fontSize), std::to_string(row.size));
            EXPECT_EQ(formatFixed(page.leading), row.leading);
            EXPECT_EQ(page.linesPerPage, c.lines);
            EXPECT_EQ(page.charactersPerLine, c.chars);
            EXPECT_EQ(formatDouble(page.footerX), c.paper.footerx);
            EXPECT_EQ(page.footerY, 25);
            EXPECT_EQ(page.fontName, c.font);
        }
    }
}

// Worked case for size 12 on Letter: the estimate is (792 - 72) / 14.4 = 50, but 727 - 14.4n must
// stay at least 14.4 above nothing, so n stops at 49, the table's value.
TEST(PageMetrics, TheLastLineStandsALeadingAboveThePageNumber) {
    // 8.27 and 11.69 inches give 595.44 and 841.68 points, which round to 595 and 842.
    constexpr Paper kA4{8.27f, 11.69f, 595, 842, "297.5"};
    for (const Paper& paper : {kLetter, kLegal, kLedger, kA4}) {
        for (const std::int16_t size : {std::int16_t{8}, std::int16_t{10}, std::int16_t{12}, std::int16_t{14}, std::int16_t{16}, std::int16_t{18}, std::int16_t{20}}) {
            for (const char* font : {"Courier", "Times-Roman", "Arial"}) {
                SCOPED_TRACE(std::string(font) + " " + std::to_string(size) + " on " + std::to_string(paper.pageheight));
                const PageLayout page = pageLayout(font, size, 0, paper.pwidth, paper.pheight);
                const double leading = size * 1.2;
                // The baseline of line n lies 40 points below the page top plus n leadings.
                const auto baseline = [&](int n) { return paper.pageheight - 40 - n * leading; };
                // The 1e-9 allowance keeps an exact fit of one leading above footerY from failing
                // on floating-point error.
                EXPECT_GE(baseline(page.linesPerPage) - page.footerY, leading - 1e-9);
                // No line is given up that would have stood clear, and none is
                // added to the one-inch estimate.
                const int estimate = roundHalfEven((paper.pageheight - 72) / leading);
                // Either the estimate is kept, or one more line would come closer than a leading
                // to the page number.
                EXPECT_TRUE(page.linesPerPage == estimate || baseline(page.linesPerPage + 1) - page.footerY < leading);
                EXPECT_LE(page.linesPerPage, estimate);
            }
        }
    }
}

TEST(PageMetrics, ExactHalvesGoToTheEvenNeighbour) {
    PageLayout page;
    page = pageLayout("Courier", 12, 0, 8.5f, 11.0f);
    EXPECT_EQ(page.charactersPerLine, 76);  // 76.5
    page = pageLayout("Arial", 16, 0, 8.5f, 11.0f);
    EXPECT_EQ(page.charactersPerLine, 76);  // 76.5
    // Ledger at 16 points: the estimate is 720 / 19.2 = 37.5, which rounds to 38. The clearance
    // rule 727 - 19.2n >= 19.2 then caps n at 36.
    page = pageLayout("Courier", 16, 0, 14.0f, 11.0f);
    EXPECT_EQ(page.charactersPerLine, 94);  // 94.5
    // The estimate of 37.5 lines rounds to 38; the number's clearance leaves 36.
    EXPECT_EQ(page.linesPerPage, 36);

    EXPECT_EQ(roundHalfEven(76.5), 76);
    EXPECT_EQ(roundHalfEven(37.5), 38);
    // Halves go to the even neighbour for negative values too.
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    // 3e9, beyond what a 32-bit int holds, must throw Error rather than wrap.
    EXPECT_THROW(roundHalfEven(3e9), Error);
}

// Only exact names, ignoring case, get their own width. Padding, an empty name or an unknown font
// falls back to 112 characters, Times-Roman's count, while fontName keeps the text exactly as
// given.
TEST(PageMetrics, FontFactorComparesNamesIgnoringCaseOnly) {
    PageLayout page;
    const std::pair<const char*, int> cases[] = {
        {"COURIER", 76}, {"courier", 76}, {"ARIAL", 102}, {"Times-Roman", 112},
        {"", 112},       {" Courier", 112}, {"Arial ", 112}, {"Helvetica", 112},
    };
    for (const auto& [font, chars] : cases) {
        SCOPED_TRACE(font);
        page = pageLayout(font, 12, 0, 8.5f, 11.0f);
        EXPECT_EQ(page.charactersPerLine, chars);
        EXPECT_EQ(page.fontName, font);
    }
}

TEST(PageMetrics, RotationChangesNoMetric) {
    PageLayout page;
    page = pageLayout("Times-Roman", 10, 90, 8.5f, 11.0f);
    EXPECT_EQ(page.pageWidth, 612);
    EXPECT_EQ(page.pageHeight, 792);
    EXPECT_EQ(page.rotation, 90);
    EXPECT_EQ(page.linesPerPage, 59);
    EXPECT_EQ(page.charactersPerLine, 135);
}

// A size of 0 must fail with the message "Division by zero", and a page a billion inches tall must
// throw Error.
TEST(PageMetrics, ImpossibleValuesFailAndOddWidthsGiveHalves) {
    PageLayout page;
    try {
        page = pageLayout("Courier", 0, 0, 8.5f, 11.0f);
        FAIL() << "size 0 must fail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_THROW(page = pageLayout("Courier", 10, 0, 8.5f, 1e9f), Error);
    // 613/72 inches gives a 613-point width, whose half, 306.5, shows the footer x is not rounded.
    page = pageLayout("Courier", 10, 0, 613.0f / 72.0f, 11.0f);
    EXPECT_EQ(formatDouble(page.footerX), "306.5");
}

}  // namespace
}  // namespace quorvel
