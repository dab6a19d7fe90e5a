// Styled text: each byte of a line with the colour and face it is drawn in,
// from whatever styles it (the terminal's own sequences, a highlighter).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/text_style.h"

namespace quorvel {

// A line as the styled text flow takes it: Windows-1252 bytes with no
// control but tabs, kStandIn standing for each of `wide` in order, and one
// style a byte.
struct StyledText {
    std::string text;
    std::vector<char32_t> wide;
    std::vector<TextStyle> styles;
};

// What gives the lines of one text their styles, a line at a time and in
// order: a line may carry a style into the next.
class LineStyler {
public:
    virtual ~LineStyler() = default;
    // `line`, whose kStandIn bytes stand for `wide` in order, into `out`.
    // Throws Error.
    virtual void style(std::string_view line, std::span<const char32_t> wide, StyledText& out) = 0;
    // Whether `line` would come out all in the plain style with nothing but
    // its controls removed, told at a glance: it then takes the plain way.
    virtual bool leavesPlain(std::string_view) const { return false; }
};

}  // namespace quorvel
