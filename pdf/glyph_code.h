// Codes in the text of a composite font with two-byte codes (most often a
// glyph's number, see FallbackFace::codeFor): each written as its two bytes, high first, inside a literal string, which takes
// half the room of the same codes in hexadecimal.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace quorvel {

// A code as it stands in a literal string: two to four bytes.
struct GlyphCode {
    char bytes[4] = {};
    std::uint8_t size = 0;
};

inline GlyphCode glyphCode(std::uint32_t number) {
    GlyphCode code;
    for (const unsigned byte : {(number >> 8) & 0xFFu, number & 0xFFu}) {
        // A bare CR or LF inside a string would be read as a line end, which
        // stands for LF whatever it was; the string's own delimiters and the
        // backslash are escaped.
        char shown = static_cast<char>(byte);
        if (byte == '\r') shown = 'r';
        else if (byte == '\n') shown = 'n';
        if (byte == '\r' || byte == '\n' || byte == '(' || byte == ')' || byte == '\\') code.bytes[code.size++] = '\\';
        code.bytes[code.size++] = shown;
    }
    return code;
}

// Writes `code` at `out`, which has room for four bytes; returns its end.
inline char* putGlyphCode(char* out, const GlyphCode& code) {
    std::memcpy(out, code.bytes, 4);
    return out + code.size;
}

inline void appendGlyphCode(std::string& out, std::uint32_t number) {
    const GlyphCode code = glyphCode(number);
    out.append(code.bytes, code.size);
}

}  // namespace quorvel
