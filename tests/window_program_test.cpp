// quorvel-pdf started from a terminal without a display.
#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::quoted;

// No display and, unless `platform` names one, no platform choice: what a
// script or a remote shell gives.
std::pair<int, std::string> windowProgram(const std::string& folder, const std::string& arguments,
                                          const std::string& platform = "-u QT_QPA_PLATFORM") {
    // The shell first enters the folder, so the argument names a file relative to it, and env -u
    // drops both display variables. The default platform text is itself another env -u option, so
    // the platform variable is unset too. A case that passes an assignment such as
    // QT_QPA_PLATFORM=xcb instead has env set that variable for the program alone.
    return test::run("cd " + quoted(folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + platform + " " +
                     quoted(QUORVEL_WINDOW_PROGRAM) + " " + arguments);
}

TEST(WindowProgram, ConvertsTheNamedFileWithoutADisplay) {
    test::TempDir dir;
    dir.write("notes.txt", "Hello\r\n");
    // The argument is quoted twice: the shell's single quotes keep the double quotes, so the
    // program receives "NOTES.TXT" with its quotes and in upper case. It must still find
    // notes.txt, write notes.pdf beside it, print nothing and exit with 0.
    auto [status, output] = windowProgram(dir.path("."), "'\"NOTES.TXT\"'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_EQ(test::structureProblem(test::readFile(dir.path("notes.pdf"))), "");
}

TEST(WindowProgram, APlatformThatCannotStartStillConvertsAndOtherwiseSaysWhy) {
    test::TempDir dir;
    fs::create_directory(dir.path("Documents"));
    dir.write("Documents/Report.TXT", "Quarterly\r\n");
    const std::string noDisplay =
        "quorvel-pdf: no display to show the window on; name a non-empty text file to convert it.\n";
    // Each platform setting is tried twice. With a file, the conversion must go through silently
    // with status 0. With no argument, the program must fail with status 1 and print the text
    // paired with that setting.
    const struct {
        const char* platform;
        std::string windowOnly;  // what a start without a file prints
    } cases[] = {
        {"QT_QPA_PLATFORM=", noDisplay},  // set but empty counts as unset
        {"QT_QPA_PLATFORM=offscreen", noDisplay},
        {"QT_QPA_PLATFORM=xcb",
         "quorvel-pdf: the window cannot be shown: platform 'xcb' (QT_QPA_PLATFORM) could not be started; name a "
         "non-empty text file to convert it.\n"},
        {"QT_QPA_PLATFORM=eglfs",  // this one aborts the program that starts it
         "quorvel-pdf: the window cannot be shown: platform 'eglfs' (QT_QPA_PLATFORM) could not be started; name a "
         "non-empty text file to convert it.\n"},
        {"QT_QPA_PLATFORM=nosuchplatform",
         "quorvel-pdf: the window cannot be shown: platform 'nosuchplatform' (QT_QPA_PLATFORM) could not be started; "
         "name a non-empty text file to convert it.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        // The previous case's PDF is removed first, so that each case must produce the file
        // itself.
        fs::remove(dir.path("Documents/Report.pdf"));
        auto [status, output] = windowProgram(dir.path("."), "Documents/Report.TXT", c.platform);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "");
        EXPECT_EQ(test::pageTexts(test::readFile(dir.path("Documents/Report.pdf"))), (test::Pages{{"Quarterly"}}));

        // The same folder and setting, but with no file named, so only the window could be shown.
        std::tie(status, output) = windowProgram(dir.path("."), "", c.platform);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output, c.windowOnly);
    }
    // No core file may appear in the folder, not even after the setting that aborts the program
    // that starts it.
    EXPECT_FALSE(fs::exists(dir.path("core")));
}

TEST(WindowProgram, WithoutADisplayOrAFileItSaysSoAndFails) {
    test::TempDir dir;
    dir.write("empty.txt", "");
    dir.write("same.pdf", "text\n");
    // An empty file counts as no file named. A PDF named as the input would also be its output, so
    // it is refused.
    const struct {
        const char* arguments;
        const char* output;
    } cases[] = {
        {"", "quorvel-pdf: no display to show the window on; name a non-empty text file to convert it.\n"},
        {"empty.txt", "quorvel-pdf: no display to show the window on; name a non-empty text file to convert it.\n"},
        {"same.pdf", "Output file 'same.pdf' is the input file.\n"},
    };
    for (const auto& c : cases) {
        auto [status, output] = windowProgram(dir.path("."), c.arguments);
        EXPECT_EQ(status, 1) << c.arguments;
        EXPECT_EQ(output, c.output) << c.arguments;
    }
    // The refused PDF must still hold its old bytes.
    EXPECT_EQ(test::readFile(dir.path("same.pdf")), "text\n");
}

}  // namespace
}  // namespace quorvel
