// Numbers as PDF text: plain integers, fixed point and doubles without trailing zeros.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// Fixed point: a signed count of ten-thousandths (an exact decimal with four places).
using Fixed = std::int64_t;
inline constexpr Fixed kFixedOne = 10000;

// One short line of PDF text put together on the stack. The lines that frame
// every page and fill the cross-reference table are a few keywords and
// numbers; building them costs no allocation.
class PdfLine {
public:
    static constexpr std::size_t kCapacity = 128;

    PdfLine& operator<<(std::string_view text);
    // Plain decimal.
    PdfLine& operator<<(std::int64_t number);
    // "12", "9.6", "14.4": at most four decimals, no trailing zeros or point.
    PdfLine& fixed(Fixed value);
    // At most 15 significant digits, no trailing zeros or point ("306", "306.5").
    PdfLine& real(double value);
    // A cross-reference position: exactly 10 digits, zero-padded.
    PdfLine& offset(std::int64_t position);

    std::string_view view() const { return {text_, size_}; }

private:
    char* room(std::size_t size);
    char text_[kCapacity];
    std::size_t size_ = 0;
};

}  // namespace quorvel
