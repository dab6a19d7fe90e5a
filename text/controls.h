// Control characters, which the page does not draw: terminal escape
// sequences, backspace overstrikes, the other C0 and C1 controls and soft
// hyphens are taken out of a line before it is laid out. Tabs and form feeds stay: the
// line model turns them into spaces and page breaks.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/unicode.h"
#include "text/line_text.h"

namespace quorvel {

// Whether `text` holds a control character that removeControls takes out:
// a C0 control other than tab and form feed, DEL or a soft hyphen. 16 readable bytes
// follow `text`.
bool hasControls(std::string_view text);
// The same for a chunk of lines with their ends: line feeds and carriage
// returns are not counted. A chunk without any has no line that needs a look.
bool hasControlsBesideLineEnds(std::string_view text);

// Whether `wide` holds a C1 control (U+0080 to U+009F, decoded from UTF-8,
// UTF-16 or UTF-32). Most lines have no characters outside Windows-1252 at all.
inline bool hasWideControls(std::span<const char32_t> wide) { return !wide.empty() && holdsC1Controls(wide); }

// `part`, whose kStandIn bytes stand for `wide` in order, into `text` and
// `textWide` without its controls: every escape sequence and control string
// removed whole, as a terminal takes it in (ESC [, parameters and a final
// byte; ESC ], a string and BEL or ESC \; ESC P, X, ^ or _, a string and
// ESC \; ESC, intermediates such as "(" and a final byte; otherwise ESC and
// the character after it; the one-character C1 forms of these among `wide`),
// a backspace with the character before it (so an overstruck "X", bold or
// underlined, shows once), any other C0 control but tab and form feed, DEL,
// soft hyphens and the C1 controls among `wide`. `escape` carries a sequence
// from one part of a line into the next.
void removeControls(std::string_view part, std::span<const char32_t> wide, LineState::Escape& escape,
                    std::string& text, std::vector<char32_t>& textWide);

// A Select Graphic Rendition sequence (ESC [ ... m) met on the way: its
// parameters, digits, ";" and ":" only, and how many bytes of the text
// came before it.
struct SgrMark {
    std::size_t at = 0;
    std::string parameters;
};
// Parameters longer than this are no rendition a program asks for: the
// sequence is removed and not kept.
inline constexpr std::size_t kLongestSgr = 64;

// removeControls, keeping the SGR sequences it removes in `marks` (cleared first).
void removeControls(std::string_view part, std::span<const char32_t> wide, LineState::Escape& escape,
                    std::string& text, std::vector<char32_t>& textWide, std::vector<SgrMark>& marks);

}  // namespace quorvel
