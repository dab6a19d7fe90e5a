// The one escaper of literal strings, sixteen bytes at a time where it can.
#include "pdf/pdf_string.h"


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

#if defined(__SSE2__)
// The bytes of `v` that take a backslash, one bit each.
inline __m128i escapedBytes(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('(')), _mm_cmpeq_epi8(v, _mm_set1_epi8(')'))));
}
#endif

// Copies [from, from + size) in blocks of sixteen: short runs cost no call,
// and runs of up to 32 bytes, the usual, no loop. Reads and writes up to 31
// bytes past the ends of both.
inline void copyInBlocks(char* to, const char* from, std::size_t size) {
    std::memcpy(to, from, 16);
    std::memcpy(to + 16, from + 16, 16);
    for (std::size_t i = 32; i < size; i += 16) std::memcpy(to + i, from + i, 16);
}

inline char* putEscaped(char* out, char c) {
    *out = '\\';
    out += kStringEscapes[static_cast<unsigned char>(c)] == 1 ? 1 : 0;
    *out++ = c;
    return out;
}

}  // namespace

std::size_t countEscapes(const char* p, std::size_t size) {
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1);
    __m128i sums = _mm_setzero_si128();
    for (std::size_t at = 0; at < size; at += 16) {
        __m128i hits = escapedBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)));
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

char* escapeInto(char* out, const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen at a time, up to the next byte to escape.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(escapedBytes(v)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            out += 16;
            p += 16;
            continue;
        }
        for (const char* blockEnd = p + 16; p < blockEnd; ++p) out = putEscaped(out, *p);
    }
#endif
    for (; p < end; ++p) out = putEscaped(out, *p);
    return out;
}

char* escapeAtPlaces(char* out, std::string_view text, std::span<const std::uint32_t> escapes, std::size_t base) {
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

std::string literalString(std::string_view bytes, bool binary) {
    std::string out = "(";
    out.reserve(bytes.size() + 2);
    for (const char c : bytes) {
        const std::uint8_t escape = kStringEscapes[static_cast<unsigned char>(c)];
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
    std::string units = "\xFE\xFF";
    for (const char32_t c : text)
        forEachUtf16Unit(c, [&units](std::uint32_t unit) {
            units.push_back(static_cast<char>(unit >> 8));
            units.push_back(static_cast<char>(unit & 0xFF));
        });
    return literalString(units, true);
}

}  // namespace quorvel
