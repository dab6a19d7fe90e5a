// The vector instructions the fast paths use: SSE2 wherever the compiler
// targets it, AVX2 where the processor says it has it at run time.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVEL_HAVE_AVX2 1
#else
#define QUORVEL_HAVE_AVX2 0
#endif
