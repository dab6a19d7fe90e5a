// An archival document's own objects (PDF/A-2u): the standard font
// embedded, the XMP metadata that repeats the document information, the
// sRGB output intent, and the file identifier.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/prologue.h"
#include "pdf/writer.h"
#include "platform/clock.h"

namespace quorvel {

// The metadata stream and the output intent; returns the catalog's lines
// naming them. `language`: the document's, for the title's alternative.
std::string writeArchivalObjects(PdfWriter& writer, const DocumentInfo& info, const LocalTime& created,
                                 std::string_view language, std::string_view iccProfile);

// The trailer's file identifier: two equal hexadecimal strings of 16 bytes,
// from what the document holds, so that the same document gets the same one.
std::string fileIdentifier(const DocumentInfo& info, const LocalTime& created, std::int64_t size,
                           std::int32_t pages);

}  // namespace quorvel
