// The output path under faults: a run that fails, is refused or is killed
// leaves it as it was; only a completed document takes its place, and nothing
// is ever written through a link found there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "fonts/world_abi.h"
#include "platform/interruption.h"
#include "quorvel/version.h"
#include "platform/module_check.h"
#include "support.h"

namespace quorvel {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

namespace fs = std::filesystem;
using test::quoted;
using test::readFile;
using test::undated;

// About 500 KB of text: sixty-odd chunks of output.
std::string longText(const std::string& word) {
    std::string text;
    for (int i = 0; i < 12000; ++i) text += word + " line " + std::to_string(i) + " of a text\n";
    return text;
}

// The unfinished file of a run writing into `dir`, once it holds some of the document.
std::optional<std::string> unfinished(const test::TempDir& dir) {
    for (const std::string& name : dir.names()) {
        std::error_code ec;
        if (name.find(".incomplete-") != std::string::npos && fs::file_size(dir.path(name), ec) > 0 && !ec)
            return name;
    }
    return std::nullopt;
}

// Why strace cannot slow a run here, or nothing when it can.
std::string noStrace() {
    static const std::string why = [] {
        auto [status, output] = test::run("strace -qq -o /dev/null true");
        return status == 0 ? std::string() : "strace cannot trace here: " + output;
    }();
    return why;
}

// Whether a small file system can be mounted here (root, and a system that lets it).
bool canMount() {
    static const bool can = [] {
        if (::geteuid() != 0) return false;
        test::TempDir dir;
        auto [status, output] = test::run("mount -t tmpfs -o size=64k quorvel-test " + quoted(dir.path(".")) +
                                          " && umount " + quoted(dir.path(".")));
        return status == 0;
    }();
    return can;
}

// quorvel-txt2pdf with every write held up for `delay` microseconds (under
// strace), started with the usual signal handling whatever the suite's is.
class SlowRun {
public:
    // Runs in `folder` when one is given; a signal that dumps core leaves no core file there.
    SlowRun(const std::string& arguments, int delay = 50000, const std::string& folder = ".") {
        const std::string command = "cd " + quoted(folder) + " && ulimit -c 0 && exec strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_enter=" +
                                    std::to_string(delay) + " " + QUORVEL_CLI + " " + arguments +
                                    " >/dev/null 2>&1";
        tracer_ = ::fork();
        if (tracer_ == 0) {
            for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~SlowRun() {
        if (tracer_ > 0 && !waited_) {
            ::kill(tracer_, SIGKILL);
            finish();
        }
    }
    SlowRun(const SlowRun&) = delete;
    SlowRun& operator=(const SlowRun&) = delete;

    // The converting process itself, the tracer's child (strace starts a few
    // short-lived ones of its own first, to learn what the system offers).
    pid_t tool() const {
        const std::string children = "/proc/" + std::to_string(tracer_) + "/task/" + std::to_string(tracer_) + "/children";
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(children);
            for (pid_t pid = 0; in >> pid;) {
                std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
                std::string name;
                if (comm >> name && std::string(QUORVEL_CLI).ends_with("/" + name)) return pid;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    // The wait status: strace ends as its child did, by the same signal.
    int finish() {
        int status = 0;
        ::waitpid(tracer_, &status, 0);
        waited_ = true;
        return status;
    }

private:
    pid_t tracer_ = -1;
    bool waited_ = false;
};

// Waits up to half a minute for `ready`.
bool await(const std::function<bool()>& ready) {
    for (int i = 0; i < 3000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Replacement, ASignalPartWayLeavesTheOutputAsItWas) {
    if (!noStrace().empty()) GTEST_SKIP() << noStrace();
    struct Case {
        int signal;
        bool old;  // an earlier document at the output path
    };
    for (const Case c : {Case{SIGTERM, true}, Case{SIGINT, false}, Case{SIGHUP, true}, Case{SIGKILL, true},
                         Case{SIGKILL, false}}) {
        SCOPED_TRACE(::strsignal(c.signal) + std::string(c.old ? ", over an old document" : ", no old document"));
        test::TempDir dir;
        const std::string input = dir.write("in.txt", longText("slow"));
        const std::string output = dir.path("out.pdf");
        if (c.old) dir.write("out.pdf", "%PDF-1.2 the document from before");
        SlowRun slow("-o " + quoted(output) + " " + quoted(input));
        const pid_t tool = slow.tool();
        ASSERT_GT(tool, 0);
        ASSERT_TRUE(await([&] { return unfinished(dir).has_value(); }));
        ::kill(tool, c.signal);
        const int status = slow.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        std::vector<std::string> left{"in.txt"};
        if (c.old) {
            left.push_back("out.pdf");
            EXPECT_EQ(readFile(output), "%PDF-1.2 the document from before");
        }
        if (c.signal == SIGKILL) {
            // Nothing can clean up after SIGKILL: the named unfinished file stays, the output is whole.
            const auto name = unfinished(dir);
            ASSERT_TRUE(name.has_value());
            EXPECT_TRUE(name->starts_with("out.pdf.incomplete-")) << *name;
            left.push_back(*name);
            std::sort(left.begin(), left.end());
        }
        EXPECT_EQ(dir.names(), left);
    }
}

TEST(Replacement, ALinkSwappedInPartWayIsReplacedNotWrittenThrough) {
    if (!noStrace().empty()) GTEST_SKIP() << noStrace();
    test::TempDir dir;
    const std::string input = dir.write("in.txt", longText("linked"));
    const std::string victim = dir.write("victim.txt", "not to be written\n");
    const std::string output = dir.path("out.pdf");
    SlowRun slow("-o " + quoted(output) + " " + quoted(input));
    ASSERT_TRUE(await([&] { return unfinished(dir).has_value(); }));
    fs::create_symlink(victim, output);
    const int status = slow.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(victim), "not to be written\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
    EXPECT_EQ(test::structureProblem(readFile(output)), "");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "out.pdf", "victim.txt"}));
}

TEST(Replacement, TwoRunsOnOneOutputLeaveOneWholeDocument) {
    if (!noStrace().empty()) GTEST_SKIP() << noStrace();
    test::TempDir dir;
    const std::string first = dir.write("first.txt", longText("first"));
    const std::string second = dir.write("second.txt", longText("second"));
    const std::string output = dir.path("out.pdf");
    std::string documents[2];
    for (int i = 0; i < 2; ++i) {
        auto [status, printed] = test::run(std::string(QUORVEL_CLI) + " -q -o " + quoted(dir.path("alone.pdf")) +
                                           " " + quoted(i == 0 ? first : second));
        ASSERT_EQ(status, 0) << printed;
        documents[i] = undated(readFile(dir.path("alone.pdf")));
    }
    fs::remove(dir.path("alone.pdf"));
    {
        SlowRun one("-o " + quoted(output) + " " + quoted(first), 5000);
        SlowRun other("-o " + quoted(output) + " " + quoted(second), 5000);
        EXPECT_EQ(one.finish(), 0);
        EXPECT_EQ(other.finish(), 0);
    }
    const std::string left = undated(readFile(output));
    EXPECT_TRUE(left == documents[0] || left == documents[1]);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"first.txt", "out.pdf", "second.txt"}));
}

TEST(Replacement, AFullFileSystemLeavesTheOutputAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    test::TempDir dir;
    const std::string small = dir.path("small");
    fs::create_directory(small);
    auto [mounted, why] = test::run("mount -t tmpfs -o size=256k quorvel-test " + quoted(small));
    if (mounted != 0) GTEST_SKIP() << "no small file system to fill: " << why;
    const std::string input = dir.write("in.txt", longText("full"));
    const std::string output = small + "/out.pdf";
    {
        std::ofstream(output) << "%PDF-1.2 the document from before";
    }
    auto [status, printed] = test::run(std::string(QUORVEL_CLI) + " -o " + quoted(output) + " " + quoted(input));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(small)) left.push_back(entry.path().filename().string());
    const std::string kept = readFile(output);
    test::run("umount " + quoted(small));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, "quorvel-txt2pdf: File '" + output + "' could not be written.\nNo space left on device\n");
    EXPECT_EQ(kept, "%PDF-1.2 the document from before");
    EXPECT_EQ(left, std::vector<std::string>{"out.pdf"});
}

TEST(Replacement, AFileSizeLimitIsAnOrdinaryWriteFailure) {
    test::TempDir dir;
    const std::string input = dir.write("in.txt", longText("limited"));
    const std::string output = dir.path("out.pdf");
    auto [status, printed] =
        test::run("ulimit -f 64 && " + std::string(QUORVEL_CLI) + " -o " + quoted(output) + " " + quoted(input));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, "quorvel-txt2pdf: File '" + output + "' could not be written.\nFile too large\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
}

extern "C" void profilersOwn(int) {}

// A signal the program was started ignoring, or that something (a profiler)
// already handles, keeps what it had; one left at its default is taken over.
TEST(Replacement, OnlySignalsAtTheirDefaultAreTakenOver) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGPROF, profilersOwn);
        std::signal(SIGQUIT, SIG_DFL);
        handleInterruptions();
        struct sigaction hup {}, prof {}, quit {};
        ::sigaction(SIGHUP, nullptr, &hup);
        ::sigaction(SIGPROF, nullptr, &prof);
        ::sigaction(SIGQUIT, nullptr, &quit);
        const bool kept = hup.sa_handler == SIG_IGN && prof.sa_handler == profilersOwn &&
                          quit.sa_handler != SIG_DFL && quit.sa_handler != SIG_IGN;
        ::_exit(kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Replacement, OneUnfinishedDocumentAtATimeIsKeptForASignal) {
    test::TempDir dir;
    const std::string first = dir.path("first.pdf.part");
    const std::string second = dir.path("second.pdf.part");
    ASSERT_TRUE(setPending(first.c_str()));
    EXPECT_FALSE(setPending(second.c_str()));  // refused, not written over the first
    forgetPending();
    ASSERT_TRUE(setPending(second.c_str()));
    forgetPending();

    // Conversions on two threads take it in turn, never both at once.
    std::atomic<int> holders{0};
    std::atomic<bool> together{false};
    std::atomic<int> started{0};
    const auto claim = [&](const std::string& path) {
        started.fetch_add(1);
        while (started.load() < 2) std::this_thread::yield();
        for (int i = 0; i < 100000; ++i) {
            if (!setPending(path.c_str())) continue;
            if (holders.fetch_add(1) > 0) together = true;
            holders.fetch_sub(1);
            forgetPending();
        }
    };
    std::thread one(claim, first);
    std::thread two(claim, second);
    one.join();
    two.join();
    EXPECT_FALSE(together);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Whether `pdf` is one whole document and nothing else: no message before
// its header or after its end.
void expectWholeDocument(const std::string& pdf) {
    EXPECT_TRUE(pdf.starts_with("%PDF-1.2\r")) << pdf.substr(0, 80);
    EXPECT_TRUE(pdf.ends_with("%%EOF\r")) << pdf.substr(pdf.size() > 80 ? pdf.size() - 80 : 0);
    EXPECT_EQ(test::structureProblem(pdf), "");
}

unsigned permissions(const std::string& path) {
    return static_cast<unsigned>(fs::status(path).permissions()) & 0777u;
}

// The line numbers `pdf` draws, in order, parted by spaces.
std::string lineNumbersOf(const std::string& pdf) {
    static constexpr std::string_view kNumber = "<</ActualText ()>> BDC (";
    std::string numbers;
    for (std::size_t at = 0; (at = pdf.find(kNumber, at)) != std::string::npos;) {
        at += kNumber.size();
        numbers += (numbers.empty() ? "" : " ") + pdf.substr(at, pdf.find(')', at) - at);
    }
    return numbers;
}

// What a fault left in the run's folder.
using Verdict = std::function<void(const test::TempDir&)>;

// Each kept to what the run must leave whatever else it held.
Verdict keeps(const std::string& name, const std::string& content) {
    return [=](const test::TempDir& dir) { EXPECT_EQ(readFile(dir.path(name)), content) << name; };
}

// The hostile round's faults, each as it was found: the run, through a shell
// in a folder of its own ($TOOL and $WINDOW name the programs), and what it
// must leave. A row with `partWay` is slowed down and that is done to it once
// part of its document is written.
TEST(Faults, EachFoundFaultStaysMended) {
    struct Fault {
        std::string name;
        std::function<void(const test::TempDir&)> prepare;
        std::string command;
        int status;           // the exit status; for a slowed run, -N: ended by signal N
        std::string message;  // standard output and error together (not looked at for a slowed run)
        Verdict verify;
        std::function<void(const test::TempDir&, pid_t)> partWay = nullptr;
        bool window = false;  // needs the window program
        // Needs strace, which the sanitizers' runtimes cannot work under; a
        // limit (ulimit) that their runtimes do not fit in; root, to mount.
        enum Needs { nothing, tracer, unsanitized, root } needs = nothing;
    };
    const auto text = [](const std::string& name, const std::string& content) {
        return [=](const test::TempDir& dir) { dir.write(name, content); };
    };
    const auto world = [](const test::TempDir& dir) {
        dir.write("w.txt", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n");  // Привет
        dir.write("bad.conf", "<fontconfig><dir>");
        dir.write("o.pdf", "%PDF-1.2 the document from before");
    };
    const auto wholeAt = [](const std::string& name) {
        return [=](const test::TempDir& dir) { expectWholeDocument(readFile(dir.path(name))); };
    };
    // A document of any version, complete.
    const auto complete = [](const std::string& name) {
        return [=](const test::TempDir& dir) {
            const std::string pdf = readFile(dir.path(name));
            EXPECT_TRUE(pdf.starts_with("%PDF-1.")) << pdf.substr(0, 80);
            EXPECT_EQ(test::structureProblem(pdf), "");
        };
    };
    const auto fifo = [](const std::string& name) {
        return [=](const test::TempDir& dir) {
            dir.write("in.txt", "streamed\n");
            ASSERT_EQ(::mkfifo(dir.path(name).c_str(), 0600), 0);
        };
    };
    const auto streamed = [](const std::string& name) {
        return [=](const test::TempDir& dir) {
            EXPECT_EQ(test::pageTexts(readFile(dir.path("got.pdf"))), (test::Pages{{"streamed"}}));
            EXPECT_TRUE(fs::is_fifo(dir.path(name)));
        };
    };
    // Lines of world text, about 700 KB of document, with an earlier one beside them.
    const auto worldPages = [](const test::TempDir& dir) {
        std::string body;
        for (int i = 0; i < 3000; ++i)
            body += "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 line " +
                    std::to_string(i) + " of a text\n";  // नमस्ते
        dir.write("indic.txt", body);
        dir.write("o.pdf", "%PDF-1.2 the document from before");
    };
    // 3,000 plain lines, then one that needs PDF 1.5: the header is long gone when it comes.
    const auto lateWorld = [](const test::TempDir& dir) {
        std::string body;
        for (int i = 0; i < 3000; ++i) body += "plain line " + std::to_string(i) + "\n";
        dir.write("late.txt", body + "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87\n");
        dir.write("o.pdf", "%PDF-1.2 the document from before");
    };
    const auto keptOld = [](const test::TempDir& dir) {
        EXPECT_EQ(readFile(dir.path("o.pdf")), "%PDF-1.2 the document from before");
        for (const std::string& name : dir.names()) EXPECT_EQ(name.find(".incomplete-"), std::string::npos) << name;
    };
    const std::string badFonts = "FONTCONFIG_FILE=\"$PWD/bad.conf\" ";
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    const std::string stdoutClash = "quorvel-txt2pdf: 'notes.txt' is also standard output, so it would be written while it is read.\n"
                                    "Run with --help for the options.\n";

    std::vector<Fault> faults = {
        // F1: a closed standard descriptor was handed to the document being written.
        {"fontconfig's complaint with standard error closed", world, badFonts + "\"$TOOL\" -q w.txt -o o.pdf 2>&-", 0,
         "", wholeAt("o.pdf")},
        {"the window program with all three closed", world, badFonts + noDisplay + "\"$WINDOW\" w.txt <&- >&- 2>&-", 0,
         "", wholeAt("w.pdf"), nullptr, true},
        // F4: a truncated module beside the program crashed it inside dlopen. It is
        // named now, and the copy never reaches for the module of the build it came from.
        {"a truncated module beside the program", world,
         "cp \"$TOOL\" ./tool && head -c 100000 \"$MODULE\" > quorvel-world.so && ./tool -q w.txt -o o.pdf 2> err; "
         "s=$?; sed \"s#$(pwd)/##\" err; rm err; exit $s",
         1,
         "quorvel-txt2pdf: The fonts for the characters outside Windows-1252 cannot be used: quorvel-world.so is damaged "
         "(100000 bytes, fewer than its headers describe).\n",
         [](const test::TempDir& dir) {
             EXPECT_EQ(readFile(dir.path("o.pdf")), "%PDF-1.2 the document from before");
             EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.conf", "o.pdf", "quorvel-world.so", "tool", "w.txt"}));
         }},
        // F2: an output that is a stream is written as one, never replaced by a file.
        {"/dev/fd/1 that is a file", text("in.txt", "streamed\n"), "\"$TOOL\" -q in.txt -o /dev/fd/1 > got.pdf", 0, "",
         [](const test::TempDir& dir) {
             EXPECT_EQ(test::pageTexts(readFile(dir.path("got.pdf"))), (test::Pages{{"streamed"}}));
         }},
        {"a link to standard output, as /dev/stdout is",
         [](const test::TempDir& dir) {
             dir.write("in.txt", "streamed\n");
             fs::create_symlink("/proc/self/fd/1", dir.path("stdout"));
         },
         "\"$TOOL\" -q in.txt -o stdout | cat > got.pdf", 0, "",
         [](const test::TempDir& dir) {
             EXPECT_EQ(test::pageTexts(readFile(dir.path("got.pdf"))), (test::Pages{{"streamed"}}));
             EXPECT_TRUE(fs::is_symlink(dir.path("stdout")));
         }},
        {"a FIFO", fifo("pipe"), "timeout 10 cat pipe > got.pdf & \"$TOOL\" -q in.txt -o pipe; s=$?; wait; exit $s", 0, "",
         streamed("pipe")},
        {"a link to a FIFO",
         [&](const test::TempDir& dir) {
             fifo("pipe")(dir);
             fs::create_symlink("pipe", dir.path("link"));
         },
         "timeout 10 cat pipe > got.pdf & \"$TOOL\" -q in.txt -o link; s=$?; wait; exit $s", 0, "",
         [&](const test::TempDir& dir) {
             streamed("pipe")(dir);
             EXPECT_TRUE(fs::is_symlink(dir.path("link")));
         }},
        {"a link to a folder",
         [](const test::TempDir& dir) {
             dir.write("in.txt", "text\n");
             fs::create_directory(dir.path("docs"));
             fs::create_directory_symlink("docs", dir.path("out.pdf"));
         },
         "\"$TOOL\" in.txt -o out.pdf", 1,
         "quorvel-txt2pdf: File 'out.pdf' could not be written.\nNot a regular file\n",
         [](const test::TempDir& dir) {
             EXPECT_TRUE(fs::is_symlink(dir.path("out.pdf")));
             EXPECT_TRUE(fs::is_empty(dir.path("docs")));
         }},
        // F3: the output's folder, reached through a link swapped part-way.
        {"a folder link swapped part-way",
         [](const test::TempDir& dir) {
             dir.write("in.txt", longText("swapped"));
             fs::create_directory(dir.path("a"));
             fs::create_directory(dir.path("b"));
             fs::create_directory_symlink("a", dir.path("current"));
         },
         "-o current/out.pdf in.txt", 0, "",
         [](const test::TempDir& dir) {
             std::vector<std::string> inA, inB;
             for (const auto& entry : fs::directory_iterator(dir.path("a"))) inA.push_back(entry.path().filename());
             for (const auto& entry : fs::directory_iterator(dir.path("b"))) inB.push_back(entry.path().filename());
             EXPECT_EQ(inA, std::vector<std::string>{"out.pdf"});  // finished where it was begun
             EXPECT_EQ(inB, std::vector<std::string>{});
             expectWholeDocument(readFile(dir.path("a/out.pdf")));
         },
         [](const test::TempDir& dir, pid_t) {
             fs::create_directory_symlink("b", dir.path("next"));
             fs::rename(dir.path("next"), dir.path("current"));
         }},
        // F6: many inputs are checked against each other in linear time.
        {"10,000 inputs, the last sharing the first one's output",
         [](const test::TempDir& dir) {
             for (int i = 0; i < 10000; ++i) dir.write("f" + std::to_string(i) + ".txt", "x\n");
             dir.write("f0.csv", "x\n");
         },
         "timeout 5 \"$TOOL\" $(seq -f 'f%g.txt' 0 9999) f0.csv", 2,
         "quorvel-txt2pdf: 'f0.txt' and 'f0.csv' would both be written to 'f0.pdf'.\nRun with --help for the options.\n",
         [](const test::TempDir& dir) { EXPECT_FALSE(fs::exists(dir.path("f0.pdf"))); }},
        // F8: standard output that is the input.
        {"standard output appended to the input", text("notes.txt", "notes\n"), "\"$TOOL\" notes.txt -o - >> notes.txt",
         2, stdoutClash, keeps("notes.txt", "notes\n")},
        {"the report appended to the input", text("notes.txt", "notes\n"), "\"$TOOL\" notes.txt >> notes.txt", 2,
         stdoutClash, keeps("notes.txt", "notes\n")},
        {"standard input and output on one file", text("notes.txt", "notes\n"), "\"$TOOL\" - -o - <> notes.txt >&0", 2,
         "quorvel-txt2pdf: standard input and standard output are one file, which would be written while it is "
         "read.\nRun with --help for the options.\n",
         keeps("notes.txt", "notes\n")},
        // F9: an empty output name, most often a variable never set.
        {"-o \"\"",
         [](const test::TempDir& dir) {
             dir.write("keep.txt", "text\n");
             dir.write("keep.pdf", "%PDF-1.2 kept");
         },
         "\"$TOOL\" keep.txt -o \"$UNSET\"", 2,
         "quorvel-txt2pdf: --output needs a file name; it was given an empty one.\nRun with --help for the options.\n",
         keeps("keep.pdf", "%PDF-1.2 kept")},
        // A replaced document keeps its permission bits; a new one follows the umask.
        {"a private document replaced",
         [](const test::TempDir& dir) {
             dir.write("in.txt", "text\n");
             fs::permissions(dir.write("p.pdf", "%PDF-1.2 private"), fs::perms(0600));
         },
         "umask 022; \"$TOOL\" -q in.txt -o p.pdf", 0, "",
         [](const test::TempDir& dir) { EXPECT_EQ(permissions(dir.path("p.pdf")), 0600u); }},
        {"a shared document replaced under a strict umask",
         [](const test::TempDir& dir) {
             dir.write("in.txt", "text\n");
             fs::permissions(dir.write("p.pdf", "%PDF-1.2 shared"), fs::perms(0644));
         },
         "umask 077; \"$TOOL\" -q in.txt -o p.pdf && \"$TOOL\" -q in.txt -o new.pdf", 0, "",
         [](const test::TempDir& dir) {
             EXPECT_EQ(permissions(dir.path("p.pdf")), 0644u);
             EXPECT_EQ(permissions(dir.path("new.pdf")), 0600u);
         }},
        // The window's command-line name cut four characters from any name.
        {"quorvel-pdf chapter1 beside an unrelated chap.pdf",
         [](const test::TempDir& dir) {
             dir.write("chapter1", "Chapter one\n");
             dir.write("chap.pdf", "%PDF-1.2 unrelated");
         },
         noDisplay + "\"$WINDOW\" chapter1", 0, "",
         [](const test::TempDir& dir) {
             EXPECT_EQ(readFile(dir.path("chap.pdf")), "%PDF-1.2 unrelated");
             EXPECT_EQ(test::pageTexts(readFile(dir.path("chapter1.pdf"))), (test::Pages{{"Chapter one"}}));
         },
         nullptr, true},
        // F10: a file name that is not valid UTF-8.
        {"quorvel-pdf with a Latin-1 file name",
         [](const test::TempDir& dir) { dir.write("caf\xE9.txt", "Caf\xE9\n"); },
         noDisplay + "\"$WINDOW\" \"$(printf 'caf\\351.txt')\"", 0, "",
         [](const test::TempDir& dir) {
             EXPECT_EQ(test::pageTexts(readFile(dir.path("caf\xE9.pdf"))), (test::Pages{{"Caf\xE9"}}));
         },
         nullptr, true},
        // F5: a display that takes the connection and never answers counts as none.
        {"a display that never answers",
         text("notes.txt", "notes\n"),
         "n=$((6000 + $$ % 1000)); s=/tmp/.X11-unix/X$n; mkdir -p /tmp/.X11-unix; rm -f $s; "
         "python3 -c 'import socket, sys, time; l = socket.socket(socket.AF_UNIX); l.bind(sys.argv[1]); l.listen(); "
         "time.sleep(60)' $s & while [ ! -S $s ]; do sleep 0.05; done; "
         "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:$n timeout 20 \"$WINDOW\" notes.txt; r=$?; "
         "kill $!; rm -f $s; exit $r",
         0, "", wholeAt("notes.pdf"), nullptr, true},
        // Long clusters and headers take time that grows with their length alone.
        {"e and 100,000 combining marks",
         [](const test::TempDir& dir) {
             std::string marks = "e";
             for (int i = 0; i < 100000; ++i) marks += "\xCC\x81";  // U+0301
             dir.write("marks.txt", marks + "\n");
         },
         "timeout 20 \"$TOOL\" -q marks.txt -o marks.pdf", 0, "", complete("marks.pdf")},
        {"50,000 hearts joined by ZWJ",
         [](const test::TempDir& dir) {
             std::string hearts = "\xE2\x9D\xA4";  // U+2764
             for (int i = 1; i < 50000; ++i) hearts += "\xE2\x80\x8D\xE2\x9D\xA4";
             dir.write("hearts.txt", hearts + "\n");
         },
         "timeout 20 \"$TOOL\" -q hearts.txt -o hearts.pdf", 0, "", complete("hearts.pdf")},
        {"a header text of 128,000 characters on 20 pages", text("in.txt", std::string(1180, '\n')),
         "timeout 20 \"$TOOL\" -q in.txt -o o.pdf --header-text \"$(head -c 128000 /dev/zero | tr '\\0' x)\"", 0, "",
         wholeAt("o.pdf")},
        // Form feeds end the page where they stand.
        {"form feeds in a line and at the very end", text("in.txt", "one\ftwo\nthree\fa\fb\f"),
         "\"$TOOL\" -q in.txt -o o.pdf", 0, "",
         [](const test::TempDir& dir) {
             EXPECT_EQ(test::pageTexts(readFile(dir.path("o.pdf"))), (test::Pages{{"one"}, {"two", "three"}, {"a"}, {"b"}}));
         }},
        // Escape sequences go whole, as a terminal takes them.
        {"tput sgr0's designation and a DCS string", text("in.txt", "x\x1b(By\x1bPq#1\x1b\\z\n"),
         "\"$TOOL\" -q in.txt -o o.pdf", 0, "",
         [](const test::TempDir& dir) { EXPECT_EQ(test::pageTexts(readFile(dir.path("o.pdf"))), (test::Pages{{"xyz"}})); }},
        // Headers: an ellipsis only where text is cut, no items overlapping, a header without a title.
        {"a header text that fits off the centre", text("in.txt", "x\n"),
         "\"$TOOL\" -q in.txt -o o.pdf --paper a5 --size 16 --header-text 'Release notes'", 0, "",
         [](const test::TempDir& dir) {
             EXPECT_NE(readFile(dir.path("o.pdf")).find("(Release notes) Tj"), std::string::npos);
         }},
        {"an empty header text", text("in.txt", "x\n"), "\"$TOOL\" -q in.txt -o o.pdf --header-text ''", 0, "",
         [](const test::TempDir& dir) {
             const std::string pdf = readFile(dir.path("o.pdf"));
             const std::size_t page = pdf.find("(Page 1 of 1) Tj\r");
             ASSERT_NE(page, std::string::npos);
             // The header's stream holds the date, then the page's number: nothing between them.
             const std::size_t header = pdf.rfind("BT\r", page);
             ASSERT_NE(header, std::string::npos);
             const std::string before = pdf.substr(header, page - header);
             EXPECT_EQ(before.find(" Tj\r"), before.rfind(" Tj\r")) << before;
             EXPECT_NE(before.find(" Tj\r"), std::string::npos) << before;
         }},
        {"a header on paper too narrow for its page number", text("in.txt", "x\n"),
         "\"$TOOL\" -q in.txt -o o.pdf --header --paper 1.5x6", 2,
         "quorvel-txt2pdf: The paper, 1.5 inches wide, is too narrow for the header's page number.\n"
         "Run with --help for the options.\n",
         [](const test::TempDir& dir) { EXPECT_FALSE(fs::exists(dir.path("o.pdf"))); }},
        // Line numbers: the lines an editor numbers, in a gutter that fits the largest.
        {"-n on a log with progress lines parted by a lone CR", text("log.txt", "log\n10%\r20%\rdone\nend\n"),
         "\"$TOOL\" -q -n log.txt -o o.pdf", 0, "",
         [](const test::TempDir& dir) { EXPECT_EQ(lineNumbersOf(readFile(dir.path("o.pdf"))), "1 2 3"); }},
        {"-n on 1,000,062 lines of standard input", [](const test::TempDir&) {},
         "seq 1000062 | sed s/^/L/ | \"$TOOL\" -q -n - -o o.pdf", 0, "",
         [](const test::TempDir& dir) {
             // Six digits and a space in Times-Roman 10, then seven, the text moved right by a
             // digit from there on, the next page beginning there too.
             const std::string pdf = readFile(dir.path("o.pdf"));
             EXPECT_NE(pdf.find("-35 -12 Td /Artifact BMC /Span <</ActualText ()>> BDC (999999) Tj"), std::string::npos);
             EXPECT_NE(pdf.find("(L999999) Tj\r5 0 Td\r-40 -12 Td /Artifact BMC /Span <</ActualText ()>> BDC (1000000) Tj"),
                       std::string::npos);
             EXPECT_NE(pdf.find("1 0 0 1 90 752 Tm\r12 TL\r-40 -12 Td /Artifact BMC /Span <</ActualText ()>> BDC (1000051) Tj"),
                       std::string::npos);
         }},
        // Write failures on the world-text path ended in SIGABRT (exit 134),
        // no message and the unfinished file left: the release program's own
        // C++ runtime could not pass the error through the module's frames.
        {"a full file system on the world-text path", worldPages,
         "mkdir small && mount -t tmpfs -o size=256k quorvel-test small && cp o.pdf small/o.pdf; "
         "\"$TOOL\" -q indic.txt -o small/o.pdf; s=$?; ls -A small > left; cp small/o.pdf o.pdf; umount small; "
         "rmdir small; exit $s",
         1, "quorvel-txt2pdf: File 'small/o.pdf' could not be written.\nNo space left on device\n",
         [&](const test::TempDir& dir) {
             keptOld(dir);
             EXPECT_EQ(readFile(dir.path("left")), "o.pdf\n");
         },
         nullptr, false, Fault::root},
        {"ulimit -f 100 on the world-text path", worldPages, "ulimit -f 100; \"$TOOL\" -q indic.txt -o o.pdf", 1,
         "quorvel-txt2pdf: File 'o.pdf' could not be written.\nFile too large\n", keptOld},
        {"-o - into /dev/full on the world-text path", worldPages, "\"$TOOL\" -q indic.txt -o - > /dev/full", 1,
         "quorvel-txt2pdf: File '-' could not be written.\nNo space left on device\n", keptOld},
        {"-o - into a pipe closed early, SIGPIPE ignored, on the world-text path", worldPages,
         "trap '' PIPE; { \"$TOOL\" -q indic.txt -o - 2> err; echo $? > status; } | head -c 100 > /dev/null; "
         "cat err; exit $(cat status)",
         1,
         "quorvel-txt2pdf: File '-' could not be written.\nBroken pipe\n"
         "quorvel-txt2pdf: The document on standard output is incomplete.\n",
         keptOld},
        // The header's version, written last over the first line, failed without the system's words.
        {"an I/O error on the late header version", lateWorld,
         "strace -f -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:error=EIO \"$TOOL\" -q late.txt -o o.pdf", 1,
         "quorvel-txt2pdf: File 'o.pdf' could not be written.\nInput/output error\n", keptOld, nullptr, false,
         Fault::tracer},
        // Standard output closed was /dev/null by the time the document went there: exit 0, nothing written.
        {"-o - with standard output closed", text("in.txt", "text\n"), "\"$TOOL\" -q in.txt -o - >&-", 1,
         "quorvel-txt2pdf: File '-' could not be written: standard output is closed.\n",
         [](const test::TempDir& dir) { EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"}); }},
        {"- -o - with standard output closed", text("in.txt", "text\n"), "\"$TOOL\" - -o - < in.txt >&-", 1,
         "quorvel-txt2pdf: File '-' could not be written: standard output is closed.\n",
         [](const test::TempDir& dir) { EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"}); }},
        // A FIFO swapped for a link to a file between the look and the open:
        // the document went into the file the link named.
        {"a FIFO swapped for a link to a file as it is opened",
         [&](const test::TempDir& dir) {
             fifo("pipe")(dir);
             dir.write("victim.txt", "not to be written\n");
         },
         "(sleep 0.5; rm pipe; ln -s victim.txt pipe) & timeout 20 strace -f -qq -o /dev/null -P pipe -e trace=openat "
         "-e inject=openat:delay_enter=1500000 \"$TOOL\" -q in.txt -o pipe 2> err; s=$?; wait; grep -v '^strace:' err; "
         "exit $s",
         1, "quorvel-txt2pdf: File 'pipe' could not be written.\nIt was replaced by a link while it was being opened.\n",
         [](const test::TempDir& dir) {
             EXPECT_EQ(readFile(dir.path("victim.txt")), "not to be written\n");
             EXPECT_TRUE(fs::is_symlink(dir.path("pipe")));
         },
         nullptr, false, Fault::tracer},
        // A streamed document kept the header it began with, PDF 1.2, under lines that need 1.5.
        {"a streamed document whose late lines need PDF 1.5", lateWorld, "\"$TOOL\" -q late.txt -o - > got.pdf", 0, "",
         [](const test::TempDir& dir) {
             const std::string pdf = readFile(dir.path("got.pdf"));
             EXPECT_TRUE(pdf.starts_with("%PDF-1.2\r"));
             EXPECT_NE(pdf.find("/Type /Catalog\r/Pages 3 0 R\r/Version /1.5\r>>"), std::string::npos);
             EXPECT_EQ(test::structureProblem(pdf), "");
         }},
        // --compress: whether a streamed header could still take the version
        // hung on when the compressing thread handed its pages back.
        {"--compress, run after run, on one processor and two",
         [](const test::TempDir& dir) {
             // Documents about the size past which the header is sent before
             // the body ends, where that came to hang on the thread's timing.
             for (int lines = 3400; lines <= 3800; lines += 20) {
                 std::string body;
                 for (int i = 0; i < lines; ++i)
                     body += "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 " + std::to_string(i) + "\n";
                 dir.write("t" + std::to_string(lines) + ".txt", body);
             }
         },
         "for t in t*.txt; do for run in 1 2; do \"$TOOL\" -q --compress $t -o - | LC_ALL=C sed -E 's/D:[0-9]{14}//' | "
         "md5sum; taskset -c 0 \"$TOOL\" -q --compress $t -o - | LC_ALL=C sed -E 's/D:[0-9]{14}//' | md5sum; done | "
         "sort -u | wc -l; done | sort -u",
         0, "1\n", [](const test::TempDir&) {}},
        // A compressing thread that could not start failed the run with "Resource temporarily unavailable".
        {"--compress where no thread can start", text("in.txt", longText("compressed")),
         "ulimit -v 12000; \"$TOOL\" -q --compress in.txt -o o.pdf", 0, "", wholeAt("o.pdf"), nullptr, false,
         Fault::unsanitized},
        // A FIFO in the module's place held both programs for good.
        {"a module path that is a FIFO",
         [&](const test::TempDir& dir) {
             world(dir);
             fs::create_directory(dir.path("m"));
             ASSERT_EQ(::mkfifo(dir.path("m/quorvel-world.so").c_str(), 0600), 0);
         },
         "QUORVEL_MODULE_DIR=\"$PWD/m\" timeout 20 \"$TOOL\" -q w.txt -o o.pdf 2> err; s=$?; sed \"s#$PWD/##\" err; exit $s",
         1,
         "quorvel-txt2pdf: The fonts for the characters outside Windows-1252 cannot be used: m/quorvel-world.so is not "
         "a regular file.\n",
         keeps("o.pdf", "%PDF-1.2 the document from before")},
        {"the window program with a module path that is a FIFO",
         [&](const test::TempDir& dir) {
             world(dir);
             fs::create_directory(dir.path("m"));
             ASSERT_EQ(::mkfifo(dir.path("m/quorvel-world.so").c_str(), 0600), 0);
         },
         "QUORVEL_MODULE_DIR=\"$PWD/m\" " + noDisplay + "timeout 20 \"$WINDOW\" w.txt > out 2>&1; s=$?; "
         "grep -c 'm/quorvel-world.so is not a regular file' out; exit $s",
         1, "1\n", keeps("o.pdf", "%PDF-1.2 the document from before"), nullptr, true},
        // ulimit -s 64 ended the world-text path with SIGSEGV in fontconfig's parser.
        {"ulimit -s 64 on the world-text path", world, "ulimit -s 64; \"$TOOL\" -q w.txt -o o.pdf", 0, "", wholeAt("o.pdf"),
         nullptr, false, Fault::unsanitized},
        // Memory ran out with the words "std::bad_alloc".
        {"too little memory", text("in.txt", longText("memory")), "ulimit -v 6000; \"$TOOL\" -q in.txt -o o.pdf", 1,
         "quorvel-txt2pdf: There was not enough memory to finish the conversion (the memory limit, ulimit -v, may be "
         "too low).\n",
         [](const test::TempDir& dir) { EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"}); }, nullptr, false,
         Fault::unsanitized},
        // A file of /proc that bash opened for the process it became reads as
        // nothing once that process is the program: it was called empty.
        {"/proc/self/maps as standard input", [](const test::TempDir&) {},
         "bash -c '\"$TOOL\" - -o o.pdf < /proc/self/maps' 2> err; s=$?; sed -E 's#/proc/[0-9]+/#/proc/N/#' err; exit $s",
         1,
         "quorvel-txt2pdf: Standard input (/proc/N/maps) gave nothing to read: the system makes that file up as it is "
         "read, and it held nothing for this program.\n",
         [](const test::TempDir& dir) { EXPECT_EQ(dir.names(), std::vector<std::string>{"err"}); }},
        // The window program said its document was done, then ended with 1,
        // when the file it converted from the command line was gone at the end.
        {"the window program with its input deleted part-way", text("notes.txt", longText("deleted")),
         "(while ! ls notes.pdf.incomplete-* > /dev/null 2>&1; do sleep 0.01; done; rm notes.txt) & " + noDisplay +
             "strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_enter=20000 \"$WINDOW\" notes.txt; s=$?; "
             "wait; exit $s",
         0, "", wholeAt("notes.pdf"), nullptr, true, Fault::tracer},
        {"the window program with its input emptied part-way", text("notes.txt", longText("emptied")),
         "(while ! ls notes.pdf.incomplete-* > /dev/null 2>&1; do sleep 0.01; done; : > notes.txt) & " + noDisplay +
             "strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_enter=20000 \"$WINDOW\" notes.txt; s=$?; "
             "wait; exit $s",
         0, "", wholeAt("notes.pdf"), nullptr, true, Fault::tracer},
    };
    // The other signals that end a program: each removes the unfinished document too.
    // (SIGPWR, SIGSTKFLT, SIGIO, SIGTRAP, SIGSYS and the real-time signals left it behind.)
    for (int signal : {SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT, SIGIO,
                       SIGTRAP, SIGSYS, SIGRTMIN, SIGRTMIN + 7, SIGRTMAX}) {
        faults.push_back({std::string(::strsignal(signal)) + " part-way",
                          [](const test::TempDir& dir) {
                              dir.write("in.txt", longText("signalled"));
                              dir.write("out.pdf", "%PDF-1.2 the document from before");
                          },
                          "-o out.pdf in.txt", -signal, "",
                          [](const test::TempDir& dir) {
                              EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "out.pdf"}));
                              EXPECT_EQ(readFile(dir.path("out.pdf")), "%PDF-1.2 the document from before");
                          },
                          [signal](const test::TempDir&, pid_t tool) { ::kill(tool, signal); }});
    }

#ifdef QUORVEL_WINDOW_PROGRAM
    const bool window = fs::exists(QUORVEL_WINDOW_PROGRAM);
    const std::string windowProgram = QUORVEL_WINDOW_PROGRAM;
#else
    const bool window = false;
    const std::string windowProgram;
#endif
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        if (fault.window && !window) continue;  // the window program is not built
        if (fault.needs == Fault::tracer && (!noStrace().empty() || kSanitized)) continue;
        if (fault.needs == Fault::unsanitized && kSanitized) continue;
        if (fault.needs == Fault::root && !canMount()) continue;
        test::TempDir dir;
        fault.prepare(dir);
        if (fault.partWay) {
            // Slowed by a tracer, which the sanitizers' runtimes cannot work under.
            if (!noStrace().empty() || kSanitized) continue;
            SlowRun slow(fault.command, 50000, dir.path("."));
            const pid_t tool = slow.tool();
            ASSERT_GT(tool, 0);
            ASSERT_TRUE(await([&] {
                std::error_code ec;  // files come and go meanwhile
                for (auto entry = fs::recursive_directory_iterator(dir.path("."), ec);
                     !ec && entry != fs::recursive_directory_iterator(); entry.increment(ec))
                    if (entry->path().filename().string().find(".incomplete-") != std::string::npos &&
                        fs::file_size(entry->path(), ec) > 0 && !ec)
                        return true;
                return false;
            }));
            fault.partWay(dir, tool);
            const int status = slow.finish();
            if (fault.status < 0)
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == -fault.status) << status;
            else
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == fault.status) << status;
        } else {
            auto [status, printed] = test::run("TOOL=" + quoted(QUORVEL_CLI) + " WINDOW=" + quoted(windowProgram) +
                                               " MODULE=" + quoted(QUORVEL_WORLD_MODULE_FILE) +
                                               "; export TOOL WINDOW MODULE; cd " + quoted(dir.path(".")) + " && { " +
                                               fault.command + "; }");
            EXPECT_EQ(status, fault.status) << printed;
            EXPECT_EQ(printed, fault.message);
        }
        fault.verify(dir);
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A module is looked at before it is loaded: one cut short anywhere, or no
// module at all, is named with the reason instead of crashing the program.
TEST(Faults, ADamagedModuleIsRefusedBeforeItIsLoaded) {
    const std::string module = readFile(QUORVEL_WORLD_MODULE_FILE);
    ASSERT_GT(module.size(), 4096u);
    test::TempDir dir;
    EXPECT_EQ(moduleDamage(QUORVEL_WORLD_MODULE_FILE), "");
    const struct {
        std::string content;
        std::string reason;
    } cases[] = {
        {module.substr(0, module.size() / 2), "bytes, fewer than its headers describe)"},
        {module.substr(0, module.size() - 1), "bytes, fewer than its headers describe)"},
        {module.substr(0, 4096), "bytes, fewer than its headers describe)"},
        {module.substr(0, 40), "is damaged (not an ELF object)"},  // shorter than the header itself
        {"", "is damaged (not an ELF object)"},
        {"#!/bin/sh\necho not a module\n", "is damaged (not an ELF object)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.size());
        const std::string path = dir.write("quorvel-world.so", c.content);
        const std::string damage = moduleDamage(path);
        EXPECT_TRUE(damage.starts_with(path + " is damaged")) << damage;
        EXPECT_NE(damage.find(c.reason), std::string::npos) << damage;
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A module of another build is refused, by what its table says of itself,
// with both versions and where it was found: its functions may take other
// arguments than the engine would pass.
TEST(Faults, AModuleOfAnotherBuildIsRefused) {
    const struct {
        const char* folder;
        std::string theirs;
    } cases[] = {
        {"older-module", "version 1.9 (interface 1)"},
        {"newer-module", "version " QUORVEL_VERSION " (interface 99)"},
    };
    test::TempDir dir;
    const std::string input = dir.write("cyrillic.txt", "\xD0\x96\xD1\x83\xD0\xBA\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = std::string(QUORVEL_OTHER_MODULES) + "/" + c.folder;
        auto [status, printed] = test::run("QUORVEL_MODULE_DIR=" + quoted(folder) + " " + quoted(QUORVEL_CLI) +
                                           " -q -o " + quoted(dir.path("out.pdf")) + " " + quoted(input));
        EXPECT_EQ(status, 1) << printed;
        EXPECT_NE(printed.find("cannot be used: the module " + folder + "/quorvel-world.so is of " + c.theirs +
                               ", and this program of version " QUORVEL_VERSION " (interface " +
                               std::to_string(QUORVEL_WORLD_INTERFACE) + ")."),
                  std::string::npos)
            << printed;
        EXPECT_FALSE(fs::exists(dir.path("out.pdf")));
    }
}

}  // namespace
}  // namespace quorvel
