// quorvel-txt2pdf as a script sees it: outputs, messages and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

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
                             "/Creator (Me)\r", "T* (text \\(with\\) \\\\ marks) Tj\r"})
        EXPECT_NE(pdf.find(line), std::string::npos) << line;
}

TEST(Cli, TabSizeSetsTheStops) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "a\tb\n");
    const std::pair<const char*, const char*> cases[] = {
        {"", "T* (a       b) Tj\r"}, {"--tab-size 4", "T* (a   b) Tj\r"}, {"--tab-size 0", "T* (a\tb) Tj\r"}};
    for (const auto& [option, line] : cases) {
        SCOPED_TRACE(option);
        auto [status, printed] = cli(std::string("-q ") + option + " -o " + quoted(dir.path("out.pdf")) + " " + quoted(input));
        EXPECT_EQ(status, 0) << printed;
        EXPECT_NE(readfile(dir.path("out.pdf")).find(line), std::string::npos);
    }
}

TEST(Cli, PaperNamesAndUnits) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "paper\n");
    const std::pair<const char*, const char*> cases[] = {
        {"letter", "612 792"},      {"LEGAL", "612 1008"},      {"Ledger", "1008 792"},
        {"tabloid", "792 1224"},    {"executive", "522 756"},   {"a3", "842 1191"},
        {"A4", "595 842"},          {"a5", "420 595"},          {"b5", "499 709"},
        {"8.5x11", "612 792"},      {"8.5x11in", "612 792"},    {"210x297mm", "595 842"},
        {"21X29.7CM", "595 842"},   {"200x200", "14400 14400"}, {"100x50.8mm", "283 144"},
    };
    for (const auto& [paper, box] : cases) {
        SCOPED_TRACE(paper);
        auto [status, printed] =
            cli(std::string("-q --paper ") + paper + " -o " + quoted(dir.path("out.pdf")) + " " + quoted(input));
        EXPECT_EQ(status, 0) << printed;
        EXPECT_NE(readfile(dir.path("out.pdf")).find(std::string("/MediaBox [ 0 0 ") + box + " ]\r"), std::string::npos);
    }
}

TEST(Cli, DefaultsAndStandardInput) {
    test::TempDir dir;
    const std::string output = dir.path("piped.pdf");
    auto [status, printed] = run("printf 'from a pipe\\n' | " + std::string(QUORVEL_CLI) + " -o " + quoted(output) + " -");
    EXPECT_EQ(status, 0) << printed;
    const std::string pdf = readfile(output);
    for (const char* line : {"/BaseFont /Times-Roman\r", "/F1 10 Tf\r", "/Rotate 0\r", "/MediaBox [ 0 0 612 792 ]\r",
                             "/Creator (Quorvel PDF Converter v2.0)\r", "T* (from a pipe) Tj\r"})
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
        {"--tab-size 33 " + a, "--tab-size"},
        {"--tab-size -1 " + a, "--tab-size"},
        {"--size 40000 " + a, "--size"},
        {"--paper a6 " + a, "--paper must be letter, legal, ledger, tabloid, executive, a3, a4, a5, b5 or "
                            "WIDTHxHEIGHT in inches or with a unit in, mm or cm, not 'a6'."},
        {"--paper 210x297pt " + a, "--paper must be"},
        {"--paper 8.5x1e7 " + a, "--paper 8.5x1e7 has a side above 200 inches (14400 points)"},
        {"--paper 201x11 " + a, "has a side above 200 inches"},
        {"--paper 5081x100mm " + a, "has a side above 200 inches"},
        {"--paper 8.5x-11 " + a, "--paper must be"},
        {"--size 200 --paper 8.5x2 " + a, "leaves fewer than 1 line per page."},
        {"--font Courier --size 12 --paper 0.1x11 " + a, "gives 1 characters per line; from 2 to 32767 are possible."},
        {"--size 1 --paper 400x11 " + a, "has a side above 200 inches"},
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
    for (const char* option : {"--output", "--font", "--size", "--rotation", "--tab-size", "--paper", "--title", "--author",
                               "--subject", "--keywords", "--creator", "--quiet", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    auto [versionstatus, version] = cli("--version");
    EXPECT_EQ(versionstatus, 0);
    EXPECT_EQ(version, "quorvel-txt2pdf (Quorvel PDF Converter) 2.0\n");
}

}  // namespace
}  // namespace quorvel
