// quorvel-txt2pdf as a script sees it: outputs, messages and exit statuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "quorvel/version.h"
#include "support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::readFile;
using test::undated;
using test::run;

// Pastes the arguments after the built tool's path into one shell command, unquoted, so callers
// wrap paths in quoted() and can pass shell quoting such as 'T (1)' themselves; the pair is run's
// exit status and the text it captured.
std::pair<int, std::string> cli(const std::string& arguments) { return run(std::string(QUORVEL_CLI) + " " + arguments); }

// A message on standard error as the tool prints it: after its name.
std::string said(const std::string& message) { return "quorvel-txt2pdf: " + message; }

// Each input gets its own document beside it, named from the input: the last extension is replaced
// (report.v2.text becomes report.v2.pdf) and a name without one gets .pdf added (README becomes
// README.pdf).
TEST(Cli, ConvertsEachInputNextToItself) {
    test::TempDir dir;
    const std::string notes = dir.write("notes.txt", "notes\n");
    const std::string readme = dir.write("README", "readme\n");
    const std::string dotted = dir.write("report.v2.text", "report\n");
    auto [status, output] = cli(quoted(notes) + " " + quoted(readme) + " " + quoted(dotted));
    EXPECT_EQ(status, 0) << output;
    // One report line per input, in the order the inputs were given, each counting the pages
    // written.
    EXPECT_EQ(output, "Wrote '" + dir.path("notes.pdf") + "' (1 page).\nWrote '" + dir.path("README.pdf") +
                          "' (1 page).\nWrote '" + dir.path("report.v2.pdf") + "' (1 page).\n");
    // test::structureProblem answers with an empty string for a document it finds no fault in, so
    // each of the three outputs is checked on its own.
    for (const char* name : {"notes.pdf", "README.pdf", "report.v2.pdf"})
        EXPECT_EQ(test::structureProblem(readFile(dir.path(name))), "") << name;
}

// Every option must show up literally in the written document, which is only possible because
// nothing here is compressed.
TEST(Cli, OptionsReachTheDocument) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "text (with) \\ marks\n");
    const std::string output = dir.path("my out.pdf");
    auto [status, printed] =
        cli("-q --font courier --size 14 --rotation 90 --paper ledger --title 'T (1)' --author Ann --subject S "
            "--keywords 'k1 k2' --creator Me -o " + quoted(output) + " " + quoted(input));
    EXPECT_EQ(status, 0) << printed;
    EXPECT_EQ(printed, "");
    const std::string pdf = readFile(output);
    // Ledger is 14 by 11 inches, which at 72 points an inch gives 1008 by 792. Parentheses and
    // backslashes in PDF strings gain a backslash, and every line ends in a carriage return.
    for (const char* line : {"/BaseFont /Courier\r", "/F1 14 Tf\r", "/Rotate 90\r", "/MediaBox [ 0 0 1008 792 ]\r",
                             "/Title (T \\(1\\))\r", "/Author (Ann)\r", "/Subject (S)\r", "/Keywords (k1 k2)\r",
                             "/Creator (Me)\r", "T* (text \\(with\\) \\\\ marks) Tj\r"})
        EXPECT_NE(pdf.find(line), std::string::npos) << line;
}

// The only difference from the run above is --compress: the page stream is deflated, so the plain
// text-showing operator "T* (" must vanish while the document stays well formed.
TEST(Cli, CompressFlatesThePages) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "text (with) \\ marks\n");
    auto [status, printed] = cli("-q --compress -o " + quoted(dir.path("out.pdf")) + " " + quoted(input));
    EXPECT_EQ(status, 0) << printed;
    const std::string pdf = readFile(dir.path("out.pdf"));
    EXPECT_NE(pdf.find("/Filter /FlateDecode\r"), std::string::npos);
    EXPECT_EQ(pdf.find("T* ("), std::string::npos);
    EXPECT_EQ(test::structureProblem(pdf), "");
}

// A tab moves the text to the next multiple of the tab size. After "a" in column 0, the default of
// 8 needs 7 spaces to reach column 8, a size of 4 needs 3 spaces, and 0 leaves the tab character
// as it is.
TEST(Cli, TabSizeSetsTheStops) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "a\tb\n");
    const std::pair<const char*, const char*> cases[] = {
        {"", "T* (a       b) Tj\r"}, {"--tab-size 4", "T* (a   b) Tj\r"}, {"--tab-size 0", "T* (a\tb) Tj\r"}};
    for (const auto& [option, line] : cases) {
        SCOPED_TRACE(option);
        // Every case writes over the same out.pdf, so each check reads only the document its own
        // run just wrote.
        auto [status, printed] = cli(std::string("-q ") + option + " -o " + quoted(dir.path("out.pdf")) + " " + quoted(input));
        EXPECT_EQ(status, 0) << printed;
        EXPECT_NE(readFile(dir.path("out.pdf")).find(line), std::string::npos);
    }
}

// Paper names ignore case. Sizes without a unit are inches and are turned into points at 72 an
// inch, rounded to the nearest point. For example, 210x297mm gives 210/25.4*72 = 595.3 and
// 297/25.4*72 = 841.9, so 595 by 842; 100x50.8mm gives 283.46 and exactly 144, so 283 by 144;
// 200x200 is the largest, 14400 by 14400.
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
        // The box is matched with its spaces and closing carriage return, so a longer or shorter
        // number cannot pass by accident.
        EXPECT_NE(readFile(dir.path("out.pdf")).find(std::string("/MediaBox [ 0 0 ") + box + " ]\r"), std::string::npos);
    }
}

// With no option but -o, the document gets Times-Roman at size 10, rotation 0, Letter paper and
// the program's own creator name; "-" makes the tool read standard input.
TEST(Cli, DefaultsAndStandardInput) {
    test::TempDir dir;
    const std::string output = dir.path("piped.pdf");
    // run takes a whole shell command, which is why a pipeline can feed the tool here.
    auto [status, printed] = run("printf 'from a pipe\\n' | " + std::string(QUORVEL_CLI) + " -o " + quoted(output) + " -");
    EXPECT_EQ(status, 0) << printed;
    const std::string pdf = readFile(output);
    for (const char* line : {"/BaseFont /Times-Roman\r", "/F1 10 Tf\r", "/Rotate 0\r", "/MediaBox [ 0 0 612 792 ]\r",
                             "/Creator (Quorvel PDF Converter v2.0)\r", "T* (from a pipe) Tj\r"})
        EXPECT_NE(pdf.find(line), std::string::npos) << line;

    // Standard input with no bytes at all counts as a failed conversion (exit 1), not as a usage
    // error (exit 2).
    auto [emptyStatus, message] = run("printf '' | " + std::string(QUORVEL_CLI) + " -o " + quoted(output) + " -");
    EXPECT_EQ(emptyStatus, 1);
    EXPECT_EQ(message, said("Standard input is empty.\n"));
}

// A failing input does not stop the ones after it: the missing file is reported, good.pdf is still
// written, and the exit status stays 1 for the run as a whole.
TEST(Cli, FailedConversionsExitOneAndSayWhy) {
    test::TempDir dir;
    const std::string good = dir.write("good.txt", "fine\n");
    const std::string missing = dir.path("missing.txt");
    auto [status, output] = cli("-q " + quoted(missing) + " " + quoted(good));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, said("File '" + missing + "' does not exist.\n"));
    EXPECT_TRUE(fs::exists(dir.path("good.pdf")));

    // An input that already ends in .pdf would map to itself. The tool refuses, and the input's
    // bytes are checked to be untouched.
    const std::string pdfInput = dir.write("already.pdf", "not really a pdf\n");
    auto [sameStatus, sameOutput] = cli(quoted(pdfInput));
    EXPECT_EQ(sameStatus, 1);
    EXPECT_EQ(sameOutput, said("Output file '" + pdfInput + "' is the input file.\n"));
    EXPECT_EQ(readFile(pdfInput), "not really a pdf\n");

    // The folder "nowhere" does not exist. The message names the file, and the system's reason
    // follows on a line of its own.
    auto [writeStatus, writeOutput] = cli("-o " + quoted(dir.path("nowhere/out.pdf")) + " " + quoted(good));
    EXPECT_EQ(writeStatus, 1);
    EXPECT_EQ(writeOutput,
              said("File '" + dir.path("nowhere/out.pdf") + "' could not be written.\nNo such file or directory\n"));
}

TEST(Cli, NotesFollowTheReportUnlessQuiet) {
    test::TempDir dir;
    // The length 10 is passed because the bytes hold NULs that would end a plain C string early.
    // They open with the little-endian UTF-16 byte order mark, then carry an unpaired low
    // surrogate, so the tool falls back to reading them byte for byte.
    const std::string input = dir.write("in.txt", std::string("\xFF\xFEo\0k\0\x00\xDC\n\0", 10));
    const std::string pdf = dir.path("in.pdf");
    auto [status, output] = cli(quoted(input));
    EXPECT_EQ(status, 0);
    // The note comes after the report line and names the output document, not the input.
    EXPECT_EQ(output, "Wrote '" + pdf + "' (1 page).\n" +
                          said("'" + pdf + "': The text is not valid UTF-16 and was read byte for byte as Windows-1252.\n"));
    // -q silences the note as well as the report, while the conversion still succeeds.
    EXPECT_EQ(cli("-q " + quoted(input)), std::make_pair(0, std::string()));
}

TEST(Cli, AFallbackFontMustBeInstalled) {
    test::TempDir dir;
    // The input holds a single Cyrillic letter written as UTF-8 in the source, so the run would
    // need a fallback font if it got that far.
    const std::string input = dir.write("in.txt", "\u041C\n");
    // A family not installed, an empty one (a variable never set), text
    // that fontconfig reads as no pattern at all.
    const std::pair<std::string, std::string> cases[] = {
        {"'No Such Family'", "No installed font family is named \"No Such Family\"."},
        {"''", "--fallback-font needs a font family or a fontconfig pattern; it was given an empty one."},
        {"' '", "--fallback-font needs a font family or a fontconfig pattern; it was given an empty one."},
        {"':::=bad=:::'", "The fallback font ':::=bad=:::' is not a fontconfig pattern."},
    };
    for (const auto& [value, message] : cases) {
        SCOPED_TRACE(value);
        auto [status, output] = cli("--fallback-font " + value + " " + quoted(input));
        // A bad fallback font is a usage error, exit 2, checked before any document is opened, so
        // in.pdf must never appear.
        EXPECT_EQ(status, 2);
        EXPECT_EQ(output, said(message + "\nRun with --help for the options.\n"));
        EXPECT_FALSE(fs::exists(dir.path("in.pdf")));
    }
    // This pattern depends on DejaVu Sans being installed on the machine running the test. The
    // bold face's name in the document shows the ":bold" part was honoured.
    EXPECT_EQ(cli("-q --fallback-font 'DejaVu Sans:bold' " + quoted(input)), std::make_pair(0, std::string()));
    EXPECT_NE(readFile(dir.path("in.pdf")).find("DejaVuSans-Bold"), std::string::npos);
}

TEST(Cli, UsageErrorsExitTwo) {
    test::TempDir dir;
    const std::string a = quoted(dir.write("a.txt", "a\n"));
    const std::string b = quoted(dir.write("b.txt", "b\n"));
    const std::string ab = quoted(dir.write("ab.txt", "ab\n"));
    // Every case must exit 2, but only part of each message is pinned, since it is matched with
    // find. Where several values are wrong, the table fixes which message wins: --size 0 is
    // reported ahead of --help, an unknown option and a bad --paper, while a bad --font or
    // --rotation is reported ahead of --size or --tab-size. The paper limit is 200 inches (14400
    // points), so 5081x100mm, at about 200.04 inches, is refused.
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
        // Three characters a line, two of them the numbers' gutter: refused
        // before anything is written, not as the first line is cut.
        {"--font Courier --paper 0.3x11 -n " + ab,
         "quorvel-txt2pdf: --font Courier --size 10 --paper 0.3x11 is too narrow for line numbers (-n): they leave 1 "
         "character per line; from 2 are possible.\n"},
        {"--size 1 --paper 400x11 " + a, "has a side above 200 inches"},
        // A word that is no option is called one, also when it leaves no input.
        {"--bogus " + a, "quorvel-txt2pdf: unknown option '--bogus'.\n"},
        {"--bogus", "quorvel-txt2pdf: unknown option '--bogus'.\n"},
        {"-dash.txt", "quorvel-txt2pdf: unknown option '-dash.txt'; to name a file so, put -- before it.\n"},
        {"-q -x -y " + a, "quorvel-txt2pdf: unknown options '-x', '-y'.\n"},
        // The values are judged as each option is read, before anything else is looked at.
        {"--size abc " + a, "quorvel-txt2pdf: --size: Value abc is not a number\n"},
        {"--size 1.5 " + a, "quorvel-txt2pdf: --size: Value 1.5 is not a whole number\n"},
        {"--size 99999999999 " + a, "quorvel-txt2pdf: --size: Value 99999999999 not in range 1 to 32767\n"},
        {"--tab-size four " + a, "quorvel-txt2pdf: --tab-size: Value four is not a number\n"},
        {"--size 0 --help", "quorvel-txt2pdf: --size: Value 0 not in range 1 to 32767\n"},
        {"--size 0", "quorvel-txt2pdf: --size: Value 0 not in range 1 to 32767\n"},
        {"--bogus --size 0", "quorvel-txt2pdf: --size: Value 0 not in range 1 to 32767\n"},
        {"--size 0 --paper a6 " + a, "quorvel-txt2pdf: --size: Value 0 not in range 1 to 32767\n"},
        {"--size 0 --font x " + a, "quorvel-txt2pdf: --font: must be Courier, Times-Roman or Arial, not 'x'\n"},
        {"--tab-size 33 " + a, "quorvel-txt2pdf: --tab-size: Value 33 not in range 0 to 32\n"},
        {"--tab-size 33 --rotation 45 " + a, "quorvel-txt2pdf: --rotation: 45 not in {0,90,180,270,360}\n"},
        {"--rotation abc " + a, "quorvel-txt2pdf: --rotation: Value abc is not a number\n"},
        {"--rotation 1.5 " + a, "quorvel-txt2pdf: --rotation: Value 1.5 is not a whole number\n"},
        {"--paper 201x11 -o x.pdf " + a + " " + b, "--paper 201x11 has a side above 200 inches"},
        {"--font ARIAL --size 30000 --paper 200x200 " + a,
         "quorvel-txt2pdf: --font Arial --size 30000 --paper 200x200 leaves fewer than 1 line per page.\n"},
    };
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(arguments);
        auto [status, output] = cli(arguments);
        EXPECT_EQ(status, 2);
        // A match anywhere in the output is enough, so a case can pin a whole line or just an
        // option's name.
        EXPECT_NE(output.find(expected), std::string::npos) << output;
    }
    // Across all the cases above, no run got far enough to write a.pdf or ab.pdf.
    EXPECT_FALSE(fs::exists(dir.path("a.pdf")));
    EXPECT_FALSE(fs::exists(dir.path("ab.pdf")));
}

// Every output is worked out before any conversion starts. A clash therefore exits 2 and leaves
// the folder exactly as it was: no partial outputs, and the user's own notes.pdf is untouched.
TEST(Cli, InputsThatWouldShareOrOverwriteAnOutputAreRefusedBeforeAnyRun) {
    test::TempDir dir;
    const std::string data = dir.write("data.txt", "data\n");
    const std::string csv = dir.write("data.csv", "a,b\n");
    const std::string notes = dir.write("notes.txt", "notes\n");
    const std::string notesPdf = dir.write("notes.pdf", "%PDF-1.2 the user's own document\n");
    fs::create_directory(dir.path("sub"));
    const std::string hard = dir.path("sub/copy.txt");
    // sub/copy.pdf and notes.pdf are one file under two names, and so are sub/copy.txt and
    // notes.txt. Comparing paths alone would miss the clash in the last case.
    fs::create_hard_link(notesPdf, dir.path("sub/copy.pdf"));
    fs::create_hard_link(notes, hard);
    struct Case {
        std::string arguments;
        std::string message;
    };
    // data.txt and sub/../data.txt name the same file. The message shows the second output path as
    // it is spelled, sub/../data.pdf, not tidied.
    const Case cases[] = {
        {quoted(data) + " " + quoted(csv),
         "'" + data + "' and '" + csv + "' would both be written to '" + dir.path("data.pdf") + "'."},
        {quoted(data) + " " + quoted(dir.path("sub/../data.txt")),
         "'" + data + "' and '" + dir.path("sub/../data.txt") + "' would both be written to '" +
             dir.path("sub/../data.pdf") + "'."},
        {quoted(notes) + " " + quoted(notesPdf),
         "'" + notes + "' would be written to '" + dir.path("notes.pdf") + "', which is also an input."},
        // The output sub/copy.pdf is notes.pdf by another name: by identity, as for a single input.
        {quoted(hard) + " " + quoted(notesPdf),
         "'" + hard + "' would be written to '" + dir.path("sub/copy.pdf") + "', which is also an input."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto [status, output] = cli(c.arguments);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(output, "quorvel-txt2pdf: " + c.message + "\nRun with --help for the options.\n");
        // Only the top folder is listed, and its names must be the five made above, with nothing
        // added or removed.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"data.csv", "data.txt", "notes.pdf", "notes.txt", "sub"}));
        EXPECT_EQ(readFile(notesPdf), "%PDF-1.2 the user's own document\n");
    }
}

TEST(Cli, StandardOutputCarriesTheSameDocument) {
    test::TempDir dir;
    // UTF-8 met only past the first chunk: the stream's look-ahead decides as reading the file does.
    std::string text;
    // About 3000 ASCII lines push the first non-ASCII bytes well past the opening part of the
    // input, so the encoding must be settled by what comes later.
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " (of a long text)\n";
    text += "caf\xC3\xA9 \xE2\x82\xAC\n";
    const std::string input = dir.write("in.txt", text);
    const std::string tool = QUORVEL_CLI;
    auto [status, printed] = cli("-q -o " + quoted(dir.path("file.pdf")) + " " + quoted(input));
    ASSERT_EQ(status, 0) << printed;
    const std::string expected = undated(readFile(dir.path("file.pdf")));
    // In the written document é and € appear as the single Windows-1252 bytes E9 and 80, which
    // only happens if the late bytes were read as UTF-8.
    ASSERT_NE(expected.find("caf\xE9 \x80"), std::string::npos);
    // Three routes to standard output: a named input, a pipe into "-", and a redirect with "-"
    // given before -o. Each must give the same document as the file written above.
    for (const std::string& command : {tool + " -o - " + quoted(input), "cat " + quoted(input) + " | " + tool + " -o - -",
                                       tool + " - -o - < " + quoted(input)}) {
        SCOPED_TRACE(command);
        // The braces group the command, so the redirect belongs to the tool and run sees the
        // group's status and messages.
        auto [piped, message] = run("{ " + command + " > " + quoted(dir.path("piped.pdf")) + "; }");
        EXPECT_EQ(piped, 0);
        EXPECT_EQ(message, "");
        // Both sides go through undated, so whatever it takes out does not count against the
        // comparison.
        EXPECT_EQ(undated(readFile(dir.path("piped.pdf"))), expected);
    }
    // A run that fails says so; what went out cannot be taken back. Endless
    // input runs until the disk is full, here a file size limit of 4 MiB.
    auto [failed, message] = run("{ trap '' XFSZ; ulimit -f 4096; yes | " + tool + " - -o - > " +
                                 quoted(dir.path("piped.pdf")) + "; }");
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(message, said("File '-' could not be written.\nFile too large\n") +
                           said("The document on standard output is incomplete.\n"));
}

// Standard input cannot be counted before it is laid out: its numbers get a
// gutter of six digits, and come back as a file's do.
TEST(Cli, LinesOfStandardInputAreNumberedToo) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "first\n\tsecond\nthird\n");
    const std::string tool = QUORVEL_CLI;
    // The same text is numbered twice, once from a named file and once through standard input, and
    // both documents must read back alike.
    for (const std::string& command : {tool + " -n -o " + quoted(dir.path("file.pdf")) + " " + quoted(input),
                                       tool + " -n -o " + quoted(dir.path("piped.pdf")) + " - < " + quoted(input)}) {
        auto [status, message] = run(command);
        EXPECT_EQ(status, 0) << command << "\n" << message;
    }
    for (const char* name : {"file.pdf", "piped.pdf"}) {
        SCOPED_TRACE(name);
        const std::string pdf = quoted(dir.path(name));
        // pdftotext's raw reading order is pinned exactly and must be the same for both documents;
        // the tab before "second" does not show in it.
        EXPECT_EQ(run("pdftotext -q -raw " + pdf + " -").second, "first\nsecond\nthird\n1\n\f");
        // mutool puts each number on the same line as its text, which shows the numbers sit beside
        // their lines.
        const std::string mupdf = run("mutool draw -q -F txt -o - " + pdf).second;
        EXPECT_NE(mupdf.find("1 first"), std::string::npos) << mupdf;
        EXPECT_NE(mupdf.find("3 third"), std::string::npos) << mupdf;
    }
}

// Each broken standard stream exits 1 with a message of its own. Redirecting from a folder makes
// reading fail with "Is a directory", and /dev/full makes every write fail with "No space left on
// device".
TEST(Cli, StandardStreamsThatFailSayHow) {
    test::TempDir dir;
    const std::string input = quoted(dir.write("in.txt", "text\n"));
    const std::string empty = quoted(dir.write("empty.txt", ""));
    const std::string folder = quoted(dir.path("."));
    const std::string tool = QUORVEL_CLI;
    const std::pair<std::string, std::string> cases[] = {
        {tool + " - -o " + quoted(dir.path("out.pdf")) + " < " + folder, "Standard input could not be read.\nIs a directory\n"},
        // Nothing of the document went out before the failure.
        {tool + " - -o - < " + folder + " > /dev/null", "Standard input could not be read.\nIs a directory\n"},
        {tool + " - -o - < " + empty + " > /dev/null", "Standard input is empty.\n"},
        {tool + " -o - " + input + " > /dev/full", "File '-' could not be written.\nNo space left on device\n"},
    };
    for (const auto& [command, expected] : cases) {
        SCOPED_TRACE(command);
        auto [status, message] = run("{ " + command + "; }");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(message, said(expected));
    }
    // The first case named a real output file, and because reading failed first it was never
    // created.
    EXPECT_FALSE(fs::exists(dir.path("out.pdf")));
}

TEST(Cli, EndlessStandardInputStopsWhenTheDiskIsFull) {
    test::TempDir dir;
    const std::string output = dir.path("endless.pdf");
    // One plain line and one with a two-byte UTF-8 letter, so both kinds of input hit the same
    // size limit.
    for (const char* line : {"y", "caf\xC3\xA9"}) {
        SCOPED_TRACE(line);
        const auto start = std::chrono::steady_clock::now();
        // A file size limit of 4 MiB stands for a full disk.
        auto [status, printed] = run("{ trap '' XFSZ; ulimit -f 4096; yes " + quoted(line) + " | " +
                                     std::string(QUORVEL_CLI) + " - -o " + quoted(output) + "; }");
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(status, 1);
        // A named output file gets only the write failure; the "incomplete" note is kept for
        // standard output.
        EXPECT_EQ(printed, said("File '" + output + "' could not be written.\nFile too large\n"));
        // Stopping must come from the failed write, not from a long run; the bound only guards
        // against a run that keeps reading after writes fail.
        EXPECT_LT(seconds, 10.0);  // about 0.1 s; generous for a loaded machine
        // The half-written endless.pdf must be gone afterwards, leaving the folder empty.
        EXPECT_EQ(dir.names(), std::vector<std::string>{});
    }
}

TEST(Cli, HelpAndVersion) {
    auto [helpStatus, help] = cli("--help");
    EXPECT_EQ(helpStatus, 0);
    // Each option named here has to appear somewhere in the help text; their order and wording are
    // not checked.
    for (const char* option : {"--output", "--font", "--size", "--rotation", "--tab-size", "--paper", "--title", "--author",
                               "--subject", "--keywords", "--creator", "--quiet", "--version",
                               "--line-numbers", "--header", "--header-text", "--compress"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    auto [versionStatus, version] = cli("--version");
    EXPECT_EQ(versionStatus, 0);
    // The version line is the tool's name, the product's name and the build's version string, and
    // nothing else.
    EXPECT_EQ(version, "quorvel-txt2pdf (Quorvel PDF Converter) " QUORVEL_VERSION "\n");
}

// Both programs answer --help and --version on standard output, nothing on
// standard error, and exit 0; the window's program opens no window for them
// (without a display it would otherwise say it has none and exit 1).
TEST(Cli, HelpAndVersionAnswerOnStandardOutput) {
    struct Case {
        std::string program, arguments, begins;
    };
    // Each case holds the program, its arguments, and the opening that its standard output must
    // begin with.
    std::vector<Case> cases = {
        {QUORVEL_CLI, "--help", "Usage: quorvel-txt2pdf [OPTIONS] INPUT...\nConverts plain text files"},
        {QUORVEL_CLI, "-h", "Usage: quorvel-txt2pdf [OPTIONS] INPUT...\n"},
        {QUORVEL_CLI, "--version", "quorvel-txt2pdf (Quorvel PDF Converter) " QUORVEL_VERSION "\n"},
    };
#ifdef QUORVEL_WINDOW_PROGRAM
    // The window program is checked only when the build defines QUORVEL_WINDOW_PROGRAM.
    cases.push_back({QUORVEL_WINDOW_PROGRAM, "--help", "Usage: quorvel-pdf [FILE]\n"});
    cases.push_back({QUORVEL_WINDOW_PROGRAM, "--version", "quorvel-pdf (Quorvel PDF Converter) " QUORVEL_VERSION "\n"});
#endif
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.arguments);
        // The run happens in an empty temporary folder, with both display variables removed and Qt
        // set to its offscreen platform, so no window can open.
        const std::string command = "cd " + quoted(dir.path(".")) + " && env -u DISPLAY -u WAYLAND_DISPLAY "
                                    "QT_QPA_PLATFORM=offscreen " + quoted(c.program) + " " + c.arguments;
        // Standard error is thrown away here, so only standard output is captured, and it must
        // start with the expected text.
        auto [status, printed] = run("{ " + command + " 2>/dev/null; }");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(printed.substr(0, c.begins.size()), c.begins);
        // Now standard output is thrown away instead, so anything captured came from standard
        // error, and there must be nothing.
        auto [again, complained] = run("{ " + command + " >/dev/null; }");
        EXPECT_EQ(complained, "");
        // Answering --help or --version must not leave any file in the working folder.
        EXPECT_EQ(dir.names(), std::vector<std::string>{});
    }
}

// Every message on standard error starts with the tool's name, the message
// after it as it was (notes on a finished document are in the world-text
// tests); a message's further lines, the system's reason or the pointer to
// --help, follow it as they are.
TEST(Cli, MessagesStartWithTheToolsName) {
    test::TempDir dir;
    const std::string input = quoted(dir.write("in.txt", "text\n"));
    // Each case comes from a different stage: a bad value, an unknown option, and a write failure
    // whose second line is the system's reason.
    const std::pair<std::string, std::string> cases[] = {
        {"--size abc " + input, "--size: Value abc is not a number\nRun with --help for the options.\n"},
        {"--no-such-option " + input, "unknown option '--no-such-option'.\nRun with --help for the options.\n"},
        {"-o " + quoted(dir.path("none/out.pdf")) + " " + input,
         "File '" + dir.path("none/out.pdf") + "' could not be written.\nNo such file or directory\n"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        // Standard output is discarded so that only the messages are compared, and just their
        // opening, as long as the expected text.
        auto [status, complained] = run("{ " + std::string(QUORVEL_CLI) + " " + arguments + " >/dev/null; }");
        EXPECT_EQ(complained.substr(0, said(message).size()), said(message));
    }
}

}  // namespace
}  // namespace quorvel
