// Finds the bytes the line reader stops at, 32 to a step, with the widest
// vector instructions the processor has.
#include "layout/byte_marks.h"

#include <array>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Under GCC or Clang on x86 the AVX2 kernel is always compiled, through a target attribute;
// whether it runs is settled at run time in markers().
#define QUORVEL_HAVE_AVX2 1
#else
#define QUORVEL_HAVE_AVX2 0
#endif

namespace quorvel {

namespace {

// The six bytes the line reader stops at: CR, LF, FF, backslash and both parentheses; markbytes
// tests them one by one from this table.
constexpr std::array<bool, 256> makeinteresting() {
    std::array<bool, 256> set{};
    for (char c : std::string_view("\r\n\f\\()")) set[static_cast<unsigned char>(c)] = true;
    return set;
}
constexpr auto kInteresting = makeinteresting();

#if defined(__SSE2__)
// Pairs that differ in their lowest bit share a test: FF (12) and CR (13), "(" and ")".
void marksse2(const char* data, std::size_t size, std::uint32_t* masks) {
    auto sixteen = [](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Setting bit 0 maps FF (0x0C) onto CR (0x0D) and "(" (0x28) onto ")" (0x29), so the two
        // compares against low cover all four bytes.
        const __m128i low = _mm_or_si128(bytes, _mm_set1_epi8(1));
        auto is = [](__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
        const __m128i hits = _mm_or_si128(_mm_or_si128(is(bytes, '\n'), is(low, '\r')),
                                          _mm_or_si128(is(bytes, '\\'), is(low, ')')));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    };
    // Each step covers 32 bytes and the count rounds up, so the last step may read up to 31 bytes
    // past `size`; for size 33, two steps read 64 bytes, and the buffer must have that room.
    for (std::size_t k = 0; k * kMarkStep < size; ++k)
        masks[k] = sixteen(data + k * kMarkStep) | (sixteen(data + k * kMarkStep + 16) << 16);
}
#endif

#if QUORVEL_HAVE_AVX2
__attribute__((target("avx2"))) void markavx2(const char* data, std::size_t size, std::uint32_t* masks) {
    for (std::size_t k = 0; k * kMarkStep < size; ++k) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + k * kMarkStep));
        const __m256i low = _mm256_or_si256(bytes, _mm256_set1_epi8(1));
        // No lambdas here: they would not share the function's instruction set.
        const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')),
                                             _mm256_cmpeq_epi8(low, _mm256_set1_epi8('\r')));
        const __m256i escapes = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\\')),
                                                _mm256_cmpeq_epi8(low, _mm256_set1_epi8(')')));
        const __m256i hits = _mm256_or_si256(ends, escapes);
        // Bit i of masks[k] is set when byte k*32+i is one of the six, the same layout markbytes
        // gives.
        masks[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
    }
}
#endif

}  // namespace

void markbytes(const char* data, std::size_t size, std::uint32_t* masks) {
    for (std::size_t k = 0; k * kMarkStep < size; ++k) {
        std::uint32_t mask = 0;
        for (unsigned i = 0; i < kMarkStep; ++i)
            mask |= static_cast<std::uint32_t>(kInteresting[static_cast<unsigned char>(data[k * kMarkStep + i])]) << i;
        masks[k] = mask;
    }
}

// Kernels come fastest first and markbytes is always appended last, so the list is never empty and
// front() is always usable.
std::vector<MarkFunction> markers() {
    std::vector<MarkFunction> all;
#if QUORVEL_HAVE_AVX2
    if (__builtin_cpu_supports("avx2")) all.push_back(markavx2);
#endif
#if defined(__SSE2__)
    all.push_back(marksse2);
#endif
    all.push_back(markbytes);
    return all;
}

MarkFunction fastestmarker() { return markers().front(); }

}  // namespace quorvel
