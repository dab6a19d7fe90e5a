// Embedding the fallback faces: each face that shows a glyph subset with
// HarfBuzz and described, widths and texts and all, for the font objects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fonts/fallback_fonts.h"
#include "pdf/font_program.h"

namespace quorvel {

// The font program of `face` cut down to the glyphs it used, glyph numbers
// kept: the whole OpenType file for TrueType outlines, the bare CFF table for
// CFF outlines. Throws Error(fonts).
std::string subsetFont(const FallbackFace& face);

// Every face that shows a glyph, in the order of `fonts`, its program subset
// and compressed. Throws Error(fonts) when a face cannot be subset.
std::vector<FontProgram> collectFontPrograms(FallbackFonts& fonts);

// Flate with zlib, as the fonts' streams are compressed: hardest for small
// data or when `hardest`, fastest for large.
std::string deflateFontData(std::string_view data, bool hardest);

// The installed face that draws standard font `postScriptName`'s glyphs
// with its widths (NimbusRoman-Regular for Times-Roman, of
// fonts-urw-base35), found by fontconfig, subset to the characters of
// Windows-1252: its bare CFF program, compressed, and its own PostScript
// name. Throws Error(fonts) when there is none or it cannot be subset.
struct StandardProgram {
    std::string program;
    std::string postScriptName;
};
StandardProgram subsetStandardFont(const std::string& standardName);

}  // namespace quorvel
