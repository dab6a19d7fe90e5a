// One whole conversion, from its twelve arguments to the finished file.
#pragma once

#include <cstdint>
#include <string>

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

inline constexpr const char* kPageLimitMessage =
    "The text needs more than 1664 pages, the most that one document can hold.";

// True when `filename` names a file whose length can be had and is above 0.
bool FileExists(FileAccess& files, const std::string& filename);

// Converts `filename` into the PDF `outputfile`. Texts are UTF-8 (taken byte
// for byte when they are not); paths are the system's own. Every failure is
// shown through the platform's message box. Returns true only when the
// document was completed.
bool ConvertToPDF(ConversionState& st, const Platform& pf, const std::string& filename,
                  const std::string& outputfile, const std::string& TextAuthor, const std::string& TextCreator,
                  const std::string& TextKeywords, const std::string& TextSubject, const std::string& TextTitle,
                  const std::string& FontName, std::int16_t FontSize, std::int16_t Rotation, float pwidth,
                  float pheight);

}  // namespace quorvel
