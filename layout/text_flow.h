// Text flow: input lines into pages, with escaping, trimming and cutting.
#pragma once

#include <string>
#include <string_view>

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

// A copy of `Text` with every occurrence of `TextToReplace` replaced by
// `NewText`; inserted text is never searched again. An empty `TextToReplace`
// matches nothing.
std::string ReplaceText(std::string_view Text, std::string_view TextToReplace, std::string_view NewText);

// Reads `infile` to its end and writes every page of the document.
void writetext(ConversionState& st, const Platform& pf);

}  // namespace quorvel
