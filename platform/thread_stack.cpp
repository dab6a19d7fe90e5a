// A thread with a stack of its own size, for work that must not depend on ulimit -s.
#include "platform/thread_stack.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <pthread.h>
#endif

#include "platform/interruption.h"

namespace quorvel {

#ifndef _WIN32
namespace {

struct Job {
    const std::function<void()>* work;
    sigset_t callersMask;
};

void* runJob(void* argument) {
    auto* job = static_cast<Job*>(argument);
    // The caller's mask, not the one it holds while it waits.
    ::pthread_sigmask(SIG_SETMASK, &job->callersMask, nullptr);
    (*job->work)();
    return nullptr;
}

// The calling thread's stack, 0 when it cannot be told. The main thread's is
// the limit it grows to (asked of the system, where the thread library
// would read /proc/self/maps).
std::size_t ownStack() {
    if (::getpid() == static_cast<pid_t>(::syscall(SYS_gettid))) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_STACK, &limit) != 0) return 0;
        return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(limit.rlim_cur);
    }
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return 0;
    void* address = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attributes, &address, &size) != 0) size = 0;
    ::pthread_attr_destroy(&attributes);
    return size;
}

}  // namespace

bool runWithStack(std::size_t bytes, const std::function<void()>& work) {
    if (ownStack() >= bytes / 2) {
        work();
        return true;
    }
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    const bool sized = ::pthread_attr_setstacksize(&attributes, bytes) == 0;
    // While it waits the caller takes no ending signal: each goes to the
    // working thread, whose handler removes the document it writes, which
    // blocks them itself while that file is made.
    Job job{&work, {}};
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : endingSignals()) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &job.callersMask);
    pthread_t thread;
    const bool started = sized && ::pthread_create(&thread, &attributes, runJob, &job) == 0;
    ::pthread_attr_destroy(&attributes);
    if (started) ::pthread_join(thread, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &job.callersMask, nullptr);
    return started;
}
#else
bool runWithStack(std::size_t, const std::function<void()>&) { return false; }
#endif

}  // namespace quorvel
