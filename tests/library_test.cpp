// The library interface as an embedding program meets it.
#include <gtest/gtest.h>

#include <quorvel/converter.h>

#include <sstream>

#include "support.h"

namespace quorvel {
namespace {

using test::readFile;
using test::undated;

TEST(Library, ConvertsFilesAndStreamsToTheSameDocument) {
    test::TempDir dir;
    const std::string input = dir.write("notes.txt", "First (line)\nC:\\path\n\fSecond page\n");
    ConversionOptions options;
    options.font = "courier";  // any letter case, as the programs take it
    options.size = 12;
    options.information.title = "Notes";

    const ConversionResult file = convertFile(input, dir.path("notes.pdf"), options);
    ASSERT_TRUE(file.completed) << file.message;
    EXPECT_EQ(file.pages, 2);
    EXPECT_EQ(file.message, "");
    const std::string pdf = readFile(dir.path("notes.pdf"));
    EXPECT_EQ(test::structureProblem(pdf), "");
    EXPECT_NE(pdf.find("/BaseFont /Courier\r"), std::string::npos);
    EXPECT_NE(pdf.find("/Title (Notes)\r"), std::string::npos);

    std::istringstream in(readFile(input));
    std::ostringstream out;
    const ConversionResult stream = convertStream(in, out, options);
    ASSERT_TRUE(stream.completed) << stream.message;
    EXPECT_EQ(stream.pages, 2);
    EXPECT_EQ(undated(out.str()), undated(pdf));
}

TEST(Library, FailuresCarryTheProgramsMessagesAndLeaveNoDocument) {
    test::TempDir dir;
    const std::string missing = dir.path("missing.txt");
    ConversionResult result = convertFile(missing, dir.path("out.pdf"));
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.message, "File '" + missing + "' does not exist.");

    const std::string input = dir.write("in.txt", "text\n");
    result = convertFile(input, input);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.message, "Output file '" + input + "' is the input file.");
    EXPECT_EQ(readFile(input), "text\n");

    std::istringstream empty;
    std::ostringstream out;
    result = convertStream(empty, out);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.message, "The input is empty.");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
}

TEST(Library, OptionsAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        ConversionOptions options;
        std::string problem;
    };
    auto with = [](auto change) {
        ConversionOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {{}, ""},
        {with([](auto& o) { o.font = "Helvetica"; }), "The font must be Courier, Times-Roman or Arial, not 'Helvetica'."},
        {with([](auto& o) { o.size = 0; }), "The size must be from 1 to 32767 points."},
        {with([](auto& o) { o.rotation = 45; }), "The rotation must be 0, 90, 180, 270 or 360 degrees."},
        {with([](auto& o) { o.tabSize = 33; }), "The tab size must be from 0 to 32 columns."},
        {with([](auto& o) { o.paperHeight = 201; }), "A paper side must be above 0 and at most 200 inches."},
        {with([](auto& o) { o.size = 2000; }), "The page holds fewer than 1 line."},
        {with([](auto& o) { o.paperWidth = 0.05; }), "The line budget, 1 characters, is outside 2 to 32767."},
    };
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "text\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        EXPECT_EQ(checkOptions(c.options), c.problem);
        const ConversionResult result = convertFile(input, dir.path("out.pdf"), c.options);
        EXPECT_EQ(result.completed, c.problem.empty());
        if (!c.problem.empty()) {
            EXPECT_EQ(result.message, c.problem);
        }
    }
    const PageBudget budget = pageBudget({});
    EXPECT_EQ(budget.linesPerPage, 60);
    EXPECT_TRUE(budget.usable());
}

}  // namespace
}  // namespace quorvel
