// A terminal's colours and renditions (SGR sequences) as styles.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "text/controls.h"
#include "text/line_styles.h"

namespace quorvel {

// The rendition a terminal has reached: what SGR sequences set, line after line.
struct Rendition {
    std::optional<std::uint32_t> foreground;  // 0xRRGGBB; none: the default
    std::optional<std::uint32_t> background;
    bool bold = false;
    bool faint = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;

    // The rendition after one sequence's parameters ("1;31", "38;2;10;20;30",
    // "38:5:208"); a sequence with a parameter out of range, or malformed, changes nothing.
    void apply(std::string_view parameters);
    // How text in this rendition is drawn on paper.
    TextStyle style() const;
};

// The colour of palette entry `index` (0 to 255) on paper: the 16 named
// colours darkened where a terminal's would be pale on white, the 6x6x6
// cube and the greys as terminals have them.
std::uint32_t paletteColour(std::uint32_t index);

// Styles from the SGR sequences of the text: every other control removed as without them.
class TerminalStyles : public LineStyler {
public:
    void style(std::string_view line, std::span<const char32_t> wide, StyledText& out) override;
    // No escape in it, and the rendition reached is the plain one.
    bool leavesPlain(std::string_view line) const override;

private:
    Rendition rendition_;
    std::vector<SgrMark> marks_;
};

}  // namespace quorvel
