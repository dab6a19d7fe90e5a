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

#include "platform/interruption.h"
#include "support.h"

namespace quorvel {
namespace {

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

// quorvel-txt2pdf with every write held up for `delay` microseconds (under
// strace), started with the usual signal handling whatever the suite's is.
class SlowRun {
public:
    SlowRun(const std::string& arguments, int delay = 50000) {
        const std::string command = "exec strace -qq -o /dev/null -e trace=write -e inject=write:delay_enter=" +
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
    EXPECT_EQ(printed, "File '" + output + "' could not be written.\nNo space left on device\n");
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
    EXPECT_EQ(printed, "File '" + output + "' could not be written.\nFile too large\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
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
