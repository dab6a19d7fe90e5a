// Page metrics from font, size, rotation and paper.
#include "text/page_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/error.h"
#include "quorvel/fonts.h"

namespace quorvel {

namespace {

std::int64_t roundFixed(double value) {
    double scaled = std::nearbyint(value * static_cast<double>(kFixedOne));
    if (!(scaled >= -9.0e18 && scaled <= 9.0e18)) throw Error(Problem::arithmetic, "Overflow");
    return static_cast<std::int64_t>(scaled);
}

double toDouble(Fixed value) { return static_cast<double>(value) / static_cast<double>(kFixedOne); }

// The most lines whose last baseline, 40 points below the top and a leading
// per line further down, stands at least a leading above the page number's
// baseline, 25 points above the bottom: so that no line touches the number
// and readers keep the number a line of its own. Whole ten-thousandths of a
// point, so that a line that just fits is never lost to a rounding.
std::int32_t linesClearOfTheNumber(const PageLayout& page) {
    const std::int64_t room = (std::int64_t{page.pageHeight} - 40 - 25) * kFixedOne - page.leading;
    if (room < 0) return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(room / page.leading, INT32_MAX));
}

}  // namespace

std::int32_t roundHalfEven(double value) {
    // nearbyint rounds halves to even in the default rounding mode.
    double rounded = std::nearbyint(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) throw Error(Problem::arithmetic, "Overflow");
    return static_cast<std::int32_t>(rounded);
}

PageLayout pageLayout(const std::string& FontName, std::int16_t FontSize, std::int16_t Rotation, float pwidth,
                      float pheight) {
    PageLayout page;
    page.pageHeight = roundHalfEven(72.0 * static_cast<double>(pheight));
    page.pageWidth = roundHalfEven(72.0 * static_cast<double>(pwidth));
    page.fontName = FontName;
    page.fontSize = std::int64_t{FontSize} * kFixedOne;
    page.leading = roundFixed(FontSize * 1.2);
    page.rotation = Rotation;

    const std::int64_t usable = std::int64_t{page.pageHeight} - 72;
    if (page.leading == 0) throw Error(Problem::arithmetic, "Division by zero");
    page.linesPerPage = roundHalfEven(static_cast<double>(usable) / toDouble(page.leading));
    page.linesPerPage = std::min(page.linesPerPage, linesClearOfTheNumber(page));

    // No font metrics: one fixed factor per font estimates the characters per
    // line; a name that is no standard font counts as Times-Roman.
    const std::string_view font = canonicalFontName(FontName);
    const double size = toDouble(page.fontSize);
    double widthFactor;
    if (font == "Courier") {
        widthFactor = 1.5 * page.pageWidth;
    } else if (font == "Arial") {
        widthFactor = static_cast<double>(2 * std::int64_t{page.pageWidth});
    } else {
        widthFactor = 2.2 * page.pageWidth;
    }
    if (size == 0) throw Error(Problem::arithmetic, "Division by zero");
    page.charactersPerLine = roundHalfEven(widthFactor / size);

    page.footerX = page.pageWidth / 2.0;
    page.footerY = 25;
    return page;
}

}  // namespace quorvel
