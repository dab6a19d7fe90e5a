// UTF-8 checking and decoding into Windows-1252.
#include "platform/encoding.h"

#include <cstring>
#include <vector>

#include "platform/unicode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

bool isAscii(const char* data, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixty-four bytes a step: the four 16-byte loads are ORed, so _mm_movemask_epi8, which
    // gathers each byte's top bit, is nonzero when any byte is 0x80 or above.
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
    const unsigned char byte = ansiByte(codepoint);
    // A zero from ansiByte is taken as no byte for the codepoint, except for codepoint 0 itself,
    // which keeps its zero; every other such codepoint becomes '?'.
    return byte != 0 || codepoint == 0 ? static_cast<char>(byte) : '?';
}

void Utf8Validator::feed(const char* data, std::size_t size) {
    if (!valid_) return;
    // pending_ carries over from call to call, so a sequence split between chunks is finished in
    // the loop; only with none open can an all-ASCII chunk be passed over whole.
    if (pending_ == 0 && isAscii(data, size)) return;
    for (std::size_t i = 0; i < size; ++i) {
        // Eight ASCII bytes at once between sequences: text in other scripts is half spaces and punctuation.
        if (pending_ == 0 && i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                // With the loop's own increment this passes all eight bytes.
                i += 7;
                continue;
            }
        }
        auto byte = static_cast<unsigned char>(data[i]);
        if (pending_ > 0) {
            if ((byte & 0xC0) != 0x80) { valid_ = false; return; }
            codepoint_ = (codepoint_ << 6) | (byte & 0x3F);
            if (--pending_ == 0) {
                // A value below the least its length allows is an overlong form and fails: C0 80
                // gives 0, under 0x80. E2 82 AC gives 0x20AC, at least 0x800, and is kept.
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
        // Lead bytes 110xxxxx, 1110xxxx and 11110xxx open sequences of one to three continuation
        // bytes, keeping their payload bits; any other high byte, a stray continuation byte or F8
        // and up, ends validation.
        if ((byte & 0xE0) == 0xC0) { pending_ = 1; codepoint_ = byte & 0x1F; minimum_ = 0x80; }
        else if ((byte & 0xF0) == 0xE0) { pending_ = 2; codepoint_ = byte & 0x0F; minimum_ = 0x800; }
        else if ((byte & 0xF8) == 0xF0) { pending_ = 3; codepoint_ = byte & 0x07; minimum_ = 0x10000; }
        else { valid_ = false; return; }
    }
}

std::string toAnsi(std::string_view text) {
    Utf8Validator check;
    check.feed(text.data(), text.size());
    // Text that is not valid UTF-8, or holds no high byte, is returned as it is, without decoding.
    if (!check.valid() || !check.sawHighByte()) return std::string(text);
    std::vector<char32_t> none;  // without the fallback fonts, such characters become '?'
    return UnicodeToAnsi(TextForm::utf8, false).decode(std::string(text), none);
}

}  // namespace quorvel
