// The vector instructions the fast paths use: SSE2 wherever the compiler
// targets it, AVX2 where the processor says it has it at run time.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Whether this compiler can emit AVX2 code for functions marked with
// target("avx2"); only processorHasAvx2() tells whether it may run.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVEL_CAN_EMIT_AVX2 1
#else
#define QUORVEL_CAN_EMIT_AVX2 0
#endif

namespace quorvel {

// Whether this processor runs AVX2, with the POPCNT that the UTF-8 decoder
// packs by (every processor with AVX2 has it); asked once.
inline bool processorHasAvx2() {
#if QUORVEL_CAN_EMIT_AVX2
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
}

}  // namespace quorvel
