// quorvel-pdf started from a terminal without a display.
#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::quoted;

// No display and no platform choice: what a script or a remote shell gives.
std::pair<int, std::string> windowprogram(const std::string& folder, const std::string& arguments) {
    return test::run("cd " + quoted(folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                     quoted(QUORVEL_WINDOW_PROGRAM) + " " + arguments);
}

TEST(WindowProgram, ConvertsTheNamedFileWithoutADisplay) {
    test::TempDir dir;
    dir.write("notes.txt", "Hello\r\n");
    auto [status, output] = windowprogram(dir.path("."), "'\"NOTES.TXT\"'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_EQ(test::structureproblem(test::readfile(dir.path("notes.pdf"))), "");
}

TEST(WindowProgram, WithoutADisplayOrAFileItSaysSoAndFails) {
    test::TempDir dir;
    dir.write("empty.txt", "");
    dir.write("same.pdf", "text\n");
    const struct {
        const char* arguments;
        const char* output;
    } cases[] = {
        {"", "quorvel-pdf: no display to show the window on; name a non-empty text file to convert it.\n"},
        {"empty.txt", "quorvel-pdf: no display to show the window on; name a non-empty text file to convert it.\n"},
        {"same.pdf", "Output file 'same.pdf' is the input file.\n"},
    };
    for (const auto& c : cases) {
        auto [status, output] = windowprogram(dir.path("."), c.arguments);
        EXPECT_EQ(status, 1) << c.arguments;
        EXPECT_EQ(output, c.output) << c.arguments;
    }
    EXPECT_EQ(test::readfile(dir.path("same.pdf")), "text\n");
}

}  // namespace
}  // namespace quorvel
