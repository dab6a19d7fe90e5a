// Document prologue: the header, the Info dictionary and the shared font objects.
#pragma once

#include <string>
#include <string_view>

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

// "D:" and the 14 digits YYYYMMDDHHNNSS of `t`, without a time zone.
std::string pdfDate(const LocalTime& t);

// A text as the inside of a PDF literal string: Windows-1252 bytes, with
// "\", "(" and ")" each escaped by a backslash.
std::string infoString(std::string_view text);

// The two header lines.
void startpdf(ConversionState& st, const Platform& pf);
// Info, Font, Encoding and Resources objects; issues object numbers 1 to 6.
void writeprologue(ConversionState& st, const Platform& pf);

}  // namespace quorvel
