// The engine's name for the public error code: a stage throws
// Error(Problem::..., message, path, reason) where it finds a failure, and the
// public interface turns it into the caller's result once.
#pragma once

#include "quorvel/error.h"

namespace quorvel {

// One enumeration, two names: a Problem is the ErrorCode the caller sees.
using Problem = ErrorCode;

// What a run that ran out of memory says, wherever it ran out.
inline constexpr const char* kOutOfMemory =
    "There was not enough memory to finish the conversion (the memory limit, ulimit -v, may be too low).";

}  // namespace quorvel
