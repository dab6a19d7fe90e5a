// The conversion run: refusals, failures and what each leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::Harness;
using test::readFile;

// For both a missing and an empty input, the output file is written first, so a refusal that
// touched it would show in its bytes; the run must fail with exactly one message box and leave
// "old output" in place.
TEST(Conversion, MissingOrEmptyInputIsRefusedAndTouchesNothing) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty input" : "missing input");
        Harness h;
        // The missing case takes the path without writing a file; the empty case writes zero
        // bytes. Both reach the refusal with the same old output beside them.
        const std::string input = empty ? h.dir.write("in.txt", "") : h.dir.path("in.txt");
        const std::string output = h.dir.write("out.pdf", "old output");
        EXPECT_FALSE(h.convertFile(input, output));
        const std::string says = empty ? "' is empty." : "' does not exist.";
        // shown holds each message with its button flags, so comparing the whole vector also
        // proves that no second message followed.
        EXPECT_EQ(h.messages.shown, (std::vector<std::pair<std::string, int>>{{"File '" + input + says, MB_OK}}));
        EXPECT_EQ(readFile(output), "old output");
    }
}

TEST(Conversion, OldOutputIsReplacedAndAnEmptyOneAppendedTo) {
    Harness fresh;
    // A harness with no earlier output gives the reference bytes that both runs below must match.
    ASSERT_TRUE(fresh.convert("text"));
    // The first old file is longer than the new document, so output written over it without
    // cutting it short would keep its tail and differ from the reference; the second is an
    // existing file of zero bytes.
    for (const char* old : {"%PDF-1.2 an old document with much more text in it than the new one", ""}) {
        Harness h;
        h.dir.write("out.pdf", old);
        ASSERT_TRUE(h.convert("text"));
        EXPECT_EQ(h.output(), fresh.output());
    }
}

TEST(Conversion, FontSizeZeroFailsAndKeepsTheOldOutput) {
    Harness h;
    h.dir.write("out.pdf", "old output");
    test::Settings s;
    s.size = 0;
    EXPECT_FALSE(h.convert("text", s));
    EXPECT_EQ(h.messages.prompts(), std::vector<std::string>{"Division by zero"});
    EXPECT_EQ(readFile(h.dir.path("out.pdf")), "old output");
    // Listing the folder shows that the failed run left no temporary or partial file beside the
    // two it started with.
    EXPECT_EQ(h.dir.names(), (std::vector<std::string>{"in.txt", "out.pdf"}));
}

TEST(Conversion, TextFlowFailureIsReportedOnceAndLeavesNoDocument) {
    // Unreadable from the start, failing part-way after whole pages reached the
    // file, or a line the budget cannot cut: the run fails and the old output stays.
    std::string text;
    // Each line is 60 bytes, so the input is 240,000 bytes; failReadAfter = 200000 therefore fails
    // deep into the file, after many successful reads.
    for (int i = 0; i < 4000; ++i) text += "a line of text, long enough to fill a few chunks of reading\n";
    struct Case {
        const char* name;
        // Each case plants its fault either on the harness's files or in the settings before the
        // run starts.
        std::function<void(Harness&, test::Settings&)> plant;
        std::string reason;
    };
    const Case cases[] = {
        {"unreadable", [](Harness& h, test::Settings&) { h.files.failOpenRead = true; }, "Permission denied"},
        {"read fails part-way", [](Harness& h, test::Settings&) { h.files.failReadAfter = 200000; },
         "Input/output error"},
        {"budget of one character", [](Harness&, test::Settings& s) { s.pwidth = test::courier12Width(1); },
         "Invalid procedure call or argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        test::Settings s;
        c.plant(h, s);
        h.dir.write("out.pdf", "old output");
        EXPECT_FALSE(h.convert(text, s));
        const std::string input = h.dir.path("in.txt");
        // Read failures are shown as the input's name, then a carriage return, then the system
        // reason; the budget failure is shown bare, told apart here by its leading "Invalid".
        const std::string expected =
            c.reason.starts_with("Invalid") ? c.reason : "File '" + input + "' could not be read.\r" + c.reason;
        EXPECT_EQ(h.messages.prompts(), std::vector<std::string>{expected});
        EXPECT_EQ(readFile(h.dir.path("out.pdf")), "old output");
        EXPECT_EQ(h.dir.names(), (std::vector<std::string>{"in.txt", "out.pdf"}));
        // The input itself must come through the failed run unchanged.
        EXPECT_EQ(readFile(input), text);
    }
}

TEST(Conversion, UnwritableOutputIsReportedOnceAsFailure) {
    Harness h;
    h.dir.write("in.txt", "text");
    fs::create_directory(h.dir.path("folder.pdf"));
    // One output sits in a folder that does not exist, the other names a directory; each must fail
    // with its own system reason.
    const std::pair<std::string, std::string> cases[] = {
        {h.dir.path("no-such-folder/out.pdf"), "No such file or directory"},
        {h.dir.path("folder.pdf"), "Not a regular file"},
    };
    for (const auto& [output, reason] : cases) {
        SCOPED_TRACE(output);
        // One harness serves both cases, so its messages are cleared to count only this case's.
        h.messages.shown.clear();
        EXPECT_FALSE(h.convertFile(h.dir.path("in.txt"), output));
        EXPECT_EQ(h.messages.prompts(),
                  std::vector<std::string>{"File '" + output + "' could not be written.\r" + reason});
    }
    // A failed write must not create the missing folder or replace the directory.
    EXPECT_FALSE(fs::exists(h.dir.path("no-such-folder")));
    EXPECT_TRUE(fs::is_directory(h.dir.path("folder.pdf")));
}

// Enough text for a few dozen chunks: several batches of the background writer.
std::string manyChunks() {
    std::string text;
    // Each line is 38 bytes, a number of up to five digits and a newline, so the text is about 870
    // KB and fills many chunks.
    for (int i = 0; i < 20000; ++i) text += "a line of text to fill several chunks " + std::to_string(i) + "\n";
    return text;
}

TEST(Conversion, BigDocumentsReachTheFileChunkByChunk) {
    Harness h;
    ASSERT_TRUE(h.convert(manyChunks()));
    const std::string pdf = h.output();
    EXPECT_EQ(test::structureProblem(pdf), "");
    // writeSizes records the length of each write call, in order.
    const std::vector<std::size_t>& sizes = h.files.writeSizes;
    ASSERT_GT(sizes.size(), 20u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        total += sizes[i];
        // Every write but the last falls between 32,000 and 32,200 bytes, so output is handed on
        // once the buffer passes a threshold, never byte by byte or all at once.
        if (i + 1 < sizes.size()) {  // each chunk just past the threshold; the last takes the rest
            EXPECT_GT(sizes[i], 32000u) << i;
            EXPECT_LT(sizes[i], 32200u) << i;
        }
    }
    // The sizes adding up to the file's length shows no chunk was lost or written twice.
    EXPECT_EQ(total, pdf.size());
}

TEST(Conversion, WriteFailingMidwayLeavesWhatWasThere) {
    const std::string text = manyChunks();
    Harness clean;
    ASSERT_TRUE(clean.convert(text));
    // The clean run's write count fixes which writes exist, so the cases below can fail the first
    // chunks, the next to last and the very last.
    const int chunks = clean.files.writes;
    for (const int failing : {2, 12, chunks - 1, chunks}) {
        SCOPED_TRACE(failing);
        Harness h;
        h.files.failWriteNumber = failing;
        // Parity decides whether an old file is present. chunks - 1 and chunks differ in parity,
        // so one of the final two failures starts with an old file and the other without.
        const bool old = failing % 2 == 0;
        if (old) h.dir.write("out.pdf", "old output");
        EXPECT_FALSE(h.convert(text));
        EXPECT_EQ(h.messages.prompts(), std::vector<std::string>{"File '" + h.dir.path("out.pdf") +
                                                                 "' could not be written.\rNo space left on device"});
        const std::vector<std::string> left = old ? std::vector<std::string>{"in.txt", "out.pdf"}
                                                  : std::vector<std::string>{"in.txt"};
        // With an old file, the folder keeps it unchanged; without one, no partial out.pdf may
        // remain.
        EXPECT_EQ(h.dir.names(), left);
        if (old) {
            EXPECT_EQ(readFile(h.dir.path("out.pdf")), "old output");
        }
        // The failed write is counted and none follow it, so the run stops at the first failure.
        EXPECT_EQ(h.files.writes, failing);  // the run stops at the failed chunk
    }
}

TEST(Conversion, OutputThatIsTheInputIsRefusedBeforeAnythingIsDeleted) {
    Harness h;
    const std::string input = h.dir.write("in.txt", "precious text\n");
    fs::create_directory(h.dir.path("sub"));
    fs::create_symlink(input, h.dir.path("link.pdf"));
    fs::create_hard_link(input, h.dir.path("hard.pdf"));
    // The input is named five ways: itself, through sub/.., through ./, by a symbolic link and by
    // a hard link. A hard link shares no path with the input, so only a check of the file itself
    // can match it.
    for (const std::string& output : {input, h.dir.path("sub/../in.txt"), h.dir.path("./in.txt"),
                                      h.dir.path("link.pdf"), h.dir.path("hard.pdf")}) {
        SCOPED_TRACE(output);
        h.messages.shown.clear();
        EXPECT_FALSE(h.convertFile(input, output));
        EXPECT_EQ(h.messages.shown,
                  (std::vector<std::pair<std::string, int>>{{"Output file '" + output + "' is the input file.", MB_OK}}));
        // Every spelling must be refused before anything is deleted, so the input keeps its text.
        EXPECT_EQ(readFile(input), "precious text\n");
    }
}

TEST(Conversion, OnlyTheFormatLimitsADocument) {
    // Every line holding a form feed starts a page: n such lines give n + 1 pages.
    const auto formFeeds = [](int count) {
        std::string text;
        // Each "\f\n" line starts a page after the first, so count such lines give count + 1
        // pages: 1999 give 2000.
        for (int i = 0; i < count; ++i) text += "\f\n";
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        int pages;
    } whole[] = {
        {"2,000 pages", formFeeds(1999), 2000},
        {"1,700 pages and a Cyrillic letter", formFeeds(1699) + "\xD0\x96\n", 1700},
    };
    for (const auto& c : whole) {
        SCOPED_TRACE(c.name);
        Harness h;
        ASSERT_TRUE(h.convert(c.text));
        EXPECT_TRUE(h.messages.shown.empty());
        EXPECT_EQ(h.report.pages, c.pages);
        const std::string pdf = h.output();
        EXPECT_EQ(test::structureProblem(pdf), "");
        // The page tree's /Count, ended by a carriage return, must equal the page count that the
        // report gives.
        EXPECT_NE(pdf.find("/Count " + std::to_string(c.pages) + "\r"), std::string::npos);
    }

    // Past what one file can number or address (lowered here), nothing is
    // written and the old output stays.
    test::Settings fewObjects;
    // The limits are lowered so that 401 pages of form feeds go past them; the messages print
    // these numbers with thousands separators.
    fewObjects.limits.objects = 1000;
    test::Settings fewBytes;
    fewBytes.limits.bytes = 50'000;
    const struct {
        const char* name;
        test::Settings settings;
        std::string message;
    } refused[] = {
        {"objects", fewObjects, "The document needs more than 1,000 objects, the most that one PDF file can number."},
        {"bytes", fewBytes, "The document would be larger than 50,000 bytes, the most that one PDF file can address."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.dir.write("out.pdf", "old output");
        // 400 form feeds give 401 pages, which the test expects to exceed each lowered limit
        // before anything reaches out.pdf.
        EXPECT_FALSE(h.convert(formFeeds(400), c.settings));
        EXPECT_EQ(h.messages.prompts(), std::vector<std::string>{c.message});
        EXPECT_EQ(readFile(h.dir.path("out.pdf")), "old output");
        EXPECT_EQ(h.dir.names(), (std::vector<std::string>{"in.txt", "out.pdf"}));
    }
}

TEST(Conversion, ARunKeepsNothingOfTheOneBefore) {
    Harness h;
    std::string tenPages = "page\n";
    for (int i = 0; i < 9; ++i) tenPages += "\fpage\n";
    ASSERT_TRUE(h.convert(tenPages));
    ASSERT_EQ(h.report.pages, 10);

    // The second run on the same harness follows a ten-page document with a two-page one.
    ASSERT_TRUE(h.convert("one\n\ftwo"));
    const std::string second = h.output();
    EXPECT_EQ(h.report.pages, 2);
    EXPECT_EQ(test::structureProblem(second), "");

    Harness fresh;
    ASSERT_TRUE(fresh.convert("one\n\ftwo"));
    // Matching a fresh harness byte for byte shows that no page count, object number or other
    // state carries over from the earlier run.
    EXPECT_EQ(second, fresh.output());
}

TEST(Conversion, RunsDifferOnlyInTheCreationDate) {
    Harness h;
    test::Settings s;
    s.title = "Report (draft) \\ 2024";
    ASSERT_TRUE(h.convert("some (text)\n\fmore", s));
    const std::string first = h.output();
    // The clock is set to 31 December 1999, 09:05:03, which must appear as D:19991231090503.
    h.clock.time = {1999, 12, 31, 9, 5, 3};
    ASSERT_TRUE(h.convert("some (text)\n\fmore", s));
    const std::string second = h.output();
    // Equal sizes rule out any shift, so a byte-by-byte comparison is meaningful.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(second.find("/CreationDate (D:19991231090503)\r"), std::string::npos);
    std::size_t differing = 0;
    // At most 14 bytes may differ, the digit count of a date written as D:YYYYMMDDHHMMSS, so only
    // the creation date may change.
    for (std::size_t i = 0; i < first.size(); ++i) differing += first[i] != second[i];
    EXPECT_LE(differing, 14u);
    EXPECT_EQ(first.substr(0, 52), second.substr(0, 52));
}

TEST(Conversion, DocumentInformationIsEscapedAndEncoded) {
    Harness h;
    test::Settings s;
    s.author = "Ann (the \"editor\")";
    s.title = "C:\\docs\\a).txt";
    // UTF-8 text that needs more than a single-byte encoding is stored as UTF-16BE hex after FEFF:
    // é is 00E9, € is 20AC, the Chinese letter is 4E2D.
    s.subject = "Caf\xC3\xA9 \xE2\x82\xAC 5 \xE4\xB8\xAD";  // café € 5 and a Chinese letter
    // A lone \xE9 byte is not valid UTF-8, and it must come out byte for byte in a literal string.
    s.keywords = "Latin-1 \xE9 taken as is";
    s.creator = "";
    ASSERT_TRUE(h.convert("x", s));
    const std::string pdf = h.output();
    // Parentheses and backslashes are escaped while double quotes stay as they are; an empty
    // creator gives an empty string, and the producer is fixed.
    for (const char* line : {"\r/Author (Ann \\(the \"editor\"\\))\r", "\r/Title (C:\\\\docs\\\\a\\).txt)\r",
                             "\r/Subject <FEFF00430061006600E9002020AC0020003500204E2D>\r", "\r/Keywords (Latin-1 \xE9 taken as is)\r",
                             "\r/Creator ()\r", "\r/Producer (Quorvel PDF Converter)\r"})
        EXPECT_NE(pdf.find(line), std::string::npos) << line;
}

// What pdfinfo or pdf.js prints for each text, "Key: value" a line.
std::string readBack(const std::string& reader, const std::string& pdf, const std::string& out) {
    if (reader == "pdfinfo") {
        const auto [status, printed] = test::run("pdfinfo -enc UTF-8 " + test::quoted(pdf));
        EXPECT_EQ(status, 0) << printed;
        std::string kept;
        for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator"}) {
            const std::string label = "\n" + std::string(key) + ":";
            // Prefixing "\n" lets the first line match too, and at becomes the key's index in
            // printed itself. For "Title:" the label has 7 characters, so at + 6 points just past
            // the colon, and the padding spaces are skipped from there.
            const std::size_t at = ("\n" + printed).find(label);
            std::string value;
            if (at != std::string::npos) {
                const std::size_t start = printed.find_first_not_of(' ', at + label.size() - 1);
                value = printed.substr(start, printed.find('\n', start) - start);
            }
            // A key that pdfinfo leaves out still yields a "Key: " line with an empty value, so
            // both readers print the same shape.
            kept += std::string(key) + ": " + value + "\n";
        }
        return kept;
    }
    // The pdf.js script writes its lines to out; its status is checked, then the file is returned.
    const auto [status, printed] = test::run("node " + test::quoted(std::string(QUORVEL_PDFJS) + "/info.mjs") + " " +
                                             test::quoted(pdf) + " " + test::quoted(out));
    EXPECT_EQ(status, 0) << printed;
    return readFile(out);
}

TEST(Conversion, DocumentInformationInAnyScriptComesBackFromTheReaders) {
    ASSERT_EQ(test::run("pdfinfo -v").first, 0) << "poppler-utils is missing: run scripts/setup.sh";
    std::vector<std::string> readers = {"pdfinfo"};
    const std::string pdfJs = std::string(QUORVEL_PDFJS) + "/node_modules/pdfjs-dist/package.json";
    // pdfinfo is required, while pdf.js joins only when node runs and its package is installed.
    if (test::run("node --version").first == 0 && fs::exists(pdfJs))
        readers.push_back("pdf.js");
    else
        std::cout << "pdf.js is left out: node or tests/pdfjs/node_modules is missing (scripts/setup.sh installs them)\n";
    struct Case {
        std::string title, author;
        std::string stored;  // how the title is written
    };
    const Case cases[] = {
        {"\u20AC \u041F\u0440\u0438\u0432\u0435\u0442 \u4F60\u597D", "Ann",
         "<FEFF20AC0020041F0440043804320435044200204F60597D>"},
        {"caf\u00E9", "na\u00EFve \u2014 \u201Cquotes\u201D", "(caf\xE9)"},
        // Windows-1252 and PDFDocEncoding part ways here: the euro, the bullet, the dagger.
        {"\u20AC\u2022\u2020 \u0160\u0161 \u0178", "fi \uFB01", "(\xA0\x80\x81 \x97\x9D \x98)"},
        {"(draft) C:\\new\\ \\(x\\)", "\\", "(\\(draft\\) C:\\\\new\\\\ \\\\\\(x\\\\\\))"},
        // Beyond the Basic Multilingual Plane, in a surrogate pair; the soft hyphen, which readers map apart.
        {"\U0001F600 smile", "soft\u00ADhyphen", "<FEFFD83DDE0000200073006D0069006C0065>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Harness h;
        test::Settings s;
        s.title = c.title;
        s.author = c.author;
        // All five fields are filled from the case, so each reader must give back every script and
        // escape exactly.
        s.subject = c.author + " " + c.title;
        s.keywords = c.title;
        s.creator = c.author;
        ASSERT_TRUE(h.convert("text\n", s));
        const std::string pdf = h.dir.path("out.pdf");
        EXPECT_NE(h.output().find("\r/Title " + c.stored + "\r"), std::string::npos);
        EXPECT_EQ(test::structureProblem(h.output()), "");
        const std::string expected = "Title: " + c.title + "\nAuthor: " + c.author + "\nSubject: " + s.subject +
                                     "\nKeywords: " + c.title + "\nCreator: " + c.author + "\n";
        for (const std::string& reader : readers) EXPECT_EQ(readBack(reader, pdf, h.dir.path("info.txt")), expected) << reader;
    }
}

TEST(Conversion, DocumentInformationMayHoldLineEndsAndKeywords) {
    // Stored as given: a literal string may hold line ends, and nothing in it
    // can end the string or its object early.
    Harness h;
    test::Settings s;
    // The title holds PDF keywords and an offset after carriage returns; since the literal string
    // stores it as given and the file must still pass structureProblem, none of them may end the
    // string or its object early.
    s.title = "x\r/Length 99 0 R\r>>\rstream\rendobj\rstartxref\r0";
    // Bare LF, CR LF and CR line ends must all come back inside the author's string unchanged.
    s.author = "a\nb\r\nc";
    ASSERT_TRUE(h.convert("text\n", s));
    const std::string pdf = h.output();
    EXPECT_NE(pdf.find("\r/Title (" + s.title + ")\r"), std::string::npos);
    EXPECT_NE(pdf.find("\r/Author (" + s.author + ")\r"), std::string::npos);
    EXPECT_EQ(test::structureProblem(pdf), "");
}

}  // namespace
}  // namespace quorvel
