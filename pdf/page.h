// Page framing: the Page object, its content stream's head and tail, the footer.
#pragma once

#include <cstdint>
#include <string>

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

// Opens a page. Returns the position where its stream data begins, as decimal
// text, or the empty text when the page could not be opened.
std::string startpage(ConversionState& st, const Platform& pf);

// The three lines that print the number of the open page at its foot.
void writeFooter(ConversionState& st, const Platform& pf);

// Closes the open page whose stream data began at `streamstart`.
void endpage(ConversionState& st, const Platform& pf, const std::int64_t& streamstart);

}  // namespace quorvel
