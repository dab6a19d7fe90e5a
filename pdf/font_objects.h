// Embedded composite fonts: the objects of a Type 0 font over a CID font,
// written from a plain description of a subset face.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/font_program.h"
#include "pdf/prologue.h"
#include "pdf/writer.h"

namespace quorvel {

// Compresses a stream's data with Flate; `hardest`: at the highest level
// whatever its size.
using StreamCompressor = std::function<std::string(std::string_view data, bool hardest)>;

// Writes the objects of every font, then the document's resources again,
// naming them beside /F1 under the prologue's number: the pages, which name
// that number, find the fonts there. Nothing is written for no fonts.
void writeFontObjects(PdfWriter& writer, const DocumentObjects& objects, const std::vector<FontProgram>& fonts,
                      const StreamCompressor& compress);

}  // namespace quorvel
