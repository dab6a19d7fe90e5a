// Shared object conventions: "n 0 obj" opening lines, "n 0 R" references, recorded positions.
#pragma once

#include <cstdint>
#include <string>

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

// "n 0 R"
std::string reference(std::int64_t number);

// Records the current position as where object `number` begins, then writes "n 0 obj".
void openObject(ConversionState& st, const Platform& pf, std::int32_t number);

}  // namespace quorvel
