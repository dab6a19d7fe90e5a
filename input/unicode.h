// Unicode input forms: byte-order marks, UTF-16 and UTF-32, and characters
// that Windows-1252 cannot hold travelling beside its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

// Stands in decoded Windows-1252 text for one character that Windows-1252
// lacks; the characters themselves travel beside the text, in order. The byte
// is one that Windows-1252 leaves unused, so no decoded character gives it,
// and it is neither a line end, a break character nor escaped.
inline constexpr char kStandIn = '\x81';

enum class TextForm { bytes, utf8, utf16le, utf16be, utf32le, utf32be };

// The form a byte-order mark at the start of `data` names, and the mark's
// length; TextForm::bytes and 0 when there is none.
TextForm markedForm(const char* data, std::size_t size, std::size_t& markLength);

// The Unicode code point of a Windows-1252 byte; the five unused bytes stand
// for the C1 control of their own value.
char32_t unicodeFromAnsi(unsigned char byte);

// The Windows-1252 byte for `codepoint`, or 0 when it has none (U+0000 aside,
// which is its own byte).
unsigned char ansiByte(char32_t codepoint);

// True for characters that East Asian text sets two columns wide.
bool isWideCharacter(char32_t codepoint);

// Whether `c` is a C1 control (U+0080 to U+009F).
constexpr bool isC1Control(char32_t c) { return c - 0x80u < 0x20u; }

// Whether `characters` holds a C1 control.
bool holdsC1Controls(std::span<const char32_t> characters);

// Incremental check of UTF-16 or UTF-32 input: every unit complete, surrogates
// in pairs (UTF-16), nothing above U+10FFFF and no surrogate code (UTF-32).
class UnitValidator {
public:
    explicit UnitValidator(TextForm form) : form_(form) {}
    void feed(const char* data, std::size_t size);
    // True when everything fed so far forms complete, valid text.
    bool valid() const { return valid_ && partial_ == 0 && highSurrogate_ == 0; }
    bool broken() const { return !valid_; }

private:
    void unit(char32_t value);
    TextForm form_;
    bool valid_ = true;
    unsigned char bytes_[4] = {};
    std::size_t partial_ = 0;
    char32_t highSurrogate_ = 0;
};

// Decodes UTF-8, UTF-16 or UTF-32 into Windows-1252 a piece at a time; a
// character split between two pieces is completed by the next one. With
// `keepWide`, a character outside Windows-1252 becomes kStandIn and is
// appended to `wide`; without, it becomes "?". Input that breaks the form
// (possible only when the file changed after it was checked) gives "?".
class UnicodeToAnsi {
public:
    // With `vectors`, UTF-8 is decoded with AVX2 where the processor has it;
    // the output is the same either way.
    UnicodeToAnsi(TextForm form, bool keepWide, bool vectors = true);
    // Writes the decoded form of `data` to `out`, which has room for size + 1
    // bytes; returns how many it wrote.
    std::size_t decode(const char* data, std::size_t size, char* out, std::vector<char32_t>& wide);
    std::string decode(const std::string& data, std::vector<char32_t>& wide);
    // UTF-8 sequences met broken so far, each written as one '?'.
    std::uint64_t brokenSequences() const { return broken_; }

private:
    char character(char32_t codepoint, std::vector<char32_t>& wide);
    std::size_t decodeUtf8(const char* data, std::size_t size, char* out, std::vector<char32_t>& wide);
    // One byte of a sequence split between pieces, of a four-byte one or of
    // a broken one; returns where the output goes on.
    char* takeByte(unsigned char byte, char* out, std::vector<char32_t>& wide);
    std::size_t decodeUnits(const char* data, std::size_t size, char* out, std::vector<char32_t>& wide);

    TextForm form_;
    bool keepWide_;
    bool vectors_;
    int pending_ = 0;  // UTF-8 continuation bytes still expected
    std::uint64_t broken_ = 0;  // UTF-8 sequences broken off, each written as '?' 
    char32_t codepoint_ = 0;
    unsigned char bytes_[4] = {};  // a UTF-16 or UTF-32 unit begun in the last piece
    std::size_t partial_ = 0;
    char32_t highSurrogate_ = 0;
};

}  // namespace quorvel
