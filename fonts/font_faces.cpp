// The standard fonts' faces.
#include "fonts/font_faces.h"

#include "fonts/font_widths.h"
#include "quorvel/fonts.h"

namespace quorvel {

std::array<std::string, 3> faceBaseNames(std::string_view font) {
    const std::string_view standard = canonicalFontName(font);
    if (standard == "Courier") return {"Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
    // Arial is named as a TrueType font's faces are: its name, a comma and the style.
    if (standard == "Arial") return {"Arial,Bold", "Arial,Italic", "Arial,BoldItalic"};
    // Any name that is neither Courier nor Arial, including one canonicalFontName leaves empty,
    // takes Times's faces.
    return {"Times-Bold", "Times-Italic", "Times-BoldItalic"};
}

const std::array<std::uint16_t, 256>& faceWidths(std::string_view font, std::uint32_t face) {
    using Table = const std::array<std::uint16_t, 256>*;
    // Each row holds plain, bold, italic and bold italic in that order, so the face number indexes
    // it directly.
    static constexpr Table kCourier[] = {&kCourierWidths, &kCourierBoldWidths, &kCourierObliqueWidths,
                                         &kCourierBoldObliqueWidths};
    static constexpr Table kHelvetica[] = {&kHelveticaWidths, &kHelveticaBoldWidths, &kHelveticaObliqueWidths,
                                           &kHelveticaBoldObliqueWidths};
    static constexpr Table kTimes[] = {&kTimesWidths, &kTimesBoldWidths, &kTimesItalicWidths,
                                       &kTimesBoldItalicWidths};
    const std::string_view standard = canonicalFontName(font);
    // Arial is measured with Helvetica's tables, and every other name falls back to Times.
    const Table* tables = standard == "Courier" ? kCourier : standard == "Arial" ? kHelvetica : kTimes;
    // Only the two low bits count, so any face gives an index from 0 to 3; for example Arial with
    // face 3 gives kHelveticaBoldObliqueWidths.
    return *tables[face & 3];
}

}  // namespace quorvel
