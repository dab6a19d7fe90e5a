// Ending the program by a signal without leaving a half-written document behind.
#pragma once

#include "quorvel/interruptions.h"

namespace quorvel {

// The file a signal must remove, until `forgetPending`. One at a time: while
// one is kept, another is refused (and so not removed), as it is when it is
// too long to keep. The path is copied into memory kept for the purpose, as
// a signal handler may not allocate.
bool setPending(const char* path);
void forgetPending();

}  // namespace quorvel
