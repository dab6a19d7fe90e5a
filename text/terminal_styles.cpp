// SGR sequences into colours and faces.
#include "text/terminal_styles.h"

#include <array>
#include <charconv>

namespace quorvel {

namespace {

// A parameter is at most this; larger is no rendition any terminal knows.
constexpr std::uint32_t kLargestParameter = 65535;

// The sixteen named colours on white paper: black, red, green, yellow,
// blue, magenta, cyan, white, then their bright forms. Yellow and white,
// which terminals show on black, are darkened so that they can be read.
constexpr std::array<std::uint32_t, 16> kNamed = {
    0x000000, 0xC00000, 0x007A00, 0x8A6A00, 0x1A3FC0, 0x9A009A, 0x00808A, 0x6E6E6E,
    0x555555, 0xE02020, 0x1E9E1E, 0xA07C00, 0x3A6AF0, 0xC030C0, 0x10A0B0, 0x8C8C8C,
};

// A colour halfway to white: faint text.
std::uint32_t paler(std::uint32_t colour) {
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const std::uint32_t c = (colour >> shift) & 0xFF;
        out |= ((c + 0xFF) / 2) << shift;
    }
    return out;
}

// The parameters split at ";" into groups, each split at ":" into numbers;
// an empty number is 0. False when any is out of range.
struct Parameter {
    std::uint32_t value = 0;
    bool sub = false;  // joined to the one before by ":"
};

// At most one a byte of the longest sequence kept, and one more.
struct Parameters {
    std::array<Parameter, kLongestSgr + 1> items;
    std::size_t count = 0;
    std::size_t size() const { return count; }
    const Parameter& operator[](std::size_t i) const { return items[i]; }
    void push_back(Parameter p) {
        if (count < items.size()) items[count++] = p;
    }
};

bool parse(std::string_view text, Parameters& out) {
    out.count = 0;
    std::size_t at = 0;
    bool sub = false;
    for (;;) {
        std::uint32_t value = 0;
        const char* first = text.data() + at;
        const char* last = first;
        while (last < text.data() + text.size() && *last >= '0' && *last <= '9') ++last;
        if (last != first) {
            const auto [end, error] = std::from_chars(first, last, value);
            if (error != std::errc() || end != last || value > kLargestParameter) return false;
        }
        out.push_back({value, sub});
        at = static_cast<std::size_t>(last - text.data());
        if (at >= text.size()) return true;
        sub = text[at] == ':';
        ++at;
    }
}

// A colour after 38 or 48 from `i` on: 5;n or 2;r;g;b (or their ":" forms,
// with or without the colour space before r). Moves `i` past what it takes;
// none when malformed.
std::optional<std::uint32_t> extendedColour(const Parameters& p, std::size_t& i) {
    if (i >= p.size()) return std::nullopt;
    const bool colons = p[i].sub;
    const std::uint32_t kind = p[i++].value;
    if (kind == 5) {
        if (i >= p.size() || p[i].value > 255) return std::nullopt;
        return paletteColour(p[i++].value);
    }
    if (kind != 2) return std::nullopt;
    // "38:2::r:g:b" names a colour space first, "38:2:r:g:b" and "38;2;r;g;b" do not.
    std::size_t count = 0;
    while (colons && i + count < p.size() && p[i + count].sub) ++count;
    if (colons && count == 4) ++i;
    if (i + 3 > p.size()) return std::nullopt;
    std::uint32_t colour = 0;
    for (int k = 0; k < 3; ++k) {
        if (p[i].value > 255) return std::nullopt;
        colour = (colour << 8) | p[i++].value;
    }
    return colour;
}

}  // namespace

std::uint32_t paletteColour(std::uint32_t index) {
    if (index < 16) return kNamed[index];
    if (index < 232) {
        static constexpr std::uint32_t kLevels[] = {0, 95, 135, 175, 215, 255};
        const std::uint32_t n = index - 16;
        return kLevels[n / 36] << 16 | kLevels[n / 6 % 6] << 8 | kLevels[n % 6];
    }
    const std::uint32_t grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
}

void Rendition::apply(std::string_view parameters) {
    Parameters p;
    if (parameters.size() > kLongestSgr || !parse(parameters, p)) return;
    Rendition next = *this;
    for (std::size_t i = 0; i < p.size();) {
        const std::uint32_t code = p[i++].value;
        // Sub-parameters of a code that takes none (4:3, a curly underline) are passed over.
        const auto skipSubs = [&] {
            while (i < p.size() && p[i].sub) ++i;
        };
        if (code == 0) {
            next = Rendition{};
        } else if (code == 1) {
            next.bold = true;
        } else if (code == 2) {
            next.faint = true;
        } else if (code == 3) {
            next.italic = true;
        } else if (code == 4 || code == 21) {
            next.underline = !(i < p.size() && p[i].sub && p[i].value == 0);
        } else if (code == 7) {
            next.reverse = true;
        } else if (code == 22) {
            next.bold = next.faint = false;
        } else if (code == 23) {
            next.italic = false;
        } else if (code == 24) {
            next.underline = false;
        } else if (code == 27) {
            next.reverse = false;
        } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
            next.foreground = paletteColour(code >= 90 ? code - 90 + 8 : code - 30);
        } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
            next.background = paletteColour(code >= 100 ? code - 100 + 8 : code - 40);
        } else if (code == 39) {
            next.foreground.reset();
        } else if (code == 49) {
            next.background.reset();
        } else if (code == 38 || code == 48) {
            const std::optional<std::uint32_t> colour = extendedColour(p, i);
            if (!colour) return;  // a malformed colour: the whole sequence is passed over
            (code == 38 ? next.foreground : next.background) = colour;
            continue;
        }
        skipSubs();
    }
    *this = next;
}

TextStyle Rendition::style() const {
    // Paper shows no background: reversed text takes the background's colour
    // where one was set, else it stands out in bold.
    std::uint32_t colour = foreground.value_or(0);
    bool heavy = bold;
    if (reverse) {
        if (background) colour = *background;
        else heavy = true;
    }
    if (faint) colour = paler(colour == 0 ? 0x000000 : colour);
    // A rule under the text is no face of the standard fonts: underlined
    // text is slanted instead, so that it still stands apart.
    const std::uint32_t face = (heavy ? QUORVEL_FACE_BOLD : 0u) | (italic || underline ? QUORVEL_FACE_ITALIC : 0u);
    return {colour, face};
}

bool TerminalStyles::leavesPlain(std::string_view line) const {
    static constexpr TextStyle kPlain{};
    return rendition_.style() == kPlain && std::memchr(line.data(), 0x1B, line.size()) == nullptr;
}

void TerminalStyles::style(std::string_view line, std::span<const char32_t> wide, StyledText& out) {
    LineState::Escape escape = LineState::Escape::none;
    removeControls(line, wide, escape, out.text, out.wide, marks_);
    out.styles.clear();
    out.styles.reserve(out.text.size());
    std::size_t at = 0;
    for (const SgrMark& mark : marks_) {
        out.styles.insert(out.styles.end(), mark.at - at, rendition_.style());
        at = mark.at;
        rendition_.apply(mark.parameters);
    }
    out.styles.insert(out.styles.end(), out.text.size() - at, rendition_.style());
}

}  // namespace quorvel
