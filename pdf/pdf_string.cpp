// The one escaper of literal strings, sixteen bytes at a time where it can.
#include "pdf/pdf_string.h"

namespace quorvel {

std::string literalString(std::string_view bytes, bool binary) {
    std::string out = "(";
    // Enough for bytes that need no escape; each escape grows the string further.
    out.reserve(bytes.size() + 2);
    for (const char c : bytes) {
        const std::uint8_t escape = kStringEscapes[static_cast<unsigned char>(c)];
        // CR and LF stay raw in text and are written as \r and \n only in binary strings.
        if (escape == 0 || (escape == 2 && !binary)) {
            out.push_back(c);
            continue;
        }
        out.push_back('\\');
        out.push_back(escape == 2 ? (c == '\r' ? 'r' : 'n') : c);
    }
    out.push_back(')');
    return out;
}

std::string utf16Literal(std::u32string_view text) {
    // Byte-order mark, then each unit high byte first; binary, so any CR or LF byte inside a unit
    // is escaped.
    std::string units = "\xFE\xFF";
    for (const char32_t c : text)
        forEachUtf16Unit(c, [&units](std::uint32_t unit) {
            units.push_back(static_cast<char>(unit >> 8));
            units.push_back(static_cast<char>(unit & 0xFF));
        });
    return literalString(units, true);
}

}  // namespace quorvel
