// Reads the input text line by line in Windows-1252, a chunk at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "input/byte_marks.h"
#include "input/encoding.h"
#include "platform/file_access.h"
#include "input/unicode.h"

namespace quorvel {

// How many kStandIn bytes [begin, end) holds; reads up to 15 bytes past the end.
std::size_t countStandIns(const char* begin, const char* end);

// A line ends at CR, CR LF, a lone LF or a form feed, which also ends its
// page; a terminator at the very end of the input yields no further empty
// line. A file that is valid UTF-8 and holds a
// byte above 127, or that opens with a UTF-16 or UTF-32 byte-order mark and
// is valid in that form, is decoded into Windows-1252 (the mark is dropped);
// any other file is taken byte for byte. Decoded characters that
// Windows-1252 lacks stand as kStandIn in the line and come beside it, in
// worldCharacters(); with `keepWide` false they become "?".
//
// Each line comes with what the text flow needs to know of it without looking
// again: whether it begins a line that an editor numbers, whether a form feed
// ended it, whether it holds a tab, and where its backslashes and parentheses
// (the characters a PDF string escapes) are.
class LineReader {
public:
    // Opens `path`. Throws Error.
    LineReader(FileAccess& files, const std::string& path, bool keepWide = true);

    // The next line, without its terminator; false at the end of the input.
    // `line` stays valid until the next call. A line that goes on past the
    // chunk in hand comes in parts, so no line is ever held whole: while
    // more() holds, nextPart gives the next part (the last may be empty).
    bool nextLine(std::string_view& line);
    bool nextPart(std::string_view& part);
    bool more() const { return more_; }
    // Of decoded UTF-8 input: the sequences met broken, each read as '?'.
    std::uint64_t brokenSequences() const { return decode_ ? decoder_.brokenSequences() : 0; }
    // "UTF-16" or "UTF-32" when a byte-order mark named that form but the
    // text broke it, so it was taken byte for byte; empty otherwise.
    const char* brokenForm() const { return brokenForm_; }
    void close() { file_.reset(); }

    // Whether the line begins one that an editor numbers: the first, or one
    // after LF or CR LF; after a lone CR only in a text whose first line
    // ends that way (the lines of old Macintosh files), as the progress
    // lines that a lone CR parts in a log are one line to an editor.
    bool newLine() const { return newLine_; }
    // Once the line's last part is read: a form feed ended it.
    bool formFeed() const { return formFeed_; }
    // Of the line read so far, all its parts:
    bool tab() const { return tab_; }
    // Of the last line or part read: how many backslashes and parentheses it
    // holds, and their offsets in it, in order.
    std::size_t escapeCount() const { return placeCount_; }
    std::span<const std::uint32_t> escapes() const { return {places_.get(), placeCount_}; }
    // Whether the last text read is a whole line.
    bool whole() const { return !more_ && !continued_; }
    // The characters its kStandIn bytes stand for, in order; empty for a
    // text of Windows-1252 alone. Valid, like the text, until the next call.
    std::span<const char32_t> worldCharacters() const { return {chunkWide_.data() + lineWideFirst_, lineWideCount_}; }
    // Whether any character outside Windows-1252 in the chunk in hand is a
    // C1 control (U+0080 to U+009F): most chunks have none, and then no line
    // of theirs needs a closer look.
    bool chunkHasWideControls() const { return chunkHasWideControls_; }
    // The decoded chunk in hand, line ends and all, and how many chunks came
    // before it: what a caller may look at once a chunk, not once a line.
    std::string_view chunk() const { return {base_, static_cast<std::size_t>(end_ - base_)}; }
    std::size_t chunkNumber() const { return chunkNumber_; }

private:
    bool fill();
    // The rest of the line, or of its part in the chunk in hand.
    bool take(std::string_view& text);
    // Makes [data, data + size) the chunk to read lines from; true when it
    // holds a byte above 127.
    bool markChunk(char* data, std::size_t size);
    // Settles the encoding at the first chunk that holds a byte above 127.
    void decide(const char* chunk, std::size_t size);
    // Looks from pos_ for the end of the line; returns it, or end_ when the
    // line goes on in the next chunk.
    const char* scan();

    std::unique_ptr<InputFile> file_;
    bool decided_ = false;  // while undecided every byte so far was ASCII, read the same either way
    bool decode_ = false;
    bool atStart_ = true;
    const char* brokenForm_ = "";
    std::size_t skipMark_ = 0;  // length of the byte-order mark that opens decoded input
    bool skipLf_ = false;  // the last chunk ended with a CR; an LF opening the next belongs to it
    bool keepWide_;
    UnicodeToAnsi decoder_{TextForm::utf8, true};
    std::vector<char32_t> chunkWide_;  // the decoded chunk's wide characters, in order
    bool chunkHasWideControls_ = false;
    std::size_t chunkNumber_ = 0;
    std::size_t wideNext_ = 0;         // the first not yet given to a line
    // The last text's wide characters, a stretch of chunkWide_.
    std::size_t lineWideFirst_ = 0;
    std::size_t lineWideCount_ = 0;
    // Takes the wide characters of [pos_, lineEnd) as the line's: one for
    // each kStandIn there, as decoded text has no other byte of its value.
    void takeWide(const char* lineEnd);
    MarkFunction mark_;
    std::unique_ptr<char[]> raw_;
    std::unique_ptr<char[]> decoded_;  // only for UTF-8 input
    std::unique_ptr<std::uint32_t[]> endMarks_;     // CR, LF, FF of the chunk, a bit a byte
    std::unique_ptr<std::uint32_t[]> escapeMarks_;  // backslashes and parentheses
    const char* pos_ = nullptr;
    const char* end_ = nullptr;  // the data ends here, in a sentinel line end
    const char* base_ = nullptr;  // where the chunk's marks begin
    std::size_t endWord_ = 0;     // the word of endMarks_ being looked at
    std::uint32_t endHits_ = 0;   // its marks not yet taken

    // How the last line ended, as far as known: a CR at a chunk's end may turn out CR LF.
    enum class End : unsigned char { start, lineFeed, carriageReturn, formFeed };
    End lastEnd_ = End::start;
    bool lineKindKnown_ = false;  // the text's first line end has been met
    bool loneCrLines_ = false;    // and it was a lone CR
    bool newLine_ = true;
    bool formFeed_ = false;
    bool tab_ = false;
    // Whether the line about to be read begins a numbered line; settles the
    // text's kind of line end at its first.
    bool beginsNumberedLine();
    bool more_ = false;       // the line goes on past the text last read
    bool continued_ = false;  // the text last read is not the start of its line
    // Escape places of the line within the current chunk: at most one a byte.
    std::unique_ptr<std::uint32_t[]> places_;
    std::size_t placeCount_ = 0;
};

// Kept inline: they run once a line.

inline const char* LineReader::scan() {
    // The marks go on where the last line stopped, so each byte is looked at once.
    const char* lineEnd;
    for (;;) {
        while (endHits_ == 0) endHits_ = endMarks_[++endWord_];
        const char* at = base_ + endWord_ * kMarkStep + static_cast<std::size_t>(std::countr_zero(endHits_));
        endHits_ &= endHits_ - 1;
        if (at < pos_) continue;  // the LF of a CR LF pair, already taken
        if (*at == '\t') {
            tab_ = true;
            continue;
        }
        lineEnd = at;
        break;
    }
    // The escapes of [pos_, lineEnd), from their own marks.
    const auto first = static_cast<std::size_t>(pos_ - base_);
    const auto last = static_cast<std::size_t>(lineEnd - base_);
    std::size_t count = placeCount_;
    auto take = [&](std::size_t word, std::uint32_t bits) {
        for (; bits != 0; bits &= bits - 1)
            places_[count++] =
                static_cast<std::uint32_t>(word * kMarkStep + static_cast<std::size_t>(std::countr_zero(bits)) - first);
    };
    const std::size_t firstWord = first / kMarkStep;
    const std::size_t lastWord = last / kMarkStep;
    const std::uint32_t fromFirst = ~0u << (first % kMarkStep);
    const std::uint32_t beforeLast = (1u << (last % kMarkStep)) - 1;
    if (firstWord == lastWord) {
        take(firstWord, escapeMarks_[firstWord] & fromFirst & beforeLast);
    } else {
        take(firstWord, escapeMarks_[firstWord] & fromFirst);
        for (std::size_t word = firstWord + 1; word < lastWord; ++word) take(word, escapeMarks_[word]);
        take(lastWord, escapeMarks_[lastWord] & beforeLast);
    }
    placeCount_ = count;
    return lineEnd;
}

inline bool LineReader::nextLine(std::string_view& line) {
    formFeed_ = false;
    tab_ = false;
    continued_ = false;
    return take(line);
}

inline bool LineReader::beginsNumberedLine() {
    switch (lastEnd_) {
        case End::start: return true;
        case End::formFeed: return false;
        case End::lineFeed:
        case End::carriageReturn:
            if (!lineKindKnown_) {
                lineKindKnown_ = true;
                loneCrLines_ = lastEnd_ == End::carriageReturn;
            }
            return lastEnd_ == End::lineFeed || loneCrLines_;
    }
    return true;
}

inline bool LineReader::nextPart(std::string_view& part) {
    continued_ = true;
    if (take(part)) return true;
    part = {};  // the input ended right after the last part
    return true;
}

inline bool LineReader::take(std::string_view& text) {
    placeCount_ = 0;
    more_ = false;
    lineWideCount_ = 0;
    for (;;) {
        if (pos_ == end_) {
            if (!file_ || !fill()) return false;
            continue;
        }
        if (skipLf_) {
            skipLf_ = false;
            if (*pos_ == '\n') {
                lastEnd_ = End::lineFeed;
                ++pos_;
                continue;
            }
        }
        if (!continued_) newLine_ = beginsNumberedLine();
        const char* lineEnd = scan();
        if (wideNext_ < chunkWide_.size()) takeWide(lineEnd);
        text = std::string_view(pos_, static_cast<std::size_t>(lineEnd - pos_));
        if (lineEnd == end_) {
            // The line goes on in the next chunk: this is a part of it.
            more_ = true;
            pos_ = end_;
            return true;
        }
        pos_ = lineEnd + 1;
        lastEnd_ = End::lineFeed;
        if (*lineEnd == '\f') {
            formFeed_ = true;
            lastEnd_ = End::formFeed;
        } else if (*lineEnd == '\r') {
            // A CR LF pair ends a line as an LF does.
            lastEnd_ = End::carriageReturn;
            if (pos_ < end_) {
                if (*pos_ == '\n') {
                    ++pos_;
                    lastEnd_ = End::lineFeed;
                }
            } else {
                skipLf_ = true;
            }
        }
        return true;
    }
}

inline void LineReader::takeWide(const char* lineEnd) {
    lineWideFirst_ = wideNext_;
    lineWideCount_ = countStandIns(pos_, lineEnd);
    wideNext_ += lineWideCount_;
}

}  // namespace quorvel
