// Embedding the fallback faces: Type 0 fonts over CID fonts, subset with
// HarfBuzz, with widths and a ToUnicode map.
#pragma once

#include "fonts/fallback_fonts.h"
#include "pdf/prologue.h"
#include "pdf/writer.h"

namespace quorvel {

// The font program of `face` cut down to the glyphs it used, glyph numbers
// kept: the whole OpenType file for TrueType outlines, the bare CFF table for
// CFF outlines. Throws FontError.
std::string subsetFont(const FallbackFace& face);

// Writes the objects of every face that shows a glyph, then the document's
// resources again, naming them beside /F1, under the prologue's number: the
// pages, which name that number, find the fallback fonts there. Throws
// FontError before writing anything when a face cannot be subset.
void writeFallbackFonts(PdfWriter& writer, const DocumentObjects& objects, FallbackFonts& fonts);

}  // namespace quorvel
