// Character widths of the standard fonts, for measuring a line against the margin.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

// Thousandths of the type size, by Windows-1252 code (generated table).
extern const std::array<std::uint16_t, 256> kTimesWidths;
extern const std::array<std::uint16_t, 256> kHelveticaWidths;
extern const std::array<std::uint16_t, 256> kCourierWidths;
extern const std::array<std::uint16_t, 256> kTimesBoldWidths;
extern const std::array<std::uint16_t, 256> kTimesItalicWidths;
extern const std::array<std::uint16_t, 256> kTimesBoldItalicWidths;
extern const std::array<std::uint16_t, 256> kHelveticaBoldWidths;
extern const std::array<std::uint16_t, 256> kHelveticaObliqueWidths;
extern const std::array<std::uint16_t, 256> kHelveticaBoldObliqueWidths;
extern const std::array<std::uint16_t, 256> kCourierBoldWidths;
extern const std::array<std::uint16_t, 256> kCourierObliqueWidths;
extern const std::array<std::uint16_t, 256> kCourierBoldObliqueWidths;

}  // namespace quorvel
