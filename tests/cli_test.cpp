// quorvel-txt2pdf as a script sees it: outputs, messages and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "quorvel/version.h"
#include "support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::readfile;
using test::run;

std::pair<int, std::string> cli(const std::string& arguments) { return run(std::string(QUORVEL_CLI) + " " + arguments); }

TEST(Cli, ConvertsEachInputNextToItself) {
    test::TempDir dir;
    const std::string notes = dir.write("notes.txt", "notes\n");
    const std::string readme = dir.write("README", "readme\n");
    const std::string dotted = dir.write("report.v2.text", "report\n");
    auto [status, output] = cli(quoted(notes) + " " + quoted(readme) + " " + quoted(dotted));
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "Wrote '" + dir.path("notes.pdf") + "' (1 page).\nWrote '" + dir.path("README.pdf") +
                          "' (1 page).\nWrote '" + dir.path("report.v2.pdf") + "' (1 page).\n");
    for (const char* name : {"notes.pdf", "README.pdf", "report.v2.pdf"})
        EXPECT_EQ(test::structureproblem(readfile(dir.path(name))), "") << name;
}

TEST(Cli, OptionsReachTheDocument) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "text (with) \\ marks\n");
    const std::string output = dir.path("my out.pdf");
    auto [status, printed] =
        cli("-q --font courier --size 14 --rotation 90 --paper ledger --title 'T (1)' --author Ann --subject S "
            "--keywords 'k1 k2' --creator Me -o " + quoted(output) + " " + quoted(input));
    EXPECT_EQ(status, 0) << printed;
    EXPECT_EQ(printed, "");
    const std::string pdf = readfile(output);
    for (const char* line : {"/BaseFont /Courier\r", "/F1 14 Tf\r", "/Rotate 90\r", "/MediaBox [ 0 0 1008 792 ]\r",
                             "/Title (T \\(1\\))\r", "/Author (Ann)\r", "/Subject (S)\r", "/Keywords (k1 k2)\r",
                             "/Creator (Me)\r", "T* (text \\(with\\) \\\\ marks\r\n) Tj\r"})
        EXPECT_NE(pdf.find(line), std::string::npos) << line;
}

TEST(Cli, DefaultsAndStandardInput) {
    test::TempDir dir;
    const std::string output = dir.path("piped.pdf");
    auto [status, printed] = run("printf 'from a pipe\\n' | " + std::string(QUORVEL_CLI) + " -o " + quoted(output) + " -");
    EXPECT_EQ(status, 0) << printed;
    const std::string pdf = readfile(output);
    for (const char* line : {"/BaseFont /Times-Roman\r", "/F1 10 Tf\r", "/Rotate 0\r", "/MediaBox [ 0 0 612 792 ]\r",
                             "/Creator (Quorvel PDF Converter v2.0)\r", "T* (from a pipe\r\n) Tj\r"})
        EXPECT_NE(pdf.find(line), std::string::npos) << line;

    auto [emptystatus, message] = run("printf '' | " + std::string(QUORVEL_CLI) + " -o " + quoted(output) + " -");
    EXPECT_EQ(emptystatus, 1);
    EXPECT_EQ(message, "Standard input is empty.\n");
}

TEST(Cli, FailedConversionsExitOneAndSayWhy) {
    test::TempDir dir;
    const std::string good = dir.write("good.txt", "fine\n");
    const std::string missing = dir.path("missing.txt");
    auto [status, output] = cli("-q " + quoted(missing) + " " + quoted(good));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "File '" + missing + "' does not exist.\n");
    EXPECT_TRUE(fs::exists(dir.path("good.pdf")));

    const std::string pdfinput = dir.write("already.pdf", "not really a pdf\n");
    auto [samestatus, sameoutput] = cli(quoted(pdfinput));
    EXPECT_EQ(samestatus, 1);
    EXPECT_EQ(sameoutput, "Output file '" + pdfinput + "' is the input file.\n");
    EXPECT_EQ(readfile(pdfinput), "not really a pdf\n");

    auto [writestatus, writeoutput] = cli("-o " + quoted(dir.path("nowhere/out.pdf")) + " " + quoted(good));
    EXPECT_EQ(writestatus, 1);
    EXPECT_EQ(writeoutput, "File '" + dir.path("nowhere/out.pdf") + "' could not be written.\nNo such file or directory\n");
}

TEST(Cli, UsageErrorsExitTwo) {
    test::TempDir dir;
    const std::string a = quoted(dir.write("a.txt", "a\n"));
    const std::string b = quoted(dir.write("b.txt", "b\n"));
    const std::pair<std::string, std::string> cases[] = {
        {"", "INPUT is required"},
        {"-o x.pdf " + a + " " + b, "--output takes one input only."},
        {"-", "reading standard input (-) needs --output."},
        {"--font Helvetica " + a, "--font"},
        {"--rotation 45 " + a, "--rotation"},
        {"--size 0 " + a, "--size"},
        {"--size 40000 " + a, "--size"},
        {"--paper a4 " + a, "--paper must be letter, legal, ledger or WIDTHxHEIGHT in inches, not 'a4'."},
        {"--paper 8.5x-11 " + a, "--paper must be"},
        {"--size 200 --paper 8.5x2 " + a, "leaves fewer than 1 line per page."},
        {"--font Courier --size 12 --paper 0.1x11 " + a, "gives 1 characters per line; from 2 to 32767 are possible."},
        {"--size 1 --paper 400x11 " + a, "characters per line; from 2 to 32767 are possible."},
        {"--bogus " + a, "--bogus"},
    };
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(arguments);
        auto [status, output] = cli(arguments);
        EXPECT_EQ(status, 2);
        EXPECT_NE(output.find(expected), std::string::npos) << output;
    }
    EXPECT_FALSE(fs::exists(dir.path("a.pdf")));
}

TEST(Cli, HelpAndVersion) {
    auto [helpstatus, help] = cli("--help");
    EXPECT_EQ(helpstatus, 0);
    for (const char* option : {"--output", "--font", "--size", "--rotation", "--paper", "--title", "--author",
                               "--subject", "--keywords", "--creator", "--quiet", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    auto [versionstatus, version] = cli("--version");
    EXPECT_EQ(versionstatus, 0);
    EXPECT_EQ(version, "quorvel-txt2pdf (Quorvel PDF Converter) " QUORVEL_VERSION "\n");
}

}  // namespace
}  // namespace quorvel
