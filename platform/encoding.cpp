// UTF-8 checking and decoding into Windows-1252.
#include "platform/encoding.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

// Code points of Windows-1252 bytes 0x80 to 0x9F; 0 marks the five unused bytes.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

bool isAscii(const char* data, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= size; i += 64) {
        auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
        const __m128i any = _mm_or_si128(_mm_or_si128(load(i), load(i + 16)), _mm_or_si128(load(i + 32), load(i + 48)));
        if (_mm_movemask_epi8(any) != 0) return false;
    }
#endif
    // Four words a step: the compiler turns this into wide loads.
    for (; i + 32 <= size; i += 32) {
        std::uint64_t words[4];
        std::memcpy(words, data + i, 32);
        if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) return false;
    }
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) & 0x80) return false;
    return true;
}

char ansiFromUnicode(char32_t codepoint) {
    if (codepoint < 0x80 || (codepoint >= 0xA0 && codepoint <= 0xFF)) return static_cast<char>(codepoint);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == codepoint) return static_cast<char>(0x80 + i);
    return '?';
}

void Utf8Validator::feed(const char* data, std::size_t size) {
    if (!valid_) return;
    if (pending_ == 0 && isAscii(data, size)) return;
    for (std::size_t i = 0; i < size; ++i) {
        // Eight ASCII bytes at once between sequences: text in other scripts is half spaces and punctuation.
        if (pending_ == 0 && i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 7;
                continue;
            }
        }
        auto byte = static_cast<unsigned char>(data[i]);
        if (pending_ > 0) {
            if ((byte & 0xC0) != 0x80) { valid_ = false; return; }
            codepoint_ = (codepoint_ << 6) | (byte & 0x3F);
            if (--pending_ == 0) {
                if (codepoint_ < minimum_ || codepoint_ > 0x10FFFF ||
                    (codepoint_ >= 0xD800 && codepoint_ <= 0xDFFF)) {
                    valid_ = false;
                    return;
                }
            }
            continue;
        }
        if (byte < 0x80) continue;
        high_ = true;
        if ((byte & 0xE0) == 0xC0) { pending_ = 1; codepoint_ = byte & 0x1F; minimum_ = 0x80; }
        else if ((byte & 0xF0) == 0xE0) { pending_ = 2; codepoint_ = byte & 0x0F; minimum_ = 0x800; }
        else if ((byte & 0xF8) == 0xF0) { pending_ = 3; codepoint_ = byte & 0x07; minimum_ = 0x10000; }
        else { valid_ = false; return; }
    }
}

std::size_t Utf8ToAnsi::decode(const char* data, std::size_t size, char* out) {
    char* const start = out;
    for (std::size_t i = 0; i < size; ++i) {
        auto byte = static_cast<unsigned char>(data[i]);
        if (pending_ > 0) {
            if ((byte & 0xC0) == 0x80) {
                codepoint_ = (codepoint_ << 6) | (byte & 0x3F);
                if (--pending_ == 0) *out++ = ansiFromUnicode(codepoint_);
                continue;
            }
            // A broken sequence (the file changed after it was checked) stands as one '?'.
            pending_ = 0;
            *out++ = '?';
        }
        if (byte < 0x80) *out++ = static_cast<char>(byte);
        else if ((byte & 0xE0) == 0xC0) { pending_ = 1; codepoint_ = byte & 0x1F; }
        else if ((byte & 0xF0) == 0xE0) { pending_ = 2; codepoint_ = byte & 0x0F; }
        else if ((byte & 0xF8) == 0xF0) { pending_ = 3; codepoint_ = byte & 0x07; }
        else *out++ = '?';
    }
    return static_cast<std::size_t>(out - start);
}

void Utf8ToAnsi::decode(const char* data, std::size_t size, std::string& out) {
    const std::size_t before = out.size();
    out.resize(before + size + 1);
    out.resize(before + decode(data, size, out.data() + before));
}

std::string toAnsi(std::string_view text) {
    Utf8Validator check;
    check.feed(text.data(), text.size());
    if (!check.valid() || !check.sawHighByte()) return std::string(text);
    std::string out;
    Utf8ToAnsi decoder;
    decoder.decode(text.data(), text.size(), out);
    return out;
}

}  // namespace quorvel
