// The only path by which text reaches the output file; keeps `filepos` exact.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

// Pending text above this many characters is appended to the output file.
inline constexpr std::size_t kFlushThreshold = 32000;

// Writes the pending text to the output file now (what a line past the threshold does).
void flushOutput(ConversionState& st, const Platform& pf);

// Counts a line of `total` bytes, its CR included, in filepos and returns where
// it goes in the pending output, with `slack` more bytes that may be scribbled on.
inline char* startLine(ConversionState& st, std::size_t total, std::size_t slack = 0) {
    st.filepos += static_cast<std::int64_t>(total);
    return st.outbuffer.room(total + slack);
}

// Ends the line that `startLine` placed, `at` being its last byte: its CR.
// Writes the pending output past the threshold or when `flush` is set.
inline void endLine(ConversionState& st, const Platform& pf, char* at, std::size_t total, bool flush = false) {
    *at = '\r';
    st.outbuffer.grow(total);
    if (st.outbuffer.size() > kFlushThreshold || flush) flushOutput(st, pf);
}

// Adds the line that opens a stream's data. It ends in CR LF, not the lone CR
// of every other line: a reader must not take a CR alone there as the end of
// the keyword.
inline void writeStreamKeyword(ConversionState& st, const Platform& pf) {
    constexpr std::string_view line = "stream\r\n";
    std::memcpy(startLine(st, line.size()), line.data(), line.size());
    st.outbuffer.grow(line.size());
    if (st.outbuffer.size() > kFlushThreshold) flushOutput(st, pf);
}

// Adds `line` and a CR to the pending output; writes it out past the threshold
// or when `flush` is set. Never fails: a write that does not reach the file is
// only remembered in the run's status. Inline, as every line of a document
// passes here.
inline void writeline(ConversionState& st, const Platform& pf, std::string_view line, bool flush = false) {
    const std::size_t total = line.size() + 1;
    char* at = startLine(st, total);
    if (!line.empty()) std::memcpy(at, line.data(), line.size());
    endLine(st, pf, at + line.size(), total, flush);
}

// The same for a line made of a fixed head, a text and a fixed tail: the form
// of every page text line, kept inline because it runs once per input line.
template <std::size_t HeadSize, std::size_t TailSize>
inline void writeline(ConversionState& st, const Platform& pf, const char (&head)[HeadSize], std::string_view text,
                      const char (&tail)[TailSize]) {
    constexpr std::size_t headLength = HeadSize - 1;
    constexpr std::size_t tailLength = TailSize - 1;
    const std::size_t total = headLength + text.size() + tailLength + 1;
    char* at = startLine(st, total);
    std::memcpy(at, head, headLength);
    if (!text.empty()) std::memcpy(at + headLength, text.data(), text.size());
    std::memcpy(at + headLength + text.size(), tail, tailLength);
    endLine(st, pf, at + total - 1, total);
}

// Copies `size` bytes in blocks of sixteen: short runs cost no call, and runs
// of up to 32 bytes, the usual, no loop. Reads and writes up to 31 bytes past
// the ends of both.
inline void copyInSixteens(char* to, const char* from, std::size_t size) {
    std::memcpy(to, from, 16);
    std::memcpy(to + 16, from + 16, 16);
    for (std::size_t i = 32; i < size; i += 16) std::memcpy(to + i, from + i, 16);
}

// The same with a backslash put before each character of `text` whose offset,
// less `base`, is listed in `escapes` (ascending, all within `text`): the page
// text line of an input line that needs escaping, written without a copy
// between. `text` must be followed by at least 32 readable bytes (the line
// reader's buffers end in that many).
template <std::size_t HeadSize, std::size_t TailSize>
inline void writeline(ConversionState& st, const Platform& pf, const char (&head)[HeadSize], std::string_view text,
                      std::span<const std::uint32_t> escapes, std::size_t base, const char (&tail)[TailSize]) {
    constexpr std::size_t headLength = HeadSize - 1;
    constexpr std::size_t tailLength = TailSize - 1;
    const std::size_t total = headLength + text.size() + escapes.size() + tailLength + 1;
    char* at = startLine(st, total, 32);
    std::memcpy(at, head, headLength);
    at += headLength;
    std::size_t done = 0;
    for (std::uint32_t offset : escapes) {
        const std::size_t place = offset - base;
        copyInSixteens(at, text.data() + done, place - done);
        at += place - done;
        *at++ = '\\';
        done = place;
    }
    copyInSixteens(at, text.data() + done, text.size() - done);
    at += text.size() - done;
    std::memcpy(at, tail, tailLength);
    endLine(st, pf, at + tailLength, total);
}

}  // namespace quorvel
