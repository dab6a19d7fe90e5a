// The line being laid out, as the breaker and the emitters take it: put
// together from the reader's parts, its tabs at their stops, its outer spaces
// gone, not yet escaped. Every line takes this one way in, whatever it holds
// and however it comes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/unicode.h"
#include "platform/error.h"

namespace quorvel {

inline constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

// What a line laid out as it comes knows beyond its text: where the input's
// columns stand, for the tab stops; the spaces held back until a character
// follows them, as trailing ones are trimmed; and where its pieces stand
// with the page-break test.
struct LineState {
    std::size_t column = 0;             // characters of the input line so far
    std::size_t spaces = 0;             // spaces read after the text, not yet known to be inner ones
    bool leading = true;                // nothing but spaces read so far
    bool counted = false;               // the next piece has had its line count and page-break test
    // Where the line stands in a terminal's escape sequence or control
    // string, which is removed whole: after ESC, among a designation's
    // intermediates (ESC ( B), in a control sequence (ESC [), in an operating
    // system command (ESC ], ended by BEL or ESC \), in another control string
    // (DCS, SOS, PM, APC: ended by ESC \), and at an ESC inside either string.
    enum class Escape : unsigned char { none, start, intermediate, csi, osc, oscEscape, string, stringEscape };
    Escape escape = Escape::none;
};

// A long run of inner spaces is added, and laid out, this many at a time.
inline constexpr std::size_t kSpaceBatch = 64 * 1024;
// Spaces of one tab up to this many are copied into the text at once.
inline constexpr std::size_t kInlineSpaces = 16;

class LineText {
public:
    // `tabSize` 0 keeps tabs as characters; `trimIndent` drops leading spaces
    // as well as trailing ones.
    LineText(std::size_t tabSize, bool trimIndent) : tabSize_(tabSize), trimIndent_(trimIndent) {}

    void clear() {
        size_ = 0;
        intact_ = true;
        room(0);  // the text always has its readable bytes after it, even empty
        wide_.clear();
        from = wideFrom = 0;
        state = LineState{};
    }

    // The text from the last drop. 32 readable bytes follow it, for the width sums.
    const char* data() const { return text_.get(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {text_.get(), size_}; }
    // The characters its kStandIn bytes stand for, in order.
    std::span<const char32_t> wide() const { return wide_; }
    // Whether nothing has been dropped since the line began.
    bool intact() const { return intact_; }

    std::size_t from = 0;      // the first character not yet written
    std::size_t wideFrom = 0;  // of wide(), the first not yet written
    LineState state;

    // Takes in `part`, whose kStandIn bytes stand for `wide` in order, and
    // which is followed by 16 readable bytes (the reader's chunks are), with
    // no control character but tabs (removeControls; a form feed ends a line). A long
    // run of inner spaces is added a batch at a time, with `afterBatch()`
    // after each batch but the last, so that it can be laid out as it grows.
    template <typename AfterBatch>
    void take(std::string_view part, std::span<const char32_t> wide, AfterBatch&& afterBatch);

    // The line has ended: the spaces held back were trailing ones.
    void end() { state.spaces = 0; }

    // Drops the written text once it is the larger part, so that the line
    // stays bounded however long it is.
    void dropWritten() {
        if (from == 0 || from < size_ - from) return;
        std::memmove(text_.get(), text_.get() + from, size_ - from);
        size_ -= from;
        intact_ = false;
        from = 0;
        wide_.erase(wide_.begin(), wide_.begin() + static_cast<std::ptrdiff_t>(wideFrom));
        wideFrom = 0;
    }

private:
    // A kStandIn byte is plain here: trimming drops only spaces, so the wide
    // characters of a part all stay, in order, and are added at once.
    enum Kind : unsigned char { kPlain, kSpace, kTab };
    // A constant table, not a member: stores into the text cannot change it,
    // so the loop need not read it again after each.
    static constexpr std::array<unsigned char, 256> kKinds = [] {
        std::array<unsigned char, 256> kinds{};
        kinds[' '] = kSpace;
        kinds['\t'] = kTab;
        return kinds;
    }();

    // Copies characters from `p` to `out` up to the first that is neither
    // plain nor a space; returns where it stopped. 16 readable bytes follow
    // `end`; `out` has room for as many as `p` has left, and 16 more.
    static const char* copyPlain(const char* p, const char* end, char*& out);
    // Writes the `spaces` held back at `out`, now that a character follows
    // them, with room for `more` characters after them. Its arguments are
    // take()'s locals, which it brings up to date: no spaces held back after.
    template <typename AfterBatch>
    void addHeldSpaces(char*& out, char*& text, std::size_t& spaces, std::size_t& shift, std::size_t more,
                       AfterBatch& afterBatch);
    // Ends the part: the spaces at the end of the text, `text` up to `out`, go
    // back into the count of those held back (`spaces`); `shift` as in take().
    void holdTrailingSpaces(const char* text, const char* out, std::size_t spaces, std::size_t shift);

    // Room for `extra` more characters; returns where they go.
    char* room(std::size_t extra) {
        extra += 32;
        if (capacity_ - size_ < extra) {
            std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
            while (capacity - size_ < extra) capacity *= 2;
            auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
            if (size_ > 0) std::memcpy(bigger.get(), text_.get(), size_);
            // The width sums read past the end: those bytes are read, never used.
            std::memset(bigger.get() + size_, 0, capacity - size_);
            text_ = std::move(bigger);
            capacity_ = capacity;
        }
        return text_.get() + size_;
    }

    const std::size_t tabSize_;
    const bool trimIndent_;
    std::unique_ptr<char[]> text_;
    std::size_t size_ = 0;
    bool intact_ = true;
    std::size_t capacity_ = 0;
    std::vector<char32_t> wide_;
};

inline const char* LineText::copyPlain(const char* p, const char* end, char*& out) {
#if defined(__SSE2__)
    // Sixteen at a time, up to the next tab.
    const __m128i tab = _mm_set1_epi8('\t');
    while (p < end) {
        // The last block may reach past the part, into its readable bytes.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
        const auto left = static_cast<std::size_t>(end - p);
        if (left < 16) mask |= ~0u << left;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        if (mask != 0) {
            const auto plain = static_cast<std::size_t>(__builtin_ctz(mask));
            out += plain;
            return p + plain;
        }
        out += 16;
        p += 16;
    }
#else
    for (; p < end; ++p) {
        const unsigned char kind = kKinds[static_cast<unsigned char>(*p)];
        if (kind != kPlain && kind != kSpace) break;
        *out++ = *p;
    }
#endif
    return p;
}

template <typename AfterBatch>
void LineText::take(std::string_view part, std::span<const char32_t> wide, AfterBatch&& afterBatch) {
    // Spaces go into the text as they come, and those at its end are taken
    // back into a count at the end of the part: a space is written at the
    // cost of any other character, and trailing ones are trimmed. A run too
    // long to copy at once is kept as a count until a character follows it.
    // Locals, not members, in the loop: the compiler cannot keep members in
    // registers across the stores into the text.
    const std::size_t tabSize = tabSize_;
    const char* const end = part.data() + part.size();
    std::size_t spaces = state.spaces;  // counted, not in the text
    // Indentation is kept unless asked otherwise: leading spaces are then inner ones.
    const bool leading = state.leading && trimIndent_;
    wide_.insert(wide_.end(), wide.begin(), wide.end());
    char* out = room(part.size());
    char* text = text_.get();
    // Columns of the input line that the text does not hold (leading spaces,
    // written text dropped): a column is (out - text) + shift + spaces.
    std::size_t shift = state.column - size_ - spaces;
    for (const char* p = part.data(); p < end; ++p) {
        // Between two characters that need a look, a space is taken as it
        // is, like any other character, once the text has begun.
        const bool plainSpaces = spaces == 0 && !(leading && out == text);
        if (plainSpaces) {
            const unsigned char first = kKinds[static_cast<unsigned char>(*p)];
            // Text dense with such characters goes one at a time.
            if (first == kPlain || first == kSpace) {
                p = copyPlain(p, end, out);
                if (p == end) break;
            }
        }
        const char c = *p;
        const unsigned char kind = kKinds[static_cast<unsigned char>(c)];
        if (kind == kPlain && spaces == 0) {
            *out++ = c;
            continue;
        }
        if (kind == kSpace || (kind == kTab && tabSize > 0)) {
            const std::size_t column = static_cast<std::size_t>(out - text) + shift + spaces;
            const std::size_t width = kind == kSpace ? 1 : tabSize - column % tabSize;
            if (leading && out == text) {
                shift += width;
            } else if (spaces > 0 || width > kInlineSpaces) {
                spaces += width;
            } else {
                if (capacity_ - static_cast<std::size_t>(out - text) < kInlineSpaces + 32 + static_cast<std::size_t>(end - p)) {
                    size_ = static_cast<std::size_t>(out - text);
                    out = room(kInlineSpaces + static_cast<std::size_t>(end - p));
                    text = text_.get();
                }
                std::memset(out, ' ', kInlineSpaces);
                out += width;
            }
            continue;
        }
        if (spaces > 0) addHeldSpaces(out, text, spaces, shift, static_cast<std::size_t>(end - p), afterBatch);
        *out++ = c;
    }
    holdTrailingSpaces(text, out, spaces, shift);
}

template <typename AfterBatch>
void LineText::addHeldSpaces(char*& out, char*& text, std::size_t& spaces, std::size_t& shift, std::size_t more,
                             AfterBatch& afterBatch) {
    size_ = static_cast<std::size_t>(out - text);
    // A long run of inner spaces is laid out as it is added, a batch at a time.
    while (spaces > kSpaceBatch) {
        std::memset(room(kSpaceBatch), ' ', kSpaceBatch);
        size_ += kSpaceBatch;
        state.spaces = spaces -= kSpaceBatch;
        const std::size_t before = size_;
        afterBatch();
        shift += before - size_;
    }
    state.spaces = 0;
    out = room(spaces + more);
    text = text_.get();
    std::memset(out, ' ', spaces);
    out += spaces;
    spaces = 0;
}

inline void LineText::holdTrailingSpaces(const char* text, const char* out, std::size_t spaces, std::size_t shift) {
    // The spaces at the end are not yet known to be inner ones.
    while (out > text && out[-1] == ' ') {
        --out;
        ++spaces;
    }
    size_ = static_cast<std::size_t>(out - text);
    state.spaces = spaces;
    state.column = size_ + shift + spaces;
    state.leading = state.leading && size_ == 0;
}

}  // namespace quorvel
