// UTF-8 checking and decoding into Windows-1252.
#include "input/encoding.h"

#include <cstring>
#include <vector>

#include "input/unicode.h"

#include "platform/simd.h"

namespace quorvel {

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
    const unsigned char byte = ansiByte(codepoint);
    return byte != 0 || codepoint == 0 ? static_cast<char>(byte) : '?';
}

namespace {

#if QUORVEL_CAN_EMIT_AVX2
// Every fault of UTF-8 shows in a pair of neighbouring bytes, or in a byte
// that must continue a three- or four-byte sequence begun two or three bytes
// back. Each pair is classed by three 16-entry tables (the high four bits of
// the first byte, its low four bits, the high four bits of the second), each
// giving the faults that part allows; a fault is present when all three
// allow it. The bits:
constexpr char kTooShort = 1 << 0;    // 11______ 0_______ or 11______ 11______: a lead not continued
constexpr char kTooLong = 1 << 1;     // 0_______ 10______: a continuation with no lead
constexpr char kOverlong3 = 1 << 2;   // 11100000 100_____
constexpr char kTooLarge = 1 << 3;    // 11110100 1001____, 11110100 101_____, 11110101 and up with 1001____ or 101_____
constexpr char kSurrogate = 1 << 4;   // 11101101 101_____
constexpr char kOverlong2 = 1 << 5;   // 1100000_ 10______
constexpr char kTooLarge1000 = 1 << 6;  // 11110101 and up with 1000____
constexpr char kOverlong4 = 1 << 6;     // 11110000 1000____
constexpr char kTwoConts = static_cast<char>(1 << 7);  // 10______ 10______: fine only where a sequence needs it
// Faults that depend on the first byte's high bits alone.
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table(char e0, char e1, char e2, char e3, char e4, char e5, char e6,
                                                     char e7, char e8, char e9, char e10, char e11, char e12,
                                                     char e13, char e14, char e15) {
    return _mm256_broadcastsi128_si256(
        _mm_setr_epi8(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15));
}

// The bytes `back` places before each byte of `input`, the earlier ones from `prior`.
template <int back>
__attribute__((target("avx2"))) inline __m256i before(__m256i input, __m256i prior) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prior, input, 0x21), 16 - back);
}

// True when `blocks` 32-byte blocks from `data`, which starts a sequence,
// hold no fault. The last `unfinished` bytes (at most 3) begin a sequence
// that goes on past the blocks: it is left whole to the byte-by-byte check,
// which finds its faults at the same bytes whatever follows. `high` tells
// whether any byte is above 127.
__attribute__((target("avx2"))) bool validBlocksAvx2(const char* data, std::size_t blocks, std::size_t unfinished,
                                                     bool& high) {
    alignas(32) static constexpr unsigned char kFirst[64] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Faults are found at a pair's second byte: those after the unfinished lead are not counted.
    const __m256i lastCounted =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFirst + (unfinished > 1 ? unfinished - 1 : 0)));
    const __m256i firstHigh = table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                                    kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                                    kTooShort | kOverlong3 | kSurrogate,
                                    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
    const __m256i firstLow = table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                                   kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                                   kLarge | kSurrogate, kLarge, kLarge);
    constexpr char kCont1000 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
    constexpr char kCont1001 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
    constexpr char kCont101 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
    const __m256i secondHigh = table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                                     kTooShort, kCont1000, kCont1001, kCont101, kCont101, kTooShort, kTooShort,
                                     kTooShort, kTooShort);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // Subtracted with saturation, these leave a byte unfinished at the block's
    // end above zero: a lead in the last place, a three- or four-byte lead in
    // the one before, a four-byte lead in the one before that.
    const __m256i unfinishedAbove = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    __m256i prior = _mm256_setzero_si256();
    __m256i priorUnfinished = _mm256_setzero_si256();
    __m256i faults = _mm256_setzero_si256();
    __m256i seen = _mm256_setzero_si256();
    for (std::size_t block = 0; block < blocks; ++block) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + block * 32));
        if (_mm256_movemask_epi8(input) == 0) {
            // All ASCII: a fault only if the block before left a sequence unfinished.
            faults = _mm256_or_si256(faults, priorUnfinished);
            priorUnfinished = _mm256_setzero_si256();
            prior = input;
            continue;
        }
        seen = _mm256_or_si256(seen, input);
        const __m256i previous = before<1>(input, prior);
        const __m256i pairFaults = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(previous, 4), nibble)),
                             _mm256_shuffle_epi8(firstLow, _mm256_and_si256(previous, nibble))),
            _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
        // The top bit where a three-byte lead is two back or a four-byte lead three back.
        const __m256i third = _mm256_subs_epu8(before<2>(input, prior), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(before<3>(input, prior), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
        const __m256i mustContinue =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
        __m256i blockFaults = _mm256_xor_si256(mustContinue, pairFaults);
        if (block + 1 == blocks) blockFaults = _mm256_and_si256(blockFaults, lastCounted);
        faults = _mm256_or_si256(faults, blockFaults);
        priorUnfinished = _mm256_subs_epu8(input, unfinishedAbove);
        prior = input;
    }
    high = _mm256_movemask_epi8(seen) != 0;
    return _mm256_testz_si256(faults, faults) != 0;
}
#endif

}  // namespace

// Without AVX2 the processor check says no, whatever was asked.
Utf8Validator::Utf8Validator(bool vectors) : vectors_(vectors && processorHasAvx2()) {}

void Utf8Validator::feed(const char* data, std::size_t size) {
    if (!valid_) return;
    if (pending_ == 0 && isAscii(data, size)) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t at = 0;
    // A sequence begun in the last piece is finished byte by byte, so the blocks start one.
    while (pending_ > 0 && at < size && valid_) feedBytes(bytes + at++, 1);
    if (!valid_) return;
#if QUORVEL_CAN_EMIT_AVX2
    if (vectors_ && size - at >= 32) {
        const std::size_t blocks = (size - at) / 32;
        // A sequence the blocks end inside is checked byte by byte from its lead, with what follows.
        const std::size_t end = at + blocks * 32;
        const std::size_t unfinished = bytes[end - 1] >= 0xC0 ? 1 : bytes[end - 2] >= 0xE0 ? 2 : bytes[end - 3] >= 0xF0 ? 3 : 0;
        bool high = false;
        if (!validBlocksAvx2(data + at, blocks, unfinished, high)) {
            valid_ = false;
            high_ = true;
            return;
        }
        high_ = high_ || high;
        at = end - unfinished;
    }
#endif
    feedBytes(bytes + at, size - at);
}

void Utf8Validator::feedBytes(const unsigned char* data, std::size_t size) {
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
        const unsigned char byte = data[i];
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

std::string toAnsi(std::string_view text) {
    Utf8Validator check;
    check.feed(text.data(), text.size());
    if (!check.valid() || !check.sawHighByte()) return std::string(text);
    std::vector<char32_t> none;  // without the fallback fonts, such characters become '?'
    return UnicodeToAnsi(TextForm::utf8, false).decode(std::string(text), none);
}

}  // namespace quorvel
