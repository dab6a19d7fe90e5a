// Number formats of the PDF text. std::to_chars keeps them free of the locale.
#include "pdf/numbers.h"

#include <charconv>

namespace quorvel {

void appendint(std::string& out, std::int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

std::string formatfixed(Fixed value) {
    std::string out;
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (value < 0) out.push_back('-');
    appendint(out, static_cast<std::int64_t>(magnitude / kFixedOne));
    auto fraction = static_cast<int>(magnitude % kFixedOne);
    if (fraction != 0) {
        char decimals[4];
        for (int i = 3; i >= 0; --i, fraction /= 10) decimals[i] = static_cast<char>('0' + fraction % 10);
        int used = 4;
        while (decimals[used - 1] == '0') --used;
        out += '.';
        out.append(decimals, static_cast<std::size_t>(used));
    }
    return out;
}

std::string formatdouble(double value) {
    char text[40];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    return std::string(text, result.ptr);
}

std::string formatoffset(std::int64_t value) {
    std::string digits;
    appendint(digits, value);
    if (digits.size() < 10) digits.insert(0, 10 - digits.size(), '0');
    return digits;
}

}  // namespace quorvel
