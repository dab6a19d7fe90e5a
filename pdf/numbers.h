// Numbers as PDF text: plain integers, fixed point and doubles without trailing zeros.
#pragma once

#include <cstdint>
#include <string>

#include "engine/conversion_state.h"

namespace quorvel {

// Appends `value` in plain decimal.
void appendint(std::string& out, std::int64_t value);
// "12", "9.6", "14.4": at most four decimals, no trailing zeros or point.
std::string formatfixed(Fixed value);
// At most 15 significant digits, no trailing zeros or point ("306", "306.5").
std::string formatdouble(double value);
// A cross-reference position: exactly 10 digits, zero-padded.
std::string formatoffset(std::int64_t value);

}  // namespace quorvel
