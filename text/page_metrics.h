// Page metrics: page size in points, type size, line spacing and the two budgets.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/page_layout.h"

namespace quorvel {

// Nearest whole number, an exact half going to the even neighbour. Throws
// std::overflow_error("Overflow") outside the 32-bit range (and for NaN).
std::int32_t roundHalfEven(double value);

// The page metrics of the user's choices. Validates nothing: a size of 0
// fails with "Division by zero", a result beyond 32 bits with "Overflow"
// (Error(arithmetic) both).
PageLayout pageLayout(const std::string& FontName, std::int16_t FontSize, std::int16_t Rotation, float pwidth,
                      float pheight);

}  // namespace quorvel
