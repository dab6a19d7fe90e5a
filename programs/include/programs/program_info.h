// The program's title and version, shown in the window, its boxes and the Creator default.
#pragma once

#include "quorvel/version.h"

namespace quorvel {

inline constexpr const char* kProgramTitle = "Quorvel PDF Converter";
inline constexpr int kVersionMajor = QUORVEL_VERSION_MAJOR;
inline constexpr int kVersionMinor = QUORVEL_VERSION_MINOR;

}  // namespace quorvel
