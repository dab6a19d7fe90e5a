// Character widths of the standard fonts, for measuring a line against the margin.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

// Thousandths of the type size, by Windows-1252 code (generated table).
extern const std::array<std::uint16_t, 256> kTimesWidths;
extern const std::array<std::uint16_t, 256> kHelveticaWidths;
extern const std::array<std::uint16_t, 256> kCourierWidths;

}  // namespace quorvel
