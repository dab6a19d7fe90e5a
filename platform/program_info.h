// The program's title and version, shown in the window, its boxes and the Creator default.
#pragma once

namespace quorvel {

inline constexpr const char* kProgramTitle = "Quorvel PDF Converter";
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 0;

}  // namespace quorvel
