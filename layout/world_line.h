// Page text lines that hold characters outside Windows-1252: runs in the
// standard font and in fallback fonts, shaped, in display order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_state.h"
#include "engine/platform.h"
#include "layout/fallback_fonts.h"

namespace quorvel {

// Columns a character takes of a line's budget: two for East Asian wide
// characters, one for any other.
int columns(char32_t c);

class WorldLineWriter {
public:
    WorldLineWriter(ConversionState& st, const Platform& pf, FallbackFonts& fonts) : st_(st), pf_(pf), fonts_(fonts) {}

    // Writes one text line. `text` is Windows-1252, not escaped, with
    // kWideMark standing for each character of `wide` in order. Characters no
    // face covers are shown as "?" and counted in the state.
    void write(std::string_view text, std::span<const char32_t> wide);

    // The width of the line `write` would show, in thousandths of the font
    // size, given the standard font's widths of Windows-1252 bytes.
    // std::int64_t width(...);  (measured by the caller for its own runs)

private:
    struct Run {
        std::size_t first, last;  // characters [first, last) of the line
        int face;                 // -1: the standard font
        int level;                // bidirectional embedding level
    };
    void classify(std::string_view text, std::span<const char32_t> wide);
    void order();
    void emitstandard(const Run& run);
    void emitfallback(const Run& run);
    void switchto(int face);

    ConversionState& st_;
    const Platform& pf_;
    FallbackFonts& fonts_;
    std::vector<char32_t> chars_;
    std::vector<int> faces_;
    std::vector<std::uint8_t> simple_;  // drawn one glyph a character, without shaping
    std::vector<std::uint32_t> glyphids_;  // of the characters drawn so
    bool bidi_ = false;         // the line holds right-to-left characters
    std::vector<std::uint8_t> levels_;
    std::vector<Run> runs_;
    std::vector<PlacedGlyph> glyphs_;
    std::string line_;
    int current_ = -1;
};

}  // namespace quorvel
