// The standard fonts a document can name, and how their names are spelled.
#pragma once

#include <array>
#include <string_view>

namespace quorvel {

// The three standard fonts, in the order the programs offer them.
std::array<std::string_view, 3> standardFonts();

// The standard font `name` stands for, in that font's own spelling, whatever
// the letter case of `name` ("courier" and "COURIER" give "Courier"); empty
// when it names none. Only the ASCII letters' case is ignored: " Courier" or
// "Arial " name no font.
std::string_view canonicalFontName(std::string_view name);

}  // namespace quorvel
