// Marking the bytes that matter to the line reader: line ends, form feeds, tabs
// and the characters a PDF string escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

inline constexpr std::size_t kMarkStep = 32;

// Sets bit i of ends[k] when byte 32k + i of [data, data + size) is CR, LF,
// FF or a tab, and of escapes[k] when it is a backslash or a parenthesis. Reads up to
// 31 bytes past the end (which count too), and writes (size + 31) / 32 words
// to each. Returns true when any byte read is above 127.
using MarkFunction = bool (*)(const char* data, std::size_t size, std::uint32_t* ends, std::uint32_t* escapes);

// Byte by byte: the reference every faster marker agrees with.
bool markBytes(const char* data, std::size_t size, std::uint32_t* ends, std::uint32_t* escapes);

// Every marker this processor runs, fastest first; the last is markBytes.
std::vector<MarkFunction> markers();
MarkFunction fastestMarker();

}  // namespace quorvel
