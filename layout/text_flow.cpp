// Text flow: page breaks by budget and form feed, escaping, trimming, cutting.
#include "layout/text_flow.h"

#include <array>
#include <charconv>
#include <cstring>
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

// Characters the reader marks in each line: the form feed and those to escape.
constexpr std::string_view kWatched = "\f\\()";
constexpr unsigned kFormFeedMark = 1u << 0;
constexpr unsigned kBackslashMark = 1u << 1;
constexpr unsigned kOpenMark = 1u << 2;
constexpr unsigned kCloseMark = 1u << 3;

std::string_view trimspaces(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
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
    TextFlow(ConversionState& st, const Platform& pf) : st_(st), pf_(pf) {}

    void run() {
        LineReader reader(pf_.files, st_.infile, kWatched);
        streamstart_ = startpage(st_, pf_);
        st_.linecount = -1;
        std::string_view line;
        unsigned marks = 0;
        while (reader.nextline(line, marks)) {
            st_.linecount += 1;
            if (st_.linecount >= st_.linesperpage || (marks & kFormFeedMark)) pagebreak();
            // Backslashes first, so each added backslash precedes exactly one input character.
            std::string_view text = line;
            if (marks & kBackslashMark) text = escape(text, "\\", "\\\\");
            if (marks & kOpenMark) text = escape(text, "(", "\\(");
            if (marks & kCloseMark) text = escape(text, ")", "\\)");
            text = trimspaces(text);
            if (static_cast<std::int64_t>(text.size()) <= st_.maxchars) writetextline(text);
            else cut(text);
        }
        reader.close();
        writefooter(st_, pf_);
        endpage(st_, pf_, streamposition(streamstart_));
    }

private:
    void pagebreak() {
        writefooter(st_, pf_);
        endpage(st_, pf_, streamposition(streamstart_));
        streamstart_ = startpage(st_, pf_);
    }

    // Replaces into the buffer that `text` does not live in; the two take turns.
    std::string_view escape(std::string_view text, std::string_view find, std::string_view with) {
        std::string& into = text.data() == escaped_[0].data() ? escaped_[1] : escaped_[0];
        ReplaceText(text, find, with, into);
        return into;
    }

    void writetextline(std::string_view text) {
        // The CR LF stands inside the string: every shown line ends with a line feed.
        writeline(st_, pf_, "T* (", text, "\r\n) Tj");
    }

    // Writes a line longer than the budget in pieces, each cut after the
    // rightmost break character in the back half of the budget.
    void cut(std::string_view text) {
        if (st_.maxchars > 32767) throw std::overflow_error("Overflow");
        if (st_.maxchars < 2) throw std::invalid_argument("Invalid procedure call or argument");
        const auto budget = static_cast<std::size_t>(st_.maxchars);
        const std::size_t lastformfeed = text.rfind(kFormFeed);
        std::size_t done = 0;
        while (text.size() - done > budget) {
            std::size_t head = budget;
            bool found = false;
            for (std::size_t pos = budget; pos >= budget / 2; --pos) {
                if (isbreak(text[done + pos - 1])) {
                    head = pos;
                    found = true;
                    break;
                }
            }
            // A hard cut never parts an escaping backslash from its character.
            if (!found && opensescape(text, done, done + head - 1)) head -= 1;
            writetextline(text.substr(done, head));
            done += head;
            st_.linecount += 1;
            const bool formfeedahead = lastformfeed != std::string_view::npos && lastformfeed >= done;
            if (st_.linecount >= st_.linesperpage || formfeedahead) pagebreak();
        }
        writetextline(text.substr(done));
    }

    ConversionState& st_;
    const Platform& pf_;
    std::string streamstart_;
    std::string escaped_[2];
};

}  // namespace

std::string ReplaceText(std::string_view Text, std::string_view TextToReplace, std::string_view NewText) {
    std::string result;
    ReplaceText(Text, TextToReplace, NewText, result);
    return result;
}

void ReplaceText(std::string_view Text, std::string_view TextToReplace, std::string_view NewText,
                 std::string& result) {
    result.clear();
    if (TextToReplace.empty()) {
        result.append(Text);
        return;
    }
    std::size_t from = 0;
    for (std::size_t at; (at = TextToReplace.size() == 1 ? Text.find(TextToReplace[0], from)
                                                           : Text.find(TextToReplace, from)) != std::string_view::npos;) {
        result.append(Text, from, at - from);
        result.append(NewText);
        from = at + TextToReplace.size();
    }
    result.append(Text, from);
}

void writetext(ConversionState& st, const Platform& pf) {
    // Any failure, the input's included, is shown; the reader closes the input on the way out.
    guarded(st, pf, [&] { TextFlow(st, pf).run(); });
}

}  // namespace quorvel
