// A quick upper bound of the width of text in a standard font, for the many
// lines that fit by far: adding the widths one by one costs far more.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/simd.h"

namespace quorvel {

class AsciiWidthBound {
public:
    // `widths`: of each byte, in thousandths of the type size.
    explicit AsciiWidthBound(const std::array<std::uint16_t, 256>& widths) {
#if QUORVEL_CAN_EMIT_AVX2
        vector_ = processorHasAvx2();
        for (std::size_t c = 0; c < 128; ++c) {
            const std::size_t slot = c / 32 * 16 + c % 16;
            bounds_[slot] = std::max(bounds_[slot], static_cast<std::uint8_t>((widths[c] + 7) / 8));
        }
#else
        (void)widths;
#endif
    }

    // Whether this machine can take the bound; without it, sum the widths.
    bool available() const { return vector_; }

    // An upper bound of the width of the bytes below 128 of `size` bytes at
    // `data`, in eighths of a unit; `high` tells that a byte above 127 was
    // met, which counts 0 here. With `padded`, reads up to 31 bytes past the
    // end (not counted); without, copies the last part of a block.
    std::uint64_t eighths(const char* data, std::size_t size, bool& high, bool padded) const {
#if QUORVEL_CAN_EMIT_AVX2
        if (padded || size % 32 == 0) return sum(data, size, high);
        // The last part block from a copy, with zeros after it.
        const std::size_t whole = size - size % 32;
        alignas(32) char tail[32] = {};
        std::memcpy(tail, data + whole, size - whole);
        bool tailHigh = false;
        const std::uint64_t total = sum(data, whole, high) + sum(tail, size - whole, tailHigh);
        high = high || tailHigh;
        return total;
#else
        (void)data;
        (void)size;
        (void)padded;
        high = true;
        return 0;
#endif
    }

private:
#if QUORVEL_CAN_EMIT_AVX2
    // 32 bytes at a time by table lookups. `bounds_` holds, for each 32 codes
    // from 0 to 127 and each low four bits, the larger rounded-up width of the
    // two codes that share them, so one lookup serves 32 codes.
    __attribute__((target("avx2"))) std::uint64_t sum(const char* data, std::size_t size, bool& high) const {
        alignas(32) static constexpr unsigned char kTail[64] = {
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        // Codes below 32 show nothing and stay 0: their group needs no lookup.
        __m256i groups[4];
        for (int group = 1; group < 4; ++group)
            groups[group] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bounds_.data() + 16 * group)));
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        __m256i sums = _mm256_setzero_si256();
        __m256i seen = _mm256_setzero_si256();
        for (std::size_t at = 0; at < size; at += 32) {
            __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
            if (size - at < 32)
                bytes = _mm256_and_si256(
                    bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTail + 32 - (size - at))));
            seen = _mm256_or_si256(seen, bytes);
            const __m256i low = _mm256_and_si256(bytes, nibble);
            const __m256i group = _mm256_and_si256(_mm256_srli_epi16(bytes, 5), _mm256_set1_epi8(0x07));
            __m256i widths = _mm256_setzero_si256();
            for (int g = 1; g < 4; ++g)
                widths = _mm256_or_si256(
                    widths, _mm256_and_si256(_mm256_shuffle_epi8(groups[g], low),
                                             _mm256_cmpeq_epi8(group, _mm256_set1_epi8(static_cast<char>(g)))));
            sums = _mm256_add_epi64(sums, _mm256_sad_epu8(widths, _mm256_setzero_si256()));
        }
        high = _mm256_movemask_epi8(seen) != 0;
        alignas(32) std::uint64_t parts[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(parts), sums);
        return parts[0] + parts[1] + parts[2] + parts[3];
    }
    std::array<std::uint8_t, 64> bounds_{};
#endif
    bool vector_ = false;
};

}  // namespace quorvel
