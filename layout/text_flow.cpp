// Text flow: page breaks by budget and form feed, escaping, trimming, cutting.
#include "layout/text_flow.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/guard.h"
#include "layout/line_reader.h"
#include "pdf/line_writer.h"
#include "pdf/page.h"

namespace quorvel {

namespace {

constexpr char kFormFeed = '\f';

// Characters after which a long line may be cut.
constexpr std::string_view kBreakSet = "*&^%$#,. ;<=>[])}!\"";

constexpr std::array<bool, 256> makeset(std::string_view members) {
    std::array<bool, 256> set{};
    for (char c : members) set[static_cast<unsigned char>(c)] = true;
    return set;
}
constexpr auto kBreaks = makeset(kBreakSet);

bool isbreak(char c) { return kBreaks[static_cast<unsigned char>(c)]; }

// How the laying out of a line takes each character.
enum Kind : unsigned char { kPlain, kSpace, kTab, kEscape, kFormFeedKind };
constexpr std::array<unsigned char, 256> makekinds() {
    std::array<unsigned char, 256> kinds{};
    kinds[' '] = kSpace;
    kinds['\t'] = kTab;
    kinds['\\'] = kinds['('] = kinds[')'] = kEscape;
    kinds['\f'] = kFormFeedKind;
    return kinds;
}
constexpr auto kKinds = makekinds();

// Where `text` begins once leading and trailing spaces are taken off.
struct Trimmed {
    std::size_t first = 0;
    std::size_t length = 0;
};

Trimmed trimspaces(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return {first, last - first};
}

// The kept stream-start text back as a number; an empty text (a page that
// could not be opened) cannot be closed.
std::int64_t streamposition(const std::string& text) {
    std::int64_t value = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || err != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("Type mismatch");
    return value;
}

// In escaped text every backslash pairs with the character after it. True when
// the character at `last` opens such a pair, counting from `from`, which lies
// on a pair boundary.
bool opensescape(std::string_view text, std::size_t from, std::size_t last) {
    std::size_t run = 0;
    for (std::size_t i = last + 1; i > from && text[i - 1] == '\\'; --i) ++run;
    return run % 2 == 1;
}

class TextFlow {
public:
    TextFlow(ConversionState& st, const Platform& pf)
        : st_(st), pf_(pf), tabsize_(st.tabsize > 0 ? static_cast<std::size_t>(st.tabsize) : 0) {}

    void run() {
        LineReader reader(pf_.files, st_.infile);
        streamstart_ = startpage(st_, pf_);
        st_.linecount = -1;
        std::string_view line;
        while (reader.nextline(line)) {
            if (!reader.escapesknown() || (reader.tab() && tabsize_ > 0)) {
                beginline();
                feed(line);
                endline();
                continue;
            }
            // Spaces are never escaped, so trimming before escaping gives the same text,
            // and its escaped length is known before it is written.
            const Trimmed trimmed = trimspaces(line);
            const std::string_view text = line.substr(trimmed.first, trimmed.length);
            const auto escapedlength = static_cast<std::int64_t>(text.size() + reader.escapecount());
            if (escapedlength <= st_.maxchars) {
                st_.linecount += 1;
                if (st_.linecount >= st_.linesperpage || reader.formfeed()) pagebreak();
                // The common line: escaped on its way into the output.
                writeline(st_, pf_, "T* (", text, reader.escapes(), trimmed.first, ") Tj");
            } else {
                beginline();
                feed(line);
                endline();
            }
        }
        reader.close();
        closepage();
    }

private:
    // The footer with the page number, then the end of the page.
    void closepage() {
        writefooter(st_, pf_);
        endpage(st_, pf_, streamposition(streamstart_));
    }

    void pagebreak() {
        closepage();
        streamstart_ = startpage(st_, pf_);
    }

    void writetextline(std::string_view text) {
        writeline(st_, pf_, "T* (", text, ") Tj");
    }

    // A line that needs more than the common path: tabs to expand, or too long
    // for one text line. It is taken in as it comes, in one or more parts: tabs
    // become spaces, outer spaces go, parentheses and backslashes are escaped,
    // and the result is written in pieces cut by the budget.
    void beginline() {
        pendingsize_ = 0;
        from_ = 0;
        spaces_ = 0;
        column_ = 0;
        leading_ = true;
        formfeedat_ = kNone;
        counted_ = false;
    }

    void feed(std::string_view part) {
        char* out = room(2 * part.size());
        for (std::size_t i = 0; i < part.size(); ++i) {
            const char c = part[i];
            const unsigned char kind = kKinds[static_cast<unsigned char>(c)];
            if (kind == kPlain && spaces_ == 0) {
                *out++ = c;
                ++column_;
                leading_ = false;
                continue;
            }
            if (kind == kSpace || (kind == kTab && tabsize_ > 0)) {
                const std::size_t width = kind == kSpace ? 1 : tabsize_ - column_ % tabsize_;
                column_ += width;
                // Spaces are held as a count until a character follows: trailing ones are trimmed.
                if (!leading_) spaces_ += width;
                continue;
            }
            column_ += 1;
            leading_ = false;
            if (spaces_ > 0) {
                pendingsize_ = static_cast<std::size_t>(out - pending_.get());
                out = room(spaces_ + 2 * (part.size() - i));
                std::memset(out, ' ', spaces_);
                out += spaces_;
                spaces_ = 0;
            }
            if (kind == kFormFeedKind) formfeedat_ = static_cast<std::size_t>(out - pending_.get());
            *out = '\\';
            out += kind == kEscape;
            *out++ = c;
        }
        pendingsize_ = static_cast<std::size_t>(out - pending_.get());
    }

    // Room for `extra` more characters of pending text; returns where they go.
    char* room(std::size_t extra) {
        if (pendingcapacity_ - pendingsize_ < extra) {
            std::size_t capacity = pendingcapacity_ < 4096 ? 4096 : pendingcapacity_;
            while (capacity - pendingsize_ < extra) capacity *= 2;
            auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
            if (pendingsize_ > 0) std::memcpy(bigger.get(), pending_.get(), pendingsize_);
            pending_ = std::move(bigger);
            pendingcapacity_ = capacity;
        }
        return pending_.get() + pendingsize_;
    }

    void endline() {
        spaces_ = 0;
        layout(true);
    }

    // Writes every piece of the pending text that is known, each after its
    // line count and page-break test.
    void layout(bool ended) {
        for (;;) {
            if (!counted_) {
                const bool formfeedahead = formfeedat_ != kNone && formfeedat_ >= from_;
                st_.linecount += 1;
                if (st_.linecount >= st_.linesperpage || formfeedahead) pagebreak();
                counted_ = true;
            }
            const std::string_view rest(pending_.get() + from_, pendingsize_ - from_);
            if (static_cast<std::int64_t>(rest.size()) <= st_.maxchars) {
                if (!ended) return;
                writetextline(rest);
                from_ = pendingsize_;
                return;
            }
            const std::size_t head = cutlength(rest);
            writetextline(rest.substr(0, head));
            from_ += head;
            counted_ = false;
        }
    }

    // Where a piece of `rest`, longer than the budget, ends: after the
    // rightmost break character in the back half of the budget, else at the
    // budget itself.
    std::size_t cutlength(std::string_view rest) const {
        if (st_.maxchars > 32767) throw std::overflow_error("Overflow");
        if (st_.maxchars < 2) throw std::invalid_argument("Invalid procedure call or argument");
        const auto budget = static_cast<std::size_t>(st_.maxchars);
        for (std::size_t pos = budget; pos >= budget / 2; --pos)
            if (isbreak(rest[pos - 1])) return pos;
        // A hard cut never parts an escaping backslash from its character.
        return opensescape(rest, 0, budget - 1) ? budget - 1 : budget;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    ConversionState& st_;
    const Platform& pf_;
    const std::size_t tabsize_;
    std::string streamstart_;

    // The line being laid out: its text escaped and with tabs expanded, from
    // the first character not yet written.
    std::unique_ptr<char[]> pending_;
    std::size_t pendingsize_ = 0;
    std::size_t pendingcapacity_ = 0;
    std::size_t from_ = 0;
    std::size_t spaces_ = 0;       // spaces read after the pending text, not yet known to be inner ones
    std::size_t column_ = 0;       // characters of the input line so far, for the tab stops
    bool leading_ = true;          // nothing but spaces read so far
    std::size_t formfeedat_ = kNone;  // the last form feed in the pending text
    bool counted_ = false;         // the next piece has had its line count and page-break test
};

}  // namespace

std::string ReplaceText(std::string_view Text, std::string_view TextToReplace, std::string_view NewText) {
    if (TextToReplace.empty()) return std::string(Text);
    std::string result;
    result.reserve(Text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = Text.find(TextToReplace, from)) != std::string_view::npos;) {
        result.append(Text, from, at - from);
        result.append(NewText);
        from = at + TextToReplace.size();
    }
    result.append(Text, from);
    return result;
}

void writetext(ConversionState& st, const Platform& pf) {
    // Any failure, the input's included, is shown; the reader closes the input on the way out.
    guarded(st, pf, [&] { TextFlow(st, pf).run(); });
}

}  // namespace quorvel
