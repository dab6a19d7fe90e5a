// Windows-1252 (WinAnsiEncoding) is the one-byte character set of all page and Info text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// True when no byte of `data` is above 127.
bool isAscii(const char* data, std::size_t size);

// The Windows-1252 byte for a Unicode code point, or '?' where it has none.
char ansiFromUnicode(char32_t codepoint);

// Incremental check that a byte stream is well-formed UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF). Pieces may split a sequence anywhere.
class Utf8Validator {
public:
    // With `vectors`, whole 32-byte blocks are checked with AVX2 when the
    // processor has it; the verdicts are the same either way.
    explicit Utf8Validator(bool vectors = true);
    void feed(const char* data, std::size_t size);
    // True when every byte fed so far forms complete, valid UTF-8.
    bool valid() const { return valid_ && pending_ == 0; }
    bool sawHighByte() const { return high_; }
    // True once a byte has been met that no valid UTF-8 could continue with.
    bool broken() const { return !valid_; }

private:
    // Checks [data, data + size) byte by byte from the state left by the last piece.
    void feedBytes(const unsigned char* data, std::size_t size);
    bool vectors_;
    bool valid_ = true;
    bool high_ = false;
    int pending_ = 0;       // continuation bytes still expected
    char32_t codepoint_ = 0;
    char32_t minimum_ = 0;  // smallest code point the sequence may encode
};

// A text from the command line or the window (UTF-8 when it is valid UTF-8,
// otherwise taken byte for byte) as Windows-1252 bytes.
std::string toAnsi(std::string_view text);

}  // namespace quorvel
