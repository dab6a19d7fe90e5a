// Ending the program by a signal without leaving a half-written document behind.
#pragma once

#include "quorvel/interruptions.h"

#include <span>

#ifndef _WIN32
#include <csignal>
#endif

namespace quorvel {

// The file a signal must remove, until `forgetPending`. One at a time: while
// one is kept, another is refused (and so not removed), as it is when it is
// too long to keep. The path is copied into memory kept for the purpose, as
// a signal handler may not allocate.
bool setPending(const char* path);
// The same for a file `name` in the folder open as descriptor `folder`: the
// file is removed there even when the folder's path has come to name another.
bool setPending(int folder, const char* name);
void forgetPending();

#ifndef _WIN32
// The signals that end the program and can be caught: each removes the
// document being written, then ends the program as it would have. The
// real-time ones among them are known only at run time.
std::span<const int> endingSignals();
#endif

}  // namespace quorvel
