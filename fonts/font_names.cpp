// The one place that decides what a font name stands for.
#include "quorvel/fonts.h"

namespace quorvel {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

}  // namespace

std::array<std::string_view, 3> standardFonts() { return {"Courier", "Times-Roman", "Arial"}; }

std::string_view canonicalFontName(std::string_view name) {
    for (std::string_view font : standardFonts())
        if (sameLetters(name, font)) return font;
    return {};
}

}  // namespace quorvel
