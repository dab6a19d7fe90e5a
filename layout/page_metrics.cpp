// Page metrics from font, size, rotation and paper.
#include "layout/page_metrics.h"

#include <cmath>
#include <stdexcept>

#include "quorvel/fonts.h"

namespace quorvel {

namespace {

std::int64_t roundFixed(double value) {
    double scaled = std::nearbyint(value * static_cast<double>(kFixedOne));
    if (!(scaled >= -9.0e18 && scaled <= 9.0e18)) throw std::overflow_error("Overflow");
    return static_cast<std::int64_t>(scaled);
}

double toDouble(Fixed value) { return static_cast<double>(value) / static_cast<double>(kFixedOne); }

}  // namespace

std::int32_t roundHalfEven(double value) {
    // nearbyint rounds halves to even in the default rounding mode.
    double rounded = std::nearbyint(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) throw std::overflow_error("Overflow");
    return static_cast<std::int32_t>(rounded);
}

void setuppage(ConversionState& st, const std::string& FontName, std::int16_t FontSize, std::int16_t Rotation,
               float pwidth, float pheight) {
    st.pageheight = roundHalfEven(72.0 * static_cast<double>(pheight));
    st.pagewidth = roundHalfEven(72.0 * static_cast<double>(pwidth));
    st.basefont = FontName;
    st.pointsize = std::int64_t{FontSize} * kFixedOne;
    st.leading = roundFixed(FontSize * 1.2);
    st.pagerotation = Rotation;

    const std::int64_t usable = std::int64_t{st.pageheight} - 72;
    if (st.leading == 0) throw std::domain_error("Division by zero");
    st.linesperpage = roundHalfEven(static_cast<double>(usable) / toDouble(st.leading));

    // No font metrics: one fixed factor per font estimates the characters per
    // line; a name that is no standard font counts as Times-Roman.
    const std::string_view font = canonicalFontName(FontName);
    const double size = toDouble(st.pointsize);
    double widthFactor;
    if (font == "Courier") {
        widthFactor = 1.5 * st.pagewidth;
    } else if (font == "Arial") {
        widthFactor = static_cast<double>(2 * std::int64_t{st.pagewidth});
    } else {
        widthFactor = 2.2 * st.pagewidth;
    }
    if (size == 0) throw std::domain_error("Division by zero");
    st.maxchars = roundHalfEven(widthFactor / size);

    st.objcount = 0;
    st.footerx = st.pagewidth / 2.0;
    st.footery = 25;
    st.pagecount = 0;
    st.filepos = 0;
    st.outbuffer.clear();
}

}  // namespace quorvel
