// The library interface as an embedding program meets it.
#include <gtest/gtest.h>

#include <quorvel/converter.h>
#include <quorvel/fonts.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support.h"

namespace quorvel {
namespace {

using test::readFile;
using test::undated;

// Text handed over a few bytes at a time, as a slow pipe gives it; it breaks
// down once `failAfter` bytes were read, when that is set.
class PipedText final : public InputSource {
public:
    // A step of 7 by default makes a conversion meet many short reads.
    explicit PipedText(std::string text, std::size_t step = 7, std::optional<std::size_t> failAfter = std::nullopt)
        : text_(std::move(text)), step_(step), failAfter_(failAfter) {}
    std::size_t read(char* buffer, std::size_t size) override {
        // Once done_ has reached failAfter, every further read throws. A failAfter of 0 fails the
        // very first read.
        if (failAfter_ && done_ >= *failAfter_) throw std::runtime_error("The pipe broke.\nConnection reset");
        // Each read yields the least of the room given, the step and what is left, so it returns 0
        // once the text is used up.
        std::size_t got = std::min({size, step_, text_.size() - done_});
        // A read with a fail point stops short at it, so the next read is the one that throws.
        // With step 7 and failAfter 4, the first read yields 4 bytes and the second throws.
        if (failAfter_) got = std::min(got, *failAfter_ - done_);
        std::copy_n(text_.data() + done_, got, buffer);
        done_ += got;
        return got;
    }

private:
    std::string text_;
    std::size_t step_;
    std::optional<std::size_t> failAfter_;
    // Bytes handed out so far; read compares this with failAfter_.
    std::size_t done_ = 0;
};

// Keeps what it is given, chunk by chunk; fails the write numbered `failWrite`
// (from 1), or the finish, with `reason` when told to.
class KeptDocument final : public OutputSink {
public:
    void write(std::string_view data) override {
        // The count grows before the check, so failWrite 1 fails the very first chunk before any
        // text is kept. The default 0 never matches.
        if (++writes == failWrite) throw std::runtime_error(reason);
        text.append(data);
    }
    void finish() override {
        // A failing finish is counted too, so a test can see that the sink was asked to finish
        // exactly once.
        ++finishes;
        if (failFinish) throw std::runtime_error(reason);
    }
    // The library uses this name in its messages and failurePath, as in "File 'kept' could not be
    // written."
    std::string name() const override { return "kept"; }

    std::string text;
    int writes = 0;
    int finishes = 0;
    // 0 means that no write fails.
    int failWrite = 0;
    bool failFinish = false;
    // The test that checks wording expects this reason on its own line after the library's
    // message, and nothing when it is empty.
    std::string reason = "Disk full";
};

TEST(Library, ConvertsFilesAndStreamsToTheSameDocument) {
    test::TempDir dir;
    // The form feed before "Second page" starts a second page, so both runs report 2 pages.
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
    // The document names the canonical spelling, not the lower-case one that was given.
    EXPECT_NE(pdf.find("/BaseFont /Courier\r"), std::string::npos);
    EXPECT_NE(pdf.find("/Title (Notes)\r"), std::string::npos);

    // The stream run reads the very same bytes from memory, with the same options.
    std::istringstream in(readFile(input));
    std::ostringstream out;
    const ConversionResult stream = convertStream(in, out, options);
    ASSERT_TRUE(stream.completed) << stream.message;
    EXPECT_EQ(stream.pages, 2);
    // The file and stream documents must agree once both are passed through undated.
    EXPECT_EQ(undated(out.str()), undated(pdf));
}

TEST(Library, FailuresCarryTheProgramsMessagesAndLeaveNoDocument) {
    test::TempDir dir;
    const std::string missing = dir.path("missing.txt");
    ConversionResult result = convertFile(missing, dir.path("out.pdf"));
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.message, "File '" + missing + "' does not exist.");

    const std::string input = dir.write("in.txt", "text\n");
    // An output path equal to the input is refused. The next check shows that the input keeps its
    // bytes.
    result = convertFile(input, input);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.message, "Output file '" + input + "' is the input file.");
    EXPECT_EQ(readFile(input), "text\n");

    std::istringstream empty;
    std::ostringstream out;
    // An empty stream fails with default options, before anything reaches the output.
    result = convertStream(empty, out);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.message, "The input is empty.");
    // Only the input is left in the folder, so none of the three failures left an output file
    // behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
}

// A source whose first read fails as it is told to.
class FailingSource final : public InputSource {
public:
    // fail_ runs on every read; if it returns without throwing, the source reports 0 bytes.
    explicit FailingSource(std::function<void()> fail) : fail_(std::move(fail)) {}
    std::size_t read(char*, std::size_t) override {
        fail_();
        return 0;
    }

private:
    std::function<void()> fail_;
};

TEST(Library, AFailureCarriesItsCodeAndFile) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "text\n");
    const std::string missing = dir.path("missing.txt");
    const std::string folder = dir.path("folder.pdf");
    // A folder at the output path gives the unwritable case, with the folder as failurePath.
    std::filesystem::create_directory(folder);
    ConversionOptions tooSmall;
    // A size of 0 is outside 1 to 32767, so the options are refused before any file is touched,
    // and no path is reported.
    tooSmall.size = 0;
    // Each call gets a fresh sink. A failWrite of 1 makes that sink's first write throw.
    const auto fromSource = [](InputSource& source, int failWrite = 0) {
        KeptDocument kept;
        kept.failWrite = failWrite;
        return convert(source, kept);
    };
    const struct {
        const char* name;
        std::function<ConversionResult()> convert;
        ErrorCode error;
        std::string path;
    } cases[] = {
        {"completed", [&] { return convertFile(input, dir.path("out.pdf")); }, ErrorCode::none, ""},
        {"options refused", [&] { return convertFile(input, dir.path("out.pdf"), tooSmall); }, ErrorCode::options, ""},
        {"input missing", [&] { return convertFile(missing, dir.path("out.pdf")); }, ErrorCode::inputMissing, missing},
        {"output is the input", [&] { return convertFile(input, input); }, ErrorCode::sameFile, input},
        {"output is a folder", [&] { return convertFile(input, folder); }, ErrorCode::unwritable, folder},
        {"source empty",
         [&] {
             PipedText piped("");
             return fromSource(piped);
         },
         ErrorCode::inputMissing, "<input stream>"},
        {"source broken",
         [&] {
             // A failAfter of 0 breaks the pipe on its first read. Stream inputs are reported as
             // "<input stream>".
             PipedText piped("text\n", 7, 0);
             return fromSource(piped);
         },
         ErrorCode::unreadable, "<input stream>"},
        {"sink full",
         [&] {
             PipedText piped("text\n");
             return fromSource(piped, 1);
         },
         ErrorCode::unwritable, "kept"},
        // A program's own Error keeps its code and file.
        {"source failing with an Error",
         [&] {
             // The Error thrown from inside the source comes back with its own code and path, not
             // as a read failure.
             FailingSource source([] { throw Error(ErrorCode::fonts, "No font.", "fonts.conf"); });
             return fromSource(source);
         },
         ErrorCode::fonts, "fonts.conf"},
        // Nothing gets past the library: what is no exception at all is a fault.
        {"source throwing what is no exception",
         [&] {
             // This throws an int, which derives from no exception class; it comes back as
             // ErrorCode::internal with no path.
             FailingSource source([] { throw 42; });
             return fromSource(source);
         },
         ErrorCode::internal, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversionResult result = c.convert();
        // completed holds exactly when the error is none, and the message is empty in exactly the
        // same cases.
        EXPECT_EQ(result.completed, c.error == ErrorCode::none) << result.message;
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.failurePath, c.path);
        EXPECT_EQ(result.message.empty(), c.error == ErrorCode::none);
        // Kept for programs that read it: the one failure, or none.
        EXPECT_EQ(result.failures, result.completed ? std::vector<std::string>{} : std::vector{result.message});
    }
}

TEST(Library, AStopRequestEndsTheRunAndKeepsTheOldOutput) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "text\n");
    const std::string output = dir.write("out.pdf", "the old output");
    // The flag is already set when the run begins, so the run stops before its document is
    // complete.
    std::atomic<bool> stop{true};
    ConversionOptions options;
    // The options hold a pointer to the caller's atomic flag, so the flag must outlive the run.
    options.stopRequest = &stop;
    ConversionResult result = convertFile(input, output, options);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.error, ErrorCode::stopped);
    EXPECT_EQ(result.message, "The conversion was stopped before its document was complete.");
    // The output that was already there keeps its old bytes, and the next check shows that nothing
    // else was left beside it.
    EXPECT_EQ(test::readFile(output), "the old output");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "out.pdf"}));
    // Not asked to stop, the same options make the document.
    stop = false;
    // Clearing the flag lets the same options, and the same output path, complete the run.
    result = convertFile(input, output, options);
    EXPECT_TRUE(result.completed) << result.message;
}

TEST(Library, BrokenUtf8PastTheDecidedStretchIsCountedInTheNotice) {
    test::TempDir dir;
    // Decided on the MiB after the first "é": the broken bytes far on are read as "?".
    const std::string far(2 << 20, 'c');
    // \xE9 followed by a space is a lead byte with no continuation, and \xFF never occurs in
    // UTF-8. Each counts as one sequence, 2 in all.
    const std::string input = dir.write("in.txt", "caf\xC3\xA9\n" + far + "\n\xE9 and \xFF\n");
    const ConversionResult result = convertFile(input, dir.path("out.pdf"));
    ASSERT_TRUE(result.completed) << result.message;
    EXPECT_EQ(result.brokenSequences, 2);
    EXPECT_EQ(result.notice, "2 sequences that are not UTF-8 past the start of the text were written as \"?\".");
    // Each broken sequence becomes '?', so the last line is shown as (? and ?).
    EXPECT_NE(readFile(dir.path("out.pdf")).find("(? and ?) Tj"), std::string::npos);

    const std::string clean = dir.write("clean.txt", "caf\xC3\xA9\n");
    // Valid UTF-8 throughout gives a count of 0 and an empty notice.
    const ConversionResult none = convertFile(clean, dir.path("clean.pdf"));
    ASSERT_TRUE(none.completed);
    EXPECT_EQ(none.brokenSequences, 0);
    EXPECT_EQ(none.notice, "");
}

TEST(Library, TextMarkedAsUtf16OrUtf32ThatIsNotIsToldInTheNotice) {
    struct Case {
        const char* name;
        std::string text;
        std::string notice;
    };
    const std::string utf16 = "The text is not valid UTF-16 and was read byte for byte as Windows-1252.";
    const std::string utf32 = "The text is not valid UTF-32 and was read byte for byte as Windows-1252.";
    // Each text is built with its length given, because the byte order marks and the UTF-16 or
    // UTF-32 units contain zero bytes where a plain C string would end.
    const Case cases[] = {
        {"UTF-16LE with a lone low surrogate", std::string("\xFF\xFEo\0k\0\x00\xDC\n\0", 10), utf16},
        {"UTF-16BE of odd length", std::string("\xFE\xFF\0a\0b\0", 7), utf16},
        {"UTF-16BE with a high surrogate at the end", std::string("\xFE\xFF\0a\xD8\x3D", 6), utf16},
        {"UTF-32LE with a surrogate code", std::string("\xFF\xFE\0\0a\0\0\0\x00\xD8\0\0", 12), utf32},
        {"UTF-32BE of a length not a multiple of four", std::string("\0\0\xFE\xFF\0\0\0a\0\0", 10), utf32},
        {"valid UTF-16LE", std::string("\xFF\xFEo\0k\0\x1C\x04\n\0", 10), ""},
        {"valid UTF-32BE", std::string("\0\0\xFE\xFF\0\0\0a", 8), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string input = dir.write("in.txt", c.text);
        // Text that fails its marked encoding is still converted; only the notice tells of it.
        const ConversionResult result = convertFile(input, dir.path("out.pdf"));
        ASSERT_TRUE(result.completed) << result.message;
        EXPECT_EQ(result.notice, c.notice);
        // The stream run must give the same notice as the file run.
        std::istringstream in(c.text);
        std::ostringstream out;
        EXPECT_EQ(convertStream(in, out).notice, c.notice);
    }
}

TEST(Library, OptionsAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        ConversionOptions options;
        std::string problem;
    };
    // This builds options from the defaults with one change, so each case differs from the
    // defaults only where it says.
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
        // Three characters a line, two of them taken by a one-digit gutter:
        // refused before the text is read, not as its first line is cut.
        {with([](auto& o) {
             o.font = "Courier";
             o.paperWidth = 0.3;
             o.lineNumbers = true;
         }),
         "The page is too narrow for line numbers: they leave 1 character per line, and a line needs 2."},
        {with([](auto& o) { o.language = "ja/JP"; }), "The language must be a tag such as zh-CN, zh-TW, ja or ko, not 'ja/JP'."},
        {with([](auto& o) { o.fallbackFont = "No Such Family"; }), "No installed font family is named \"No Such Family\"."},
    };
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "text\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        // The previous case's output is removed, so the existence check below sees only this
        // case's run.
        std::filesystem::remove(dir.path("out.pdf"));
        // checkOptions returns the same text that a refused convertFile carries as its message.
        EXPECT_EQ(checkOptions(c.options), c.problem);
        const ConversionResult result = convertFile(input, dir.path("out.pdf"), c.options);
        EXPECT_EQ(result.completed, c.problem.empty());
        EXPECT_EQ(result.error, c.problem.empty() ? ErrorCode::none : ErrorCode::options);
        // A refused run creates no output file, and an accepted one does.
        EXPECT_EQ(std::filesystem::exists(dir.path("out.pdf")), c.problem.empty());
        if (!c.problem.empty()) {
            EXPECT_EQ(result.message, c.problem);
        }
    }
    // With default options, 59 lines fit on a page.
    const PageBudget budget = pageBudget({});
    EXPECT_EQ(budget.linesPerPage, 59);
    EXPECT_TRUE(budget.usable());
}

TEST(Library, TheBudgetOfNumberedLinesIsWhatTheirGutterLeaves) {
    // Courier 10 on a page 22 points wide: 3 characters a line, of which a
    // gutter of one digit and a space takes 2.
    const auto budgetOf = [](double width, bool lineNumbers) {
        ConversionOptions options;
        options.font = "Courier";
        options.paperWidth = width;
        options.lineNumbers = lineNumbers;
        return pageBudget(options);
    };
    const struct {
        double width;
        bool lineNumbers;
        int characters, besideNumbers;
        PageShortfall shortfall;
    } cases[] = {
        {0.3, false, 3, 3, PageShortfall::none},
        {0.3, true, 3, 1, PageShortfall::numberGutter},
        {8.5, true, 92, 90, PageShortfall::none},
        // The line budget itself is judged first.
        {0.15, true, 2, 0, PageShortfall::numberGutter},
        {0.1, true, 1, 0, PageShortfall::lineBudget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.lineNumbers ? " numbered" : ""));
        const PageBudget budget = budgetOf(c.width, c.lineNumbers);
        EXPECT_EQ(budget.charactersPerLine, c.characters);
        EXPECT_EQ(budget.charactersBesideNumbers, c.besideNumbers);
        // shortfall names the first check that fails, and the line budget of 2 to 32767 comes
        // first. At 0.1 inch the budget is 1, so lineBudget. At 0.15 inch it is 2, which passes,
        // but the gutter leaves 0, so numberGutter.
        EXPECT_EQ(budget.shortfall(), c.shortfall);
        // usable holds exactly when there is no shortfall.
        EXPECT_EQ(budget.usable(), c.shortfall == PageShortfall::none);
    }
}

TEST(Library, AGutterWiderThanTheCheckedOneFailsAsTheTextIsLaidOut) {
    // Courier 10 on 29 points: 4 characters a line, 2 beside one digit, 1
    // beside two. The check passes; ten lines take two digits, and then a
    // line of two characters cannot be cut.
    ConversionOptions options;
    options.font = "Courier";
    // 29.0 / 72 inch is 29 points.
    options.paperWidth = 29.0 / 72;
    options.lineNumbers = true;
    // The check judges a gutter of one digit, so these options pass it.
    ASSERT_EQ(checkOptions(options), "");
    test::TempDir dir;
    const struct {
        int lines;
        ErrorCode error;
        std::string message;
    } cases[] = {
        {9, ErrorCode::none, ""},
        {10, ErrorCode::arithmetic, "Invalid procedure call or argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string text;
        // Each line "ab" holds two characters. Nine lines keep a one-digit gutter; ten need two
        // digits.
        for (int i = 0; i < c.lines; ++i) text += "ab\n";
        const ConversionResult result = convertFile(dir.write("in.txt", text), dir.path("out.pdf"), options);
        // The layout failure comes out as ErrorCode::arithmetic, with the message shown.
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.message, c.message);
    }
}

TEST(Library, SourcesAndSinksCarryTheSameDocumentAsFiles) {
    test::TempDir dir;
    // Long enough for several chunks of output, with characters beyond ASCII
    // met only past the first bytes that are read ahead.
    std::string text;
    // 4000 lines of about 27 bytes each make well over 100,000 bytes, enough for several output
    // chunks.
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " (of a long text)\n";
    text += "caf\xC3\xA9 \xE2\x82\xAC\n";
    const std::string input = dir.write("in.txt", text);
    ConversionOptions options;
    // The upper-case spelling must still give /Arial in the document.
    options.font = "ARIAL";
    const ConversionResult reference = convertFile(input, dir.path("reference.pdf"), options);
    ASSERT_TRUE(reference.completed) << reference.message;
    const std::string expected = undated(readFile(dir.path("reference.pdf")));
    ASSERT_NE(expected.find("/BaseFont /Arial\r"), std::string::npos);

    // All four pairings run: file or source in, file or sink out.
    for (const bool fromSource : {false, true}) {
        for (const bool toSink : {false, true}) {
            SCOPED_TRACE(std::string(fromSource ? "source" : "file") + " to " + (toSink ? "sink" : "file"));
            // A fresh source and sink for each pairing, since a PipedText is used up by one run.
            PipedText piped(text);
            KeptDocument kept;
            const std::string output = dir.path("out.pdf");
            // ConversionInput and ConversionOutput each take either a path or a source or sink, so
            // convert serves all four pairings.
            const ConversionInput from = fromSource ? ConversionInput(piped) : ConversionInput(input);
            const ConversionOutput to = toSink ? ConversionOutput(kept) : ConversionOutput(output);
            const ConversionResult result = convert(from, to, options);
            ASSERT_TRUE(result.completed) << result.message;
            EXPECT_EQ(result.pages, reference.pages);
            EXPECT_TRUE(result.failures.empty());
            EXPECT_EQ(undated(toSink ? kept.text : readFile(output)), expected);
            if (toSink) {
                EXPECT_GT(kept.writes, 1);  // chunk by chunk, not at the end
                // The sink is finished exactly once after its last chunk.
                EXPECT_EQ(kept.finishes, 1);
            }
        }
    }
}

TEST(Library, FailuresOfSourcesAndSinksAreWordedAsTheProgramsShowThem) {
    const std::string text = "some text\n";
    const struct {
        const char* name;
        std::string input;
        std::optional<std::size_t> failReadAfter;
        int failWrite;
        bool failFinish;
        std::string reason;
        std::vector<std::string> failures;
        bool wroteSomething;
    } cases[] = {
        {"empty source", "", std::nullopt, 0, false, "", {"The input is empty."}, false},
        // The run stops at its first failure, before its first chunk went out.
        {"source broken at once", text, 0, 0, false, "", {"The pipe broke.\nConnection reset"}, false},
        {"source broken midway", text, 4, 0, false, "", {"The pipe broke.\nConnection reset"}, false},
        {"sink full", text, std::nullopt, 1, false, "Disk full", {"File 'kept' could not be written.\nDisk full"}, false},
        {"sink failing to finish", text, std::nullopt, 0, true, "Disk full",
         {"File 'kept' could not be written.\nDisk full"}, true},
        {"sink failing to finish, no reason", text, std::nullopt, 0, true, "", {"File 'kept' could not be written."},
         true},
        // A failure is reported once: the first met.
        {"both broken", text, 4, 1, false, "Disk full", {"The pipe broke.\nConnection reset"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With failReadAfter 4 and step 7, the first read yields 4 bytes and the second throws.
        PipedText piped(c.input, 7, c.failReadAfter);
        KeptDocument kept;
        kept.failWrite = c.failWrite;
        kept.failFinish = c.failFinish;
        kept.reason = c.reason;
        const ConversionResult result = convert(piped, kept);
        EXPECT_FALSE(result.completed);
        EXPECT_EQ(result.failures, c.failures);
        std::string joined;
        // The expected message is the failures joined by line breaks.
        for (const std::string& failure : c.failures) joined += (joined.empty() ? "" : "\n") + failure;
        EXPECT_EQ(result.message, joined);
        // Only the two finish failures had written chunks first; a failing first write keeps
        // nothing.
        EXPECT_EQ(!kept.text.empty(), c.wroteSomething);
    }
}

TEST(Library, TwoConversionsAtOnceRunApart) {
    test::TempDir dir;
    std::string plain;
    for (int i = 0; i < 3000; ++i) plain += "plain line " + std::to_string(i) + "\n";
    const std::string input = dir.write("plain.txt", plain);
    ConversionOptions courier;
    courier.font = "Courier";
    courier.information.title = "One";
    ConversionOptions times;
    times.size = 14;
    times.rotation = 90;
    times.information.title = "Two";
    // Each thread's documents equal the one it makes alone. Both write files,
    // which a signal would remove while they are unfinished; the second also
    // reads from a source and writes to a sink.
    std::vector<std::array<std::string, 3>> documents;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ConversionResult first;
        ConversionResult second;
        ConversionResult streamed;
        // This source gives reads of up to 4096 bytes.
        PipedText piped(plain, 4096);
        KeptDocument kept;
        // Each thread writes only its own results and files, and none of them is read until both
        // joins.
        std::thread one([&] { first = convertFile(input, dir.path("first.pdf"), courier); });
        // The second thread runs its file conversion and then its streamed one, one after the
        // other.
        std::thread two([&] {
            second = convertFile(input, dir.path("second.pdf"), times);
            streamed = convert(piped, kept, times);
        });
        one.join();
        two.join();
        for (const ConversionResult* result : {&first, &second, &streamed})
            EXPECT_TRUE(result->completed) << result->message;
        documents.push_back({undated(readFile(dir.path("first.pdf"))), undated(readFile(dir.path("second.pdf"))),
                             undated(kept.text)});
    }
    // This is made after the threads, one run at a time, as the document each threaded run must
    // equal.
    const auto alone = [&](const ConversionOptions& options) {
        EXPECT_TRUE(convertFile(input, dir.path("alone.pdf"), options).completed);
        return undated(readFile(dir.path("alone.pdf")));
    };
    const std::string expectedFirst = alone(courier);
    const std::string expectedSecond = alone(times);
    // The two option sets must give different documents, or a mix-up between the threads would go
    // unseen.
    ASSERT_NE(expectedFirst, expectedSecond);
    for (const auto& [first, second, streamed] : documents) {
        EXPECT_EQ(first, expectedFirst);
        EXPECT_EQ(second, expectedSecond);
        // The streamed run used the same options as the second file, so it must equal that
        // document too.
        EXPECT_EQ(streamed, expectedSecond);
    }
}

TEST(Library, FontNamesAreDecidedInOnePlace) {
    // The three standard names, in this order.
    EXPECT_EQ(standardFonts(), (std::array<std::string_view, 3>{"Courier", "Times-Roman", "Arial"}));
    // Letter case is ignored, and nothing else is: leading or trailing spaces, other names and
    // other letters are all refused.
    const std::pair<const char*, const char*> cases[] = {
        {"Courier", "Courier"},         {"courier", "Courier"},     {"COURIER", "Courier"},
        {"times-ROMAN", "Times-Roman"}, {"Times-Roman", "Times-Roman"}, {"aRiAl", "Arial"},
        {"Helvetica", ""},              {"Times", ""},              {" Courier", ""},
        {"Arial ", ""},                 {"", ""},                   {"Couri\xC3\xA9r", ""},
    };
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "text\n");
    for (const auto& [name, canonical] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(canonicalFontName(name), canonical);
        // What the document names and the budget it is laid out by follow the same decision.
        ConversionOptions options;
        options.font = name;
        ConversionOptions spelled;
        // An unknown name is laid out as Times-Roman, so its budget is compared with
        // Times-Roman's.
        spelled.font = *canonical ? canonical : "Times-Roman";
        EXPECT_EQ(pageBudget(options).charactersPerLine, pageBudget(spelled).charactersPerLine);
        const ConversionResult result = convertFile(input, dir.path("out.pdf"), options);
        // Only a name with a canonical form converts.
        EXPECT_EQ(result.completed, *canonical != '\0') << result.message;
        if (result.completed) {
            EXPECT_NE(readFile(dir.path("out.pdf")).find(std::string("/BaseFont /") + canonical + "\r"),
                      std::string::npos);
        }
    }
}

TEST(Library, ReviewJudgesEveryRuleOnItsOwn) {
    auto with = [](auto change) {
        ConversionOptions o;
        change(o);
        return o;
    };
    const struct {
        const char* name;
        ConversionOptions options;
        OptionsReview expected;  // the budget's fit and usability only
        bool usable;
    } cases[] = {
        {"defaults", {}, {true, true, true, true, true, true, {true}, true, true}, true},
        {"everything wrong",
         with([](auto& o) {
             // With every rule broken at once, each flag is still judged on its own. Language and
             // fallback font stay at their defaults and pass.
             o.font = "Helvetica";
             o.size = 0;
             o.tabSize = 40;
             o.rotation = 45;
             o.paperWidth = -1;
             o.paperHeight = 300;
         }),
         {false, false, false, false, false, false, {false}, true, true},
         false},
        {"unknown font, still laid out as Times-Roman", with([](auto& o) { o.font = "Helvetica"; }),
         {false, true, true, true, true, true, {true}, true, true}, false},
        {"a side of 0 still has a budget", with([](auto& o) { o.paperWidth = 0; }),
         {true, true, true, true, false, true, {true}, true, true}, false},
        {"a side above 200 has none", with([](auto& o) { o.paperHeight = 200.5; }),
         {true, true, true, true, true, false, {false}, true, true}, false},
        {"a page with no line", with([](auto& o) { o.size = 2000; }), {true, true, true, true, true, true, {true}, true, true},
         false},
        {"a language that is no tag", with([](auto& o) { o.language = "zh CN"; }),
         {true, true, true, true, true, true, {true}, false, true}, false},
        {"a tag of a language without faces of its own", with([](auto& o) { o.language = "de-DE"; }),
         {true, true, true, true, true, true, {true}, true, true}, true},
        {"a fallback family that is not installed", with([](auto& o) { o.fallbackFont = "No Such Family:bold"; }),
         {true, true, true, true, true, true, {true}, true, false}, false},
        {"an installed family with a style", with([](auto& o) { o.fallbackFont = "dejavu sans:bold"; }),
         {true, true, true, true, true, true, {true}, true, true}, true},
        {"a generic family", with([](auto& o) { o.fallbackFont = "monospace"; }),
         {true, true, true, true, true, true, {true}, true, true}, true},
        {"no family at all", with([](auto& o) { o.fallbackFont = ":lang=ja"; }),
         {true, true, true, true, true, true, {true}, true, true}, true},
        {"a missing family without fallback fonts", with([](auto& o) {
             // With noFallback set, a family that is not installed still reviews as true, and the
             // options are accepted.
             o.fallbackFont = "No Such Family";
             o.noFallback = true;
         }),
         {true, true, true, true, true, true, {true}, true, true}, true},
        {"not a number", with([](auto& o) { o.paperWidth = std::nan(""); }),
         {true, true, true, true, false, true, {false}, true, true}, false},
        {"line numbers on a page too narrow for them", with([](auto& o) {
             // Courier at 0.3 inch gives 3 characters, 1 of them beside a one-digit gutter. Every
             // flag shown passes, yet the options are not acceptable.
             o.font = "Courier";
             o.paperWidth = 0.3;
             o.lineNumbers = true;
         }),
         {true, true, true, true, true, true, {true}, true, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OptionsReview review = reviewOptions(c.options);
        EXPECT_EQ(review.fontKnown, c.expected.fontKnown);
        EXPECT_EQ(review.sizeAllowed, c.expected.sizeAllowed);
        EXPECT_EQ(review.tabSizeAllowed, c.expected.tabSizeAllowed);
        EXPECT_EQ(review.rotationAllowed, c.expected.rotationAllowed);
        EXPECT_EQ(review.paperPositive, c.expected.paperPositive);
        EXPECT_EQ(review.paperWithinLimit, c.expected.paperWithinLimit);
        EXPECT_EQ(review.budget.fits, c.expected.budget.fits);
        EXPECT_EQ(review.languageWellFormed, c.expected.languageWellFormed);
        EXPECT_EQ(review.fallbackFontInstalled, c.expected.fallbackFontInstalled);
        // acceptable() and an empty checkOptions text agree, case by case.
        EXPECT_EQ(review.acceptable(), c.usable);
        EXPECT_EQ(checkOptions(c.options).empty(), c.usable);
    }
}

TEST(Library, AnInputExistsWhenItHoldsSomething) {
    test::TempDir dir;
    dir.write("full.txt", "text\n");
    dir.write("empty.txt", "");
    std::filesystem::create_directory(dir.path("folder"));
    // Only a file with content counts. An empty file, a missing one, a folder and an empty path do
    // not.
    const std::pair<const char*, bool> cases[] = {
        {"full.txt", true}, {"empty.txt", false}, {"missing.txt", false}, {"folder", false}, {"", false}};
    // An empty name is passed as an empty path, not as the folder's own path.
    for (const auto& [name, exists] : cases) EXPECT_EQ(inputExists(*name ? dir.path(name) : ""), exists) << name;
}

}  // namespace
}  // namespace quorvel
