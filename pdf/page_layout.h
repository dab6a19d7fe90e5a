// What a page looks like: its size, the type and its spacing, how many lines
// and characters it holds, where its number stands. Made once a run.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/numbers.h"

namespace quorvel {

struct PageLayout {
    std::int32_t pageWidth = 0;   // points
    std::int32_t pageHeight = 0;
    std::string fontName;         // as the document names the standard font
    Fixed fontSize = 0;
    Fixed leading = 0;            // from one baseline to the next
    std::int16_t rotation = 0;    // degrees
    std::int32_t linesPerPage = 0;
    std::int32_t charactersPerLine = 0;
    Fixed gutter = 0;             // for line numbers, left of the text; 0: none
    std::int32_t charactersWithoutGutter = 0;  // charactersPerLine before a gutter took its share
    double footerX = 0;           // where the page number stands
    std::int32_t footerY = 0;
};

// Where the text starts, in points from the left edge of the page.
inline constexpr std::int64_t kLeftMargin = 50;

}  // namespace quorvel
