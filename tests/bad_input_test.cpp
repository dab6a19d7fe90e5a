// Hostile and unusual inputs through quorvel-txt2pdf: each run ends with a clear
// message or a sound document, the input is unchanged afterwards and no broken
// PDF is left at the output path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// What a run may leave at its output path.
enum class Left {
    Nothing,    // no file
    Untouched,  // what was there before, as it was
    Document,   // a complete document
};

struct Job {
    std::string arguments;  // to the tool, quoted for the shell
    std::string input;      // the path that must come through unchanged
    std::string output;     // the path a document may appear at
    int status = 0;
    std::string printed;  // everything the tool prints, exactly
    Left left = Left::Document;
    std::vector<std::string> firstPage;  // when given, the text lines of page 1
    std::vector<std::string> inPdf;      // lines the document must hold
    bool unprivileged = false;           // needs a user without root's rights
};

// A path's content, a folder's names, or nothing when there is nothing.
std::optional<std::string> snapshot(const std::string& path) {
    if (fs::is_directory(path)) {
        std::string names = "folder:";
        for (const auto& entry : fs::directory_iterator(path)) names += entry.path().filename().string() + "/";
        return names;
    }
    const auto status = fs::symlink_status(path);
    if (!fs::exists(status)) return std::nullopt;
    if (fs::is_fifo(status)) return "pipe";  // opening it to read would wait for a writer
    if (fs::is_block_file(status)) return "block device";
    return readFile(path);
}

std::string wrote(const std::string& output, int pages) {
    return "Wrote '" + output + "' (" + std::to_string(pages) + (pages == 1 ? " page" : " pages") + ").\n";
}

// As root every file counts as writable, so such a run drops to an ordinary
// user, with a copy of the tool it may start, in a folder it may write.
std::string tool(const test::TempDir& dir, bool unprivileged) {
    if (!unprivileged || ::geteuid() != 0) return QUORVEL_CLI;
    const std::string copy = dir.path("tool");
    fs::copy_file(QUORVEL_CLI, copy);
    fs::permissions(copy, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::permissions(fs::path(copy).parent_path(), fs::perms::all);
    return "setpriv --reuid=65534 --regid=65534 --clear-groups " + test::quoted(copy);
}

struct Case {
    const char* name;
    std::function<Job(const test::TempDir&)> prepare;
};

Job convert(const test::TempDir& dir, const std::string& text, const std::string& options = "") {
    Job r;
    r.input = dir.write("in.txt", text);
    r.output = dir.path("out.pdf");
    r.arguments = options + " -o " + test::quoted(r.output) + " " + test::quoted(r.input);
    return r;
}

// A run that must write a document of `pages` pages, with `firstPage` as the
// text lines of its first page when given.
Job document(const test::TempDir& dir, const std::string& text, int pages,
             std::vector<std::string> firstPage = {}, const std::string& options = "") {
    Job r = convert(dir, text, options);
    r.printed = wrote(r.output, pages);
    r.firstPage = std::move(firstPage);
    return r;
}

// A run refused with one message, which the tool prints after its name.
Job refused(Job r, const std::string& message, Left left) {
    r.status = 1;
    r.printed = "quorvel-txt2pdf: " + message;
    r.left = left;
    return r;
}

// A run whose output, named by `name` from the input's path, is the input itself.
Job inputAsOutput(const test::TempDir& dir, const std::function<std::string(const std::string&)>& name) {
    Job r = convert(dir, "precious\n");
    r.output = name(r.input);
    r.arguments = "-o " + test::quoted(r.output) + " " + test::quoted(r.input);
    return refused(r, "Output file '" + r.output + "' is the input file.\n", Left::Untouched);
}

std::string linesOf(const char* line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

const Case kCases[] = {
    {"binary data",
     [](const test::TempDir& dir) {
         std::string bytes;
         for (int i = 0; i < 64 * 256; ++i) bytes += static_cast<char>(i % 256);
         std::shuffle(bytes.begin(), bytes.end(), std::mt19937(7));
         Job r = convert(dir, bytes, "-q");
         r.printed = "";
         return r;
     }},
    {"NUL bytes, which are not drawn",
     [](const test::TempDir& dir) { return document(dir, std::string("a\0b\n\0\0\n", 7), 1, {"ab", ""}); }},
    {"a 50 MB single line",
     [](const test::TempDir& dir) {
         // On paper large enough for it to fit one page in pieces of 31680 characters.
         return document(dir, linesOf("word ", 10'000'000), 1, {}, "--size 1 --paper 200x200");
     }},
    {"only CRs", [](const test::TempDir& dir) { return document(dir, std::string(1000, '\r'), 17); }},
    {"mixed line ends",
     [](const test::TempDir& dir) {
         return document(dir, "a\rb\nc\r\nd\n\re\r\r\nf", 1, {"a", "b", "c", "d", "", "e", "", "f"});
     }},
    {"invalid UTF-8 is taken byte for byte",
     [](const test::TempDir& dir) { return document(dir, "caf\xC3 na\xEFve \xFF\n", 1, {"caf\xC3 na\xEFve \xFF"}); }},
    {"a UTF-8 byte-order mark is dropped",
     [](const test::TempDir& dir) {
         return document(dir, "\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x82\xAC\n", 1, {"caf\xE9 \x80"});
     }},
    {"characters outside Windows-1252 without fallback fonts",
     [](const test::TempDir& dir) {
         return document(dir, "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xD0\x96 \xC3\xA9\n", 1, {"?? ? ? \xE9"},
                         "--no-fallback");
     }},
    {"a folder as input",
     [](const test::TempDir& dir) {
         Job r;
         r.input = dir.path("folder.txt");
         fs::create_directory(r.input);
         r.output = dir.path("folder.pdf");
         r.arguments = test::quoted(r.input);
         return refused(r, "File '" + r.input + "' does not exist.\n", Left::Nothing);
     }},
    {"a folder as output",
     [](const test::TempDir& dir) {
         Job r = convert(dir, "text\n");
         fs::create_directory(r.output);
         return refused(r, "File '" + r.output + "' could not be written.\nNot a regular file\n", Left::Untouched);
     }},
    // A named pipe is written as a stream now, as standard output is (the fault table has it).
    {"a block device as output",
     [](const test::TempDir& dir) {
         Job r = convert(dir, "text\n");
         // A loop device number no system has; where nodes cannot be made, a folder stands in.
         if (::mknod(r.output.c_str(), S_IFBLK | 0600, ::makedev(7, 4000)) != 0) fs::create_directory(r.output);
         return refused(r, "File '" + r.output + "' could not be written.\nNot a regular file\n", Left::Untouched);
     }},
    {"an unreadable input",
     [](const test::TempDir& dir) {
         Job r = convert(dir, "secret\n");
         // An output the user may replace, and an input it may not read.
         dir.write("out.pdf", "%PDF-1.2 the document from before");
         fs::permissions(r.output, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
         fs::permissions(r.input, fs::perms::owner_write);
         r.unprivileged = true;
         return refused(r, "File '" + r.input + "' could not be read.\nPermission denied\n", Left::Untouched);
     }},
    {"an output folder that does not exist",
     [](const test::TempDir& dir) {
         Job r = convert(dir, "text\n");
         r.output = dir.path("nowhere/out.pdf");
         r.arguments = "-o " + test::quoted(r.output) + " " + test::quoted(r.input);
         return refused(r, "File '" + r.output + "' could not be written.\nNo such file or directory\n",
                        Left::Nothing);
     }},
    {"a read-only output",
     [](const test::TempDir& dir) {
         Job r = convert(dir, "text\n");
         dir.write("out.pdf", "%PDF-1.2 kept by its owner");
         fs::permissions(r.output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         r.unprivileged = true;
         return refused(r, "File '" + r.output + "' could not be deleted.\nPermission denied\n", Left::Untouched);
     }},
    {"the input as output",
     [](const test::TempDir& dir) { return inputAsOutput(dir, [](auto& input) { return input; }); }},
    {"the input by another spelling as output",
     [](const test::TempDir& dir) {
         fs::create_directory(dir.path("sub"));
         return inputAsOutput(dir, [&](auto&) { return dir.path("sub/../in.txt"); });
     }},
    {"a symbolic link to the input as output",
     [](const test::TempDir& dir) {
         return inputAsOutput(dir, [&](auto& input) {
             fs::create_symlink(input, dir.path("out.pdf"));
             return dir.path("out.pdf");
         });
     }},
    {"a hard link to the input as output",
     [](const test::TempDir& dir) {
         return inputAsOutput(dir, [&](auto& input) {
             fs::create_hard_link(input, dir.path("out.pdf"));
             return dir.path("out.pdf");
         });
     }},
    {"blanks, quotes and letters beyond ASCII in the paths",
     [](const test::TempDir& dir) {
         Job r;
         r.input = dir.write("my 'odd' \"name\" Gr\xC3\xBC\xC3\x9F" "e \xE6\x96\x87.txt", "text\n");
         r.output = dir.path("my 'odd' \"name\" Gr\xC3\xBC\xC3\x9F" "e \xE6\x96\x87.pdf");
         r.arguments = test::quoted(r.input);
         r.printed = wrote(r.output, 1);
         r.firstPage = {"text"};
         return r;
     }},
    {"document information with parentheses, backslashes and letters beyond Latin",
     [](const test::TempDir& dir) {
         Job r = convert(dir, "text\n",
                         "--title " + test::quoted("(draft) C:\\new\\ \\(x\\)") + " --author " +
                             test::quoted("\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 \xE5\xAE\x89") + " --subject " +
                             test::quoted(")(") + " --keywords " + test::quoted("\\"));
         r.printed = wrote(r.output, 1);
         r.inPdf = {"\r/Title (\\(draft\\) C:\\\\new\\\\ \\\\\\(x\\\\\\))\r", "\r/Author <FEFF0410043D043D043000205B89>\r",
                    "\r/Subject (\\)\\()\r", "\r/Keywords (\\\\)\r"};
         return r;
     }},
};

TEST(BadInput, EachRunEndsClearlyAndLeavesNoBrokenDocument) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const Job r = c.prepare(dir);
        const auto inputBefore = snapshot(r.input);
        const auto outputBefore = snapshot(r.output);
        // A run that would hang (as on a pipe with no reader) ends all the same.
        auto [status, printed] = test::run("timeout 60 " + tool(dir, r.unprivileged) + " " + r.arguments);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(printed, r.printed);
        EXPECT_EQ(snapshot(r.input), inputBefore);
        for (const auto& name : dir.names()) EXPECT_EQ(name.find(".incomplete-"), std::string::npos) << name;
        switch (r.left) {
            case Left::Nothing:
                EXPECT_FALSE(fs::exists(fs::symlink_status(r.output)));
                break;
            case Left::Untouched:
                EXPECT_EQ(snapshot(r.output), outputBefore);
                break;
            case Left::Document: {
                const std::string pdf = readFile(r.output);
                EXPECT_EQ(test::structureProblem(pdf), "");
                if (!r.firstPage.empty()) {
                    const test::Pages pages = test::pageTexts(pdf);
                    ASSERT_FALSE(pages.empty());
                    EXPECT_EQ(pages[0], r.firstPage);
                }
                for (const std::string& line : r.inPdf) EXPECT_NE(pdf.find(line), std::string::npos) << line;
                break;
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
