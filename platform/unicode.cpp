// Byte-order marks, UTF-16 and UTF-32 checks, and decoding into Windows-1252
// with the characters it lacks kept aside.
#include "platform/unicode.h"

#include <cstring>

#include "platform/encoding.h"

namespace quorvel {

namespace {

// Code points of Windows-1252 bytes 0x80 to 0x9F; 0 marks the five unused bytes.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Covers both halves, high (D800 to DBFF) and low (DC00 to DFFF); neither stands for a character
// on its own.
bool isSurrogate(char32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

// Every form but the two UTF-16 ones counts as four-byte units.
std::size_t unitSize(TextForm form) { return form == TextForm::utf16le || form == TextForm::utf16be ? 2 : 4; }

// Assembles one unit from `b` in the form's byte order; any form not named falls to big-endian
// UTF-32. For example, UTF-16LE bytes AC 20 give 0x20AC.
char32_t unitValue(TextForm form, const unsigned char* b) {
    switch (form) {
    case TextForm::utf16le: return static_cast<char32_t>(b[0] | (b[1] << 8));
    case TextForm::utf16be: return static_cast<char32_t>((b[0] << 8) | b[1]);
    case TextForm::utf32le:
        return static_cast<char32_t>(b[0]) | (static_cast<char32_t>(b[1]) << 8) |
               (static_cast<char32_t>(b[2]) << 16) | (static_cast<char32_t>(b[3]) << 24);
    default:
        return (static_cast<char32_t>(b[0]) << 24) | (static_cast<char32_t>(b[1]) << 16) |
               (static_cast<char32_t>(b[2]) << 8) | static_cast<char32_t>(b[3]);
    }
}

}  // namespace

// Returns the form a byte-order mark names and sets `markLength` to the bytes to skip. With no
// mark, or with data shorter than every mark, it returns TextForm::bytes with length 0. For
// example, EF BB BF 41 gives utf8 with length 3.
TextForm markedForm(const char* data, std::size_t size, std::size_t& markLength) {
    auto starts = [&](const char* mark, std::size_t length) {
        return size >= length && std::memcmp(data, mark, length) == 0;
    };
    // The UTF-32 little-endian mark begins like the UTF-16 one, so it is tried first.
    struct Mark {
        const char* bytes;
        std::size_t length;
        TextForm form;
    };
    static constexpr Mark kMarks[] = {
        {"\xFF\xFE\x00\x00", 4, TextForm::utf32le}, {"\x00\x00\xFE\xFF", 4, TextForm::utf32be},
        {"\xFF\xFE", 2, TextForm::utf16le},         {"\xFE\xFF", 2, TextForm::utf16be},
        {"\xEF\xBB\xBF", 3, TextForm::utf8},
    };
    for (const Mark& mark : kMarks) {
        if (starts(mark.bytes, mark.length)) {
            markLength = mark.length;
            return mark.form;
        }
    }
    markLength = 0;
    return TextForm::bytes;
}

// Only bytes 0x80 to 0x9F go through the table. The five unused ones and every other byte map to
// the code point of the same value.
char32_t unicodeFromAnsi(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80] != 0) return kHighControls[byte - 0x80];
    return byte;
}

// Returns 0 for "no byte", so the caller must tell U+0000 apart itself. Code points 0x80 to 0x9F
// fall through and are rejected: U+0081 is below 0x0152 and gives 0.
unsigned char ansiByte(char32_t codepoint) {
    if (codepoint < 0x80 || (codepoint >= 0xA0 && codepoint <= 0xFF)) return static_cast<unsigned char>(codepoint);
    // The 27 others lie in three stretches; most text never meets them.
    if (codepoint < 0x0152 || (codepoint > 0x0192 && codepoint < 0x02C6) || (codepoint > 0x02DC && codepoint < 0x2013) ||
        codepoint > 0x2122)
        return 0;
    // A linear search over 32 entries; U+20AC is found at index 0 and gives 0x80.
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == codepoint) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// A plain range test over fixed blocks: Hangul Jamo and syllables, the CJK ranges, fullwidth
// forms, two emoji blocks and planes 2 and 3.
bool isWideCharacter(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

// Once `valid_` is false it stays false. A high surrogate still pending when input ends is not
// flagged here.
void UnitValidator::unit(char32_t value) {
    if (form_ == TextForm::utf32le || form_ == TextForm::utf32be) {
        if (value > 0x10FFFF || isSurrogate(value)) valid_ = false;
        return;
    }
    // The unit after a high surrogate is consumed whatever it is, so D800 D800 is invalid rather
    // than starting a new pair.
    if (highSurrogate_ != 0) {
        if (value < 0xDC00 || value > 0xDFFF) valid_ = false;
        highSurrogate_ = 0;
        return;
    }
    if (value >= 0xD800 && value <= 0xDBFF) highSurrogate_ = value;
    else if (isSurrogate(value)) valid_ = false;
}

// `partial_` keeps a partly filled unit across calls, so a unit split between two chunks is still
// checked. Reading stops at the first invalid unit.
void UnitValidator::feed(const char* data, std::size_t size) {
    const std::size_t width = unitSize(form_);
    for (std::size_t i = 0; i < size && valid_; ++i) {
        bytes_[partial_++] = static_cast<unsigned char>(data[i]);
        if (partial_ == width) {
            partial_ = 0;
            unit(unitValue(form_, bytes_));
        }
    }
}

// Maps a code point to one output byte. A code point with no Windows-1252 byte gives '?', or, when
// wide characters are kept, kWideMark, with the code point appended to `wide` in order.
char UnicodeToAnsi::character(char32_t codepoint, std::vector<char32_t>& wide) {
    const unsigned char byte = ansiByte(codepoint);
    if (byte != 0 || codepoint == 0) return static_cast<char>(byte);
    if (!keepWide_) return '?';
    wide.push_back(codepoint);
    return kWideMark;
}

// `pending_` and `codepoint_` survive between calls, so a sequence cut across chunks still
// decodes. Each input byte adds at most one output byte, so `out` needs room for `size` bytes.
std::size_t UnicodeToAnsi::decodeUtf8(const char* data, std::size_t size, char* out, std::vector<char32_t>& wide) {
    char* const start = out;
    for (std::size_t i = 0; i < size; ++i) {
        // Eight ASCII bytes at once between sequences.
        if (pending_ == 0 && i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                std::memcpy(out, data + i, 8);
                out += 8;
                i += 7;
                continue;
            }
        }
        auto byte = static_cast<unsigned char>(data[i]);
        // A byte that is not a continuation cuts the sequence short: '?' is written, then the byte
        // is read afresh. For example, C3 41 gives "?A".
        if (pending_ > 0) {
            if ((byte & 0xC0) == 0x80) {
                codepoint_ = (codepoint_ << 6) | (byte & 0x3F);
                if (--pending_ == 0) *out++ = character(codepoint_, wide);
                continue;
            }
            pending_ = 0;
            *out++ = '?';
        }
        // Lead bytes keep 5, 4 or 3 payload bits. For example, C3 A9 builds (3 << 6) | 0x29 =
        // 0xE9. A stray continuation byte, or F8 and above, gives '?'.
        if (byte < 0x80) *out++ = static_cast<char>(byte);
        else if ((byte & 0xE0) == 0xC0) { pending_ = 1; codepoint_ = byte & 0x1F; }
        else if ((byte & 0xF0) == 0xE0) { pending_ = 2; codepoint_ = byte & 0x0F; }
        else if ((byte & 0xF8) == 0xF0) { pending_ = 3; codepoint_ = byte & 0x07; }
        else *out++ = '?';
    }
    return static_cast<std::size_t>(out - start);
}

// Each completed unit writes one byte, except a high surrogate, which is held until the next unit.
// For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::size_t UnicodeToAnsi::decodeUnits(const char* data, std::size_t size, char* out, std::vector<char32_t>& wide) {
    char* const start = out;
    const std::size_t width = unitSize(form_);
    const bool sixteen = width == 2;
    for (std::size_t i = 0; i < size; ++i) {
        bytes_[partial_++] = static_cast<unsigned char>(data[i]);
        if (partial_ < width) continue;
        partial_ = 0;
        char32_t value = unitValue(form_, bytes_);
        if (sixteen) {
            if (highSurrogate_ != 0) {
                const char32_t high = highSurrogate_;
                highSurrogate_ = 0;
                // A high surrogate followed by a non-low unit gives '?' for the high one, and the
                // unit is then decoded by itself.
                if (value >= 0xDC00 && value <= 0xDFFF) {
                    *out++ = character(0x10000 + ((high - 0xD800) << 10) + (value - 0xDC00), wide);
                    continue;
                }
                *out++ = '?';
            }
            if (value >= 0xD800 && value <= 0xDBFF) {
                highSurrogate_ = value;
                continue;
            }
        }
        *out++ = value > 0x10FFFF || isSurrogate(value) ? '?' : character(value, wide);
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t UnicodeToAnsi::decode(const char* data, std::size_t size, char* out, std::vector<char32_t>& wide) {
    return form_ == TextForm::utf8 ? decodeUtf8(data, size, out, wide) : decodeUnits(data, size, out, wide);
}

// The buffer is sized from the input because no decoder writes more bytes than it reads; it is
// then cut to the count written.
std::string UnicodeToAnsi::decode(const std::string& data, std::vector<char32_t>& wide) {
    std::string out(data.size() + 1, '\0');
    out.resize(decode(data.data(), data.size(), out.data(), wide));
    return out;
}

}  // namespace quorvel
