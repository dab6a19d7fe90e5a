// Document epilogue: Catalog, page tree, cross-reference table, trailer.
#pragma once

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

// Writes the closing objects and table; its last line forces out all pending text.
void endpdf(ConversionState& st, const Platform& pf);

}  // namespace quorvel
