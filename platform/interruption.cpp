// Signal handling that removes the document being written.
#include "platform/interruption.h"

#include <atomic>
#include <cstring>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

namespace quorvel {

namespace {

// Filled before `armed` is set, read only while it is: a handler on any thread
// sees a whole path. `taken` is won by one writer at a time, so conversions on
// two threads never fill it at once.
char pendingPath[8192];
std::atomic<bool> armed{false};
std::atomic<bool> taken{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifndef _WIN32
void onInterruption(int signal) {
    if (armed.load(std::memory_order_acquire)) ::unlink(pendingPath);
    // Ended by the signal itself, so the parent sees why; it arrives once this
    // handler returns, as it is blocked until then.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

}  // namespace

void handleInterruptions() {
#ifndef _WIN32
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction handling {};
        handling.sa_handler = onInterruption;
        sigemptyset(&handling.sa_mask);
        ::sigaction(signal, &handling, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool setPending(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= sizeof pendingPath) return false;
    bool free = false;
    if (!taken.compare_exchange_strong(free, true, std::memory_order_acquire)) return false;
    std::memcpy(pendingPath, path, length + 1);
    armed.store(true, std::memory_order_release);
    return true;
}

void forgetPending() {
    armed.store(false, std::memory_order_release);
    taken.store(false, std::memory_order_release);
}

}  // namespace quorvel
