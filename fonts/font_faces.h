// The standard font's bold, italic and bold italic faces: their names in a
// document and their widths.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// The base font names of `font`'s bold, italic and bold italic faces:
// Courier-Bold, Times-Italic, Arial,BoldItalic (readers show Helvetica's
// faces for Arial's, as they show Helvetica for Arial).
std::array<std::string, 3> faceBaseNames(std::string_view font);

// The widths readers show for `font` in `face` (QUORVEL_FACE_* bits), in
// thousandths of the type size; face 0 is fontWidths(font).
const std::array<std::uint16_t, 256>& faceWidths(std::string_view font, std::uint32_t face);

}  // namespace quorvel
