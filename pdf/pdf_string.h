// Literal strings of the PDF text: the one place that escapes their bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// What a literal string does with each byte: 0 keeps it, 1 puts a backslash
// before it (the delimiters and the backslash), 2 writes it as \r or \n (a
// bare line end inside a string is read as LF, whatever it was, so binary
// strings cannot keep one).
constexpr std::array<std::uint8_t, 256> makeStringEscapes() {
    std::array<std::uint8_t, 256> escapes{};
    escapes['\\'] = escapes['('] = escapes[')'] = 1;
    escapes['\r'] = escapes['\n'] = 2;
    return escapes;
}
inline constexpr auto kStringEscapes = makeStringEscapes();

// Whether a byte of page text takes a backslash: text lines hold no line end.
constexpr bool escapedInText(char c) { return kStringEscapes[static_cast<unsigned char>(c)] == 1; }

// How many of the `size` bytes at `p` take a backslash. 16 readable bytes
// follow them, as they follow a line's text.
std::size_t countEscapes(const char* p, std::size_t size);

// Copies text [p, end) to `out` with a backslash before each byte that
// takes one; returns the end of the copy. `out` has room for twice the text.
char* escapeInto(char* out, const char* p, const char* end);

// Copies `text` to `out` with a backslash put before each byte whose offset,
// less `base`, is listed in `escapes` (ascending, all within `text`): the
// places the line reader found while it looked for line ends. `text` is
// followed by at least 32 readable bytes and `out` by as many writable ones.
char* escapeAtPlaces(char* out, std::string_view text, std::span<const std::uint32_t> escapes, std::size_t base);

// A two-byte code (most often a glyph's number) as it stands in a literal
// string: two to four bytes.
struct GlyphCode {
    char bytes[4] = {};
    std::uint8_t size = 0;
};

inline GlyphCode glyphCode(std::uint32_t number) {
    GlyphCode code;
    for (const unsigned byte : {(number >> 8) & 0xFFu, number & 0xFFu}) {
        const std::uint8_t escape = kStringEscapes[byte];
        if (escape != 0) code.bytes[code.size++] = '\\';
        code.bytes[code.size++] = escape == 2 ? (byte == '\r' ? 'r' : 'n') : static_cast<char>(byte);
    }
    return code;
}

// Writes `code` at `out`, which has room for four bytes; returns its end.
inline char* putGlyphCode(char* out, const GlyphCode& code) {
    std::memcpy(out, code.bytes, 4);
    return out + code.size;
}

// "(" bytes ")", escaped. Text keeps its bytes but the three escaped with a
// backslash; `binary` data (codes, UTF-16) has its line-end bytes written
// as \r and \n too.
std::string literalString(std::string_view bytes, bool binary = false);
// Characters in UTF-16BE after its byte-order mark, as a literal string.
std::string utf16Literal(std::u32string_view text);

// Calls `putUnit` with each UTF-16 code unit of `c`: one, or a surrogate pair
// above the Basic Multilingual Plane.
template <typename PutUnit>
void forEachUtf16Unit(char32_t c, PutUnit&& putUnit) {
    if (c >= 0x10000) {
        putUnit(static_cast<std::uint32_t>(0xD800 + ((c - 0x10000) >> 10)));
        putUnit(static_cast<std::uint32_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        putUnit(static_cast<std::uint32_t>(c));
    }
}

// Appends the low sixteen bits of `value` as four hexadecimal capitals.
inline void appendHex4(std::string& out, std::uint32_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(value >> shift) & 0xF]);
}

inline std::string hex4(std::uint32_t value) {
    std::string out;
    appendHex4(out, value);
    return out;
}

// `text` as UTF-16BE in hexadecimal capitals, four a unit, with no byte-order
// mark: "0041D83DDE00".
inline std::string utf16Hex(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) forEachUtf16Unit(c, [&out](std::uint32_t unit) { appendHex4(out, unit); });
    return out;
}

}  // namespace quorvel
