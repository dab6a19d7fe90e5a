// Page metrics: the budgets for every offered size, font and paper, and the rounding rules.
#include <gtest/gtest.h>

#include "layout/page_metrics.h"
#include "pdf/numbers.h"
#include "support.h"

namespace quorvel {
namespace {

using test::formatDouble;
using test::formatFixed;

struct SizeRow {
    std::int16_t size;
    const char* leading;
    int lines792, lines1008;
    int courier612, times612, arial612, courier1008, times1008, arial1008;
};

// Lines per page and characters per line for every offered size, font and paper.
constexpr SizeRow kRows[] = {
    {8, "9.6", 75, 98, 115, 168, 153, 189, 277, 252},
    {10, "12", 60, 78, 92, 135, 122, 151, 222, 202},
    {12, "14.4", 50, 65, 76, 112, 102, 126, 185, 168},
    {14, "16.8", 43, 56, 66, 96, 87, 108, 158, 144},
    {16, "19.2", 38, 49, 57, 84, 76, 94, 139, 126},
    {18, "21.6", 33, 43, 51, 75, 68, 84, 123, 112},
    {20, "24", 30, 39, 46, 67, 61, 76, 111, 101},
};

struct Paper {
    float pwidth, pheight;
    int pagewidth, pageheight;
    const char* footerx;
};
constexpr Paper kLetter{8.5f, 11.0f, 612, 792, "306"};
constexpr Paper kLegal{8.5f, 14.0f, 612, 1008, "306"};
constexpr Paper kLedger{14.0f, 11.0f, 1008, 792, "504"};

TEST(ConversionState, StartsWithZerosAndEmptyTexts) {
    auto st = std::make_unique<ConversionState>();
    EXPECT_EQ(st->filepos, 0);
    EXPECT_EQ(st->objcount, 0);
    EXPECT_EQ(st->pagecount, 0);
    EXPECT_EQ(st->linecount, 0);
    EXPECT_EQ(st->pointsize, 0);
    EXPECT_EQ(st->footerx, 0.0);
    EXPECT_TRUE(st->outbuffer.empty());
    EXPECT_TRUE(st->infile.empty() && st->outfile.empty() && st->cmdfile.empty() && st->basefont.empty());
    for (int n = 1; n <= 5000; ++n) {
        ASSERT_EQ(st->objoffsets.get(n), 0);
        ASSERT_EQ(st->pageobjs.get(n), 0);
    }
    EXPECT_THROW(st->objoffsets.get(5001), TableOverflow);
    EXPECT_THROW(st->pageobjs.set(0, 1), TableOverflow);
}

TEST(PageMetrics, BudgetsForEveryOfferedChoice) {
    auto st = std::make_unique<ConversionState>();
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
            setuppage(*st, c.font, row.size, 0, c.paper.pwidth, c.paper.pheight);
            EXPECT_EQ(st->pagewidth, c.paper.pagewidth);
            EXPECT_EQ(st->pageheight, c.paper.pageheight);
            EXPECT_EQ(formatFixed(st->pointsize), std::to_string(row.size));
            EXPECT_EQ(formatFixed(st->leading), row.leading);
            EXPECT_EQ(st->linesperpage, c.lines);
            EXPECT_EQ(st->maxchars, c.chars);
            EXPECT_EQ(formatDouble(st->footerx), c.paper.footerx);
            EXPECT_EQ(st->footery, 25);
            EXPECT_EQ(st->basefont, c.font);
        }
    }
}

TEST(PageMetrics, ExactHalvesGoToTheEvenNeighbour) {
    auto st = std::make_unique<ConversionState>();
    setuppage(*st, "Courier", 12, 0, 8.5f, 11.0f);
    EXPECT_EQ(st->maxchars, 76);  // 76.5
    setuppage(*st, "Arial", 16, 0, 8.5f, 11.0f);
    EXPECT_EQ(st->maxchars, 76);  // 76.5
    setuppage(*st, "Courier", 16, 0, 14.0f, 11.0f);
    EXPECT_EQ(st->maxchars, 94);  // 94.5
    EXPECT_EQ(st->linesperpage, 38);  // 37.5
    setuppage(*st, "Courier", 8, 0, 8.5f, 14.0f);
    EXPECT_EQ(st->linesperpage, 98);  // 97.5

    EXPECT_EQ(roundHalfEven(76.5), 76);
    EXPECT_EQ(roundHalfEven(37.5), 38);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_THROW(roundHalfEven(3e9), std::overflow_error);
}

TEST(PageMetrics, FontFactorComparesNamesIgnoringCaseOnly) {
    auto st = std::make_unique<ConversionState>();
    const std::pair<const char*, int> cases[] = {
        {"COURIER", 76}, {"courier", 76}, {"ARIAL", 102}, {"Times-Roman", 112},
        {"", 112},       {" Courier", 112}, {"Arial ", 112}, {"Helvetica", 112},
    };
    for (const auto& [font, chars] : cases) {
        SCOPED_TRACE(font);
        setuppage(*st, font, 12, 0, 8.5f, 11.0f);
        EXPECT_EQ(st->maxchars, chars);
        EXPECT_EQ(st->basefont, font);
    }
}

TEST(PageMetrics, RotationChangesNoMetricAndEveryRunStartsClean) {
    auto st = std::make_unique<ConversionState>();
    st->objcount = 40;
    st->pagecount = 12;
    st->filepos = 9999;
    st->outbuffer.append("left over");
    st->linecount = 7;
    setuppage(*st, "Times-Roman", 10, 90, 8.5f, 11.0f);
    EXPECT_EQ(st->pagewidth, 612);
    EXPECT_EQ(st->pageheight, 792);
    EXPECT_EQ(st->pagerotation, 90);
    EXPECT_EQ(st->linesperpage, 60);
    EXPECT_EQ(st->maxchars, 135);
    EXPECT_EQ(st->objcount, 0);
    EXPECT_EQ(st->pagecount, 0);
    EXPECT_EQ(st->filepos, 0);
    EXPECT_TRUE(st->outbuffer.empty());
    EXPECT_EQ(st->linecount, 7);  // the text flow sets it
}

TEST(PageMetrics, ImpossibleValuesFailAndOddWidthsGiveHalves) {
    auto st = std::make_unique<ConversionState>();
    try {
        setuppage(*st, "Courier", 0, 0, 8.5f, 11.0f);
        FAIL() << "size 0 must fail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_THROW(setuppage(*st, "Courier", 10, 0, 8.5f, 1e9f), std::overflow_error);
    setuppage(*st, "Courier", 10, 0, 613.0f / 72.0f, 11.0f);
    EXPECT_EQ(formatDouble(st->footerx), "306.5");
}

}  // namespace
}  // namespace quorvel
