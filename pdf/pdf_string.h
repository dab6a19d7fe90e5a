// Literal strings of the PDF text: the one place that escapes their bytes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Of each byte of page text, 1 when it takes a backslash: text lines hold no line end.
constexpr std::array<std::uint8_t, 256> makeTextEscapes() {
    std::array<std::uint8_t, 256> escapes{};
    for (std::size_t b = 0; b < 256; ++b) escapes[b] = kStringEscapes[b] == 1 ? 1 : 0;
    return escapes;
}
inline constexpr auto kTextEscapes = makeTextEscapes();
constexpr bool escapedInText(char c) { return kTextEscapes[static_cast<unsigned char>(c)] != 0; }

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

#if defined(__SSE2__)
// The bytes of `v` that take a backslash, one bit each.
inline __m128i stringBytesToEscape(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('(')), _mm_cmpeq_epi8(v, _mm_set1_epi8(')'))));
}
#endif

inline char* putEscapedByte(char* out, char c) {
    *out = '\\';
    out += kTextEscapes[static_cast<unsigned char>(c)];
    *out++ = c;
    return out;
}

// How many of the `size` bytes at `p` take a backslash. 16 readable bytes
// follow them, as they follow a line's text.
inline std::size_t countEscapes(const char* p, std::size_t size) {
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1);
    __m128i sums = _mm_setzero_si128();
    for (std::size_t at = 0; at < size; at += 16) {
        __m128i hits = stringBytesToEscape(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)));
        if (size - at < 16) {
            // The bytes past the text count for nothing.
            alignas(16) static constexpr char kFirst[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                            -1, -1, -1, -1, -1, 0};
            hits = _mm_and_si128(hits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirst + 16 - (size - at))));
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(hits, one), _mm_setzero_si128()));
    }
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#else
    std::size_t count = 0;
    for (std::size_t at = 0; at < size; ++at) count += escapedInText(p[at]) ? 1 : 0;
    return count;
#endif
}

// Copies text [p, end) to `out` with a backslash before each byte that
// takes one; returns the end of the copy. `out` has room for twice the text.
inline char* escapeInto(char* out, const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen at a time, up to the next byte to escape.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(stringBytesToEscape(v)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            out += 16;
            p += 16;
            continue;
        }
        for (const char* blockEnd = p + 16; p < blockEnd; ++p) out = putEscapedByte(out, *p);
    }
#endif
    for (; p < end; ++p) out = putEscapedByte(out, *p);
    return out;
}

// The same as escapeInto for text followed by 16 readable bytes, with 16 writable bytes
// past twice its length at `out`: short texts, the usual run between two
// font changes, are copied a block at a time too.
[[gnu::always_inline]] inline char* escapePaddedInto(char* out, const char* p, std::size_t size) {
#if defined(__SSE2__)
    while (size > 0) {
        const std::size_t block = size < 16 ? size : 16;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(stringBytesToEscape(v)));
        if (block < 16) mask &= (1u << block) - 1;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        // Up to the first byte to escape; the next block starts after it.
        const std::size_t kept = mask == 0 ? block : static_cast<std::size_t>(std::countr_zero(mask));
        out += kept;
        p += kept;
        size -= kept;
        if (mask != 0) {
            *out++ = '\\';
            *out++ = *p++;
            --size;
        }
    }
    return out;
#else
    return escapeInto(out, p, p + size);
#endif
}

// [p, p + size) as it is, 16 bytes at a time: 16 readable bytes follow it
// and 16 writable ones the room at `out`.
[[gnu::always_inline]] inline char* copyPaddedInto(char* out, const char* p, std::size_t size) {
    for (std::size_t done = 0; done < size; done += 16) std::memcpy(out + done, p + done, 16);
    return out + size;
}

// Codes none of whose bytes a string escapes, high byte first; 16 readable
// bytes follow the codes and 16 writable ones the room for them.
[[gnu::always_inline]] inline char* putPlainCodesInto(char* out, const std::uint16_t* codes, std::size_t count) {
#if defined(__SSE2__)
    for (std::size_t done = 0; done < count; done += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * done), _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
    return out + 2 * count;
#else
    for (std::size_t done = 0; done < count; ++done) out = putGlyphCode(out, glyphCode(codes[done]));
    return out;
#endif
}

// Two-byte codes, high byte first, as they stand in a literal string; 16
// readable bytes follow the codes and 16 writable ones the room for them.
[[gnu::always_inline]] inline char* putCodesInto(char* out, const std::uint16_t* codes, std::size_t count) {
    std::size_t done = 0;
#if defined(__SSE2__)
    // Eight codes at a time, their bytes swapped to put the high one first.
    for (; done < count; done += 8) {
        const std::size_t block = count - done < 8 ? count - done : 8;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + done));
        const __m128i bytes = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        const __m128i special =
            _mm_or_si128(stringBytesToEscape(bytes), _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (block < 8) mask &= (1u << (2 * block)) - 1;
        if (mask != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        out += 2 * block;
    }
#endif
    for (; done < count; ++done) out = putGlyphCode(out, glyphCode(codes[done]));
    return out;
}

// Copies [from, from + size) in blocks of sixteen: short runs cost no call,
// and runs of up to 32 bytes, the usual, no loop. Reads and writes up to 31
// bytes past the ends of both.
inline void copyInBlocks(char* to, const char* from, std::size_t size) {
    std::memcpy(to, from, 16);
    std::memcpy(to + 16, from + 16, 16);
    for (std::size_t i = 32; i < size; i += 16) std::memcpy(to + i, from + i, 16);
}

// Copies `text` to `out` with a backslash put before each byte whose offset,
// less `base`, is listed in `escapes` (ascending, all within `text`): the
// places the line reader found while it looked for line ends. `text` is
// followed by at least 32 readable bytes and `out` by as many writable ones.
inline char* escapeAtPlaces(char* out, std::string_view text, std::span<const std::uint32_t> escapes, std::size_t base) {
    std::size_t done = 0;
    for (const std::uint32_t offset : escapes) {
        const std::size_t place = offset - base;
        copyInBlocks(out, text.data() + done, place - done);
        out += place - done;
        *out++ = '\\';
        done = place;
    }
    copyInBlocks(out, text.data() + done, text.size() - done);
    return out + (text.size() - done);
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
