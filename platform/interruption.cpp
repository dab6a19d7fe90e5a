// Signal handling that removes the document being written.
#include "platform/interruption.h"

#include <atomic>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {

namespace {

// Filled before `armed` is set, read only while it is: a handler on any thread
// sees a whole path. `taken` is won by one writer at a time, so conversions on
// two threads never fill it at once.
char pendingPath[8192];
int pendingFolder = -1;  // the folder descriptor the path is relative to
std::atomic<bool> armed{false};
std::atomic<bool> taken{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifndef _WIN32
void onInterruption(int signal) {
    if (armed.load(std::memory_order_acquire)) ::unlinkat(pendingFolder, pendingPath, 0);
    // Ended by the signal itself, so the parent sees why; it arrives once this
    // handler returns, as it is blocked until then.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

}  // namespace

#ifndef _WIN32
std::span<const int> endingSignals() {
    static const std::vector<int> signals = [] {
        // Every signal whose default is to end the program, but SIGKILL and
        // SIGSTOP, which cannot be caught, and SIGXFSZ, which is ignored.
        std::vector<int> all{SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                             SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,  SIGABRT, SIGBUS,  SIGFPE,  SIGILL,
                             SIGSEGV,   SIGPIPE};
#ifdef SIGPWR
        all.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
        all.push_back(SIGSTKFLT);
#endif
#ifdef SIGIO
        all.push_back(SIGIO);
#endif
#ifdef SIGLOST
        if (SIGLOST != SIGPWR) all.push_back(SIGLOST);
#endif
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) all.push_back(signal);
        return all;
    }();
    return signals;
}
#endif

void handleInterruptions() {
#ifndef _WIN32
    for (int signal : endingSignals()) {
        struct sigaction now {};
        // An ignored signal stays ignored (SIGHUP under nohup), and one that
        // is already handled keeps its handler (SIGPROF under a profiler).
        if (::sigaction(signal, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL)
            continue;
        struct sigaction handling {};
        handling.sa_handler = onInterruption;
        sigemptyset(&handling.sa_mask);
        ::sigaction(signal, &handling, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool setPending(const char* path) {
#ifndef _WIN32
    return setPending(AT_FDCWD, path);
#else
    return setPending(-1, path);
#endif
}

bool setPending(int folder, const char* name) {
    const std::size_t length = std::strlen(name);
    if (length >= sizeof pendingPath) return false;
    bool free = false;
    if (!taken.compare_exchange_strong(free, true, std::memory_order_acquire)) return false;
    std::memcpy(pendingPath, name, length + 1);
    pendingFolder = folder;
    armed.store(true, std::memory_order_release);
    return true;
}

void forgetPending() {
    armed.store(false, std::memory_order_release);
    taken.store(false, std::memory_order_release);
}

}  // namespace quorvel
