// Finds the bytes the line reader stops at, 32 to a step, with the widest
// vector instructions the processor has.
#include "input/byte_marks.h"

#include <array>
#include <string_view>
#include <vector>

#include "platform/simd.h"

namespace quorvel {

namespace {

// Builds a 256-entry lookup table, indexed by unsigned byte value, that is true for each byte in
// `members`; markBytes reads these tables.
constexpr std::array<bool, 256> makeSet(std::string_view members) {
    std::array<bool, 256> set{};
    for (char c : members) set[static_cast<unsigned char>(c)] = true;
    return set;
}
constexpr auto kEnds = makeSet("\r\n\f\t");
constexpr auto kEscapes = makeSet("\\()");

#if defined(__SSE2__)
// Pairs that differ in their lowest bit share a test: FF (12) and CR (13), "(" and ")".
bool markSse2(const char* data, std::size_t size, std::uint32_t* ends, std::uint32_t* escapes) {
    // Collects every loaded byte by OR, so the final movemask is nonzero only if some byte had its
    // top bit set, which means it is above 127.
    __m128i high = _mm_setzero_si128();
    auto sixteen = [&high](const char* at, int& endBits, int& escapeBits) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        high = _mm_or_si128(high, bytes);
        // Setting the lowest bit folds FF (0x0C) onto CR (0x0D) and "(" (0x28) onto ")" (0x29), so
        // one compare matches both bytes of each pair.
        const __m128i low = _mm_or_si128(bytes, _mm_set1_epi8(1));
        endBits = _mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
            _mm_cmpeq_epi8(low, _mm_set1_epi8('\r'))));
        escapeBits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')),
                                                    _mm_cmpeq_epi8(low, _mm_set1_epi8(')'))));
    };
    // Runs (size + 31) / 32 steps of 32 bytes each, so the last step can read past `size`. For
    // example, size 33 gives two steps and reads 64 bytes.
    for (std::size_t k = 0; k * kMarkStep < size; ++k) {
        int endLow, endHigh, escapeLow, escapeHigh;
        sixteen(data + k * kMarkStep, endLow, escapeLow);
        sixteen(data + k * kMarkStep + 16, endHigh, escapeHigh);
        // The first 16 bytes fill bits 0 to 15 and the second 16 fill bits 16 to 31, so bit i
        // stands for byte 32k + i.
        ends[k] = static_cast<std::uint32_t>(endLow) | (static_cast<std::uint32_t>(endHigh) << 16);
        escapes[k] = static_cast<std::uint32_t>(escapeLow) | (static_cast<std::uint32_t>(escapeHigh) << 16);
    }
    return _mm_movemask_epi8(high) != 0;
}
#endif

#if QUORVEL_CAN_EMIT_AVX2
// The target attribute lets this function use AVX2 in a build not compiled for it; markers() adds
// it only when processorHasAvx2() is true.
__attribute__((target("avx2"))) bool markAvx2(const char* data, std::size_t size, std::uint32_t* ends,
                                              std::uint32_t* escapes) {
    __m256i high = _mm256_setzero_si256();
    for (std::size_t k = 0; k * kMarkStep < size; ++k) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + k * kMarkStep));
        high = _mm256_or_si256(high, bytes);
        const __m256i low = _mm256_or_si256(bytes, _mm256_set1_epi8(1));
        // No lambdas here: they would not share the function's instruction set.
        ends[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')),
                            _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\t'))),
            _mm256_cmpeq_epi8(low, _mm256_set1_epi8('\r')))));
        escapes[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
            _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\\')), _mm256_cmpeq_epi8(low, _mm256_set1_epi8(')')))));
    }
    return _mm256_movemask_epi8(high) != 0;
}
#endif

}  // namespace

bool markBytes(const char* data, std::size_t size, std::uint32_t* ends, std::uint32_t* escapes) {
    bool high = false;
    for (std::size_t k = 0; k * kMarkStep < size; ++k) {
        ends[k] = escapes[k] = 0;
        for (unsigned i = 0; i < kMarkStep; ++i) {
            const auto byte = static_cast<unsigned char>(data[k * kMarkStep + i]);
            // The bool from the table becomes 0 or 1, shifted into bit i of the word.
            ends[k] |= static_cast<std::uint32_t>(kEnds[byte]) << i;
            escapes[k] |= static_cast<std::uint32_t>(kEscapes[byte]) << i;
            high = high || byte > 127;
        }
    }
    return high;
}

// Markers are added fastest first: AVX2 depends on the processor at run time, SSE2 on the build.
// markBytes always comes last, so the list is never empty.
std::vector<MarkFunction> markers() {
    std::vector<MarkFunction> all;
#if QUORVEL_CAN_EMIT_AVX2
    if (processorHasAvx2()) all.push_back(markAvx2);
#endif
#if defined(__SSE2__)
    all.push_back(markSse2);
#endif
    all.push_back(markBytes);
    return all;
}

// Rebuilds the list on each call and returns its first entry.
MarkFunction fastestMarker() { return markers().front(); }

}  // namespace quorvel
