// Number formats of the PDF text. std::to_chars keeps them free of the locale.
#include "pdf/numbers.h"

#include "platform/error.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quorvel {

// Returns where `size` more bytes would go without counting them: each caller advances `size_`
// itself. Testing `kCapacity - size_ < size` rather than `size_ + size > kCapacity` cannot
// overflow, as `size_` never passes the capacity.
char* PdfLine::room(std::size_t size) {
    if (kCapacity - size_ < size) throw Error(Problem::internal, "PDF line too long");
    return text_ + size_;
}

PdfLine& PdfLine::operator<<(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    size_ += text.size();
    return *this;
}

PdfLine& PdfLine::operator<<(std::int64_t number) {
    char* at = room(20);
    // Twenty bytes hold any int64 ("-9223372036854775808" is twenty), so `to_chars` cannot fail
    // here, and its end pointer gives the new size.
    size_ = static_cast<std::size_t>(std::to_chars(at, at + 20, number).ptr - text_);
    return *this;
}

PdfLine& PdfLine::fixed(Fixed value) {
    // Negating in unsigned arithmetic keeps the smallest int64 valid. Example: -96000 gives
    // magnitude 96000, "-", whole part 9 and fraction 6000.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (value < 0) *this << "-";
    *this << static_cast<std::int64_t>(magnitude / kFixedOne);
    auto fraction = static_cast<int>(magnitude % kFixedOne);
    if (fraction != 0) {
        char decimals[5] = {'.'};
        // Digits fill places 4 down to 1 behind the point: 6000 makes ".6000", which the trimming
        // cuts to ".6", so the output is "-9.6".
        for (int i = 4; i >= 1; --i, fraction /= 10) decimals[i] = static_cast<char>('0' + fraction % 10);
        std::size_t used = 5;
        while (decimals[used - 1] == '0') --used;
        *this << std::string_view(decimals, used);
    }
    return *this;
}

PdfLine& PdfLine::real(double value) {
    // Whole values, the usual case (half a page width), need no floating-point formatting.
    if (std::abs(value) < 1e15 && value == std::trunc(value)) return *this << static_cast<std::int64_t>(value);
    char* at = room(32);
    size_ = static_cast<std::size_t>(std::to_chars(at, at + 32, value, std::chars_format::general, 15).ptr - text_);
    return *this;
}

// 1234 becomes "0000001234"; a number of ten digits or more is written as it stands, unpadded.
PdfLine& PdfLine::offset(std::int64_t position) {
    char digits[20];
    auto end = std::to_chars(digits, digits + sizeof digits, position).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    if (length < 10) {
        std::memset(room(10 - length), '0', 10 - length);
        size_ += 10 - length;
    }
    return *this << std::string_view(digits, length);
}

}  // namespace quorvel
