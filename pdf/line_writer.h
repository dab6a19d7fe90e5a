// The only path by which text reaches the output file; keeps `filepos` exact.
#pragma once

#include <string_view>

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

// Pending text above this many characters is appended to the output file.
inline constexpr std::size_t kFlushThreshold = 32000;

// Adds `line` and a CR to the pending output; writes it out past the threshold
// or when `flush` is set. Never fails: a write that does not reach the file is
// only remembered in the run's status.
void writeline(ConversionState& st, const Platform& pf, std::string_view line, bool flush = false);

}  // namespace quorvel
