// A subset fallback face as data: what the world-text module hands the
// engine, and all that the font's objects say.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// One face as a document embeds it: all that its objects say, and nothing of
// where it came from. Codes are two bytes, most of them a glyph's number.
struct FontProgram {
    struct GlyphWidth {
        std::uint32_t glyph = 0;
        std::int32_t width = 0;  // thousandths of an em
    };
    struct CodeText {
        std::uint32_t code = 0;
        std::u32string text;  // empty: the code stands for no text of its own
    };

    std::int32_t face = 0;  // its number in the page text's runs
    std::string resource;  // the pages' name for it: "F2", "F3", ... (fallbackResource)
    std::string baseName;  // subset tag, "+", PostScript name
    bool cff = false;      // CFF outlines (else TrueType)
    bool monospace = false;
    std::array<std::int32_t, 4> boundingBox = {};  // thousandths of an em, as the rest
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t capHeight = 0;
    std::string program;  // the subset font program, Flate-compressed
    std::uint32_t glyphCount = 0;  // of the whole face: the first extra code
    std::vector<GlyphWidth> widths;  // of the glyphs shown, by ascending glyph
    // Code glyphCount + k shows glyph extraCodes[k].glyph at its width: a
    // glyph that stands for a second text has a code of its own for it.
    std::vector<GlyphWidth> extraCodes;
    std::vector<CodeText> texts;  // what each code reads as, glyphs first, then the extra codes
};

}  // namespace quorvel
