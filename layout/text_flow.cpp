// Text flow: page breaks by budget and form feed, escaping, trimming, cutting.
#include "layout/text_flow.h"

#include <array>
#include <charconv>
#include <memory>
#include <span>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/guard.h"
#include "layout/fallback_fonts.h"
#include "layout/line_reader.h"
#include "layout/world_line.h"
#include "pdf/fallback_embedding.h"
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

// 1 for the characters a literal string needs escaped.
constexpr std::array<unsigned char, 256> makeescapes() {
    std::array<unsigned char, 256> escapes{};
    escapes['\\'] = escapes['('] = escapes[')'] = 1;
    return escapes;
}
constexpr auto kEscapes = makeescapes();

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
    TextFlow(ConversionState& st, const Platform& pf) : st_(st), pf_(pf) {}

    void run() {
        LineReader reader(pf_.files, st_.infile, !st_.nofallback);
        streamstart_ = startpage(st_, pf_);
        st_.linecount = -1;
        std::string_view line;
        while (reader.nextline(line)) {
            st_.linecount += 1;
            if (st_.linecount >= st_.linesperpage || reader.formfeed()) pagebreak();
            // Spaces are never escaped, so trimming before escaping gives the same text,
            // and its escaped length is known before it is written.
            const Trimmed trimmed = trimspaces(line);
            const std::string_view text = line.substr(trimmed.first, trimmed.length);
            if (!reader.wide().empty()) {
                worldline(text, reader.wide());
                continue;
            }
            const auto escapedlength = static_cast<std::int64_t>(text.size() + reader.escapecount());
            if (escapedlength <= st_.maxchars && reader.escapesknown()) {
                // The common line: escaped on its way into the output.
                writeline(st_, pf_, "T* (", text, reader.escapes(), trimmed.first, ") Tj");
            } else {
                const std::string_view escaped = reader.escapecount() == 0 ? text : escape(text);
                if (static_cast<std::int64_t>(escaped.size()) <= st_.maxchars) writetextline(escaped);
                else cut(escaped);
            }
        }
        reader.close();
        closepage();
        if (st_.fallback) writefallbackfonts(st_, pf_, *st_.fallback);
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

    // A backslash before every backslash and parenthesis: what replacing "\\"
    // by "\\\\", then "(" by "\\(", then ")" by "\\)" gives, in one pass.
    std::string_view escape(std::string_view text) {
        if (escaped_.size() < 2 * text.size()) escaped_.resize(2 * text.size());
        char* out = escaped_.data();
        for (char c : text) {
            *out = '\\';
            out += kEscapes[static_cast<unsigned char>(c)];
            *out++ = c;
        }
        return {escaped_.data(), static_cast<std::size_t>(out - escaped_.data())};
    }

    void writetextline(std::string_view text) {
        writeline(st_, pf_, "T* (", text, ") Tj");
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

    // A line with characters outside Windows-1252: its budget counts an East
    // Asian wide character as two and an escaped one as two, and its cut
    // follows the same rule as any other line's, without parting a character
    // from the combining marks after it.
    void worldline(std::string_view text, std::span<const char32_t> wide) {
        if (!world_) {
            if (!st_.fallback) st_.fallback = std::make_shared<FallbackFonts>(st_.basefont, st_.fallbackpattern);
            world_ = std::make_unique<WorldLineWriter>(st_, pf_, *st_.fallback);
        }
        cells_.resize(text.size());
        wideat_.resize(text.size() + 1);
        std::size_t total = 0;
        std::size_t next = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            wideat_[i] = next;
            const char c = text[i];
            if (c == kWideMark && next < wide.size()) cells_[i] = static_cast<std::uint8_t>(columns(wide[next++]));
            else cells_[i] = static_cast<std::uint8_t>(1 + kEscapes[static_cast<unsigned char>(c)]);
            total += cells_[i];
        }
        wideat_[text.size()] = next;
        auto piece = [&](std::size_t from, std::size_t to) {
            world_->write(text.substr(from, to - from), wide.subspan(wideat_[from], wideat_[to] - wideat_[from]));
        };
        const auto budget = static_cast<std::size_t>(st_.maxchars);
        if (total <= budget) {
            piece(0, text.size());
            return;
        }
        if (st_.maxchars > 32767) throw std::overflow_error("Overflow");
        if (st_.maxchars < 2) throw std::invalid_argument("Invalid procedure call or argument");
        const std::size_t lastformfeed = text.rfind(kFormFeed);
        std::size_t done = 0;
        std::size_t left = total;
        while (left > budget) {
            std::size_t end = done;
            std::size_t used = 0;
            while (end < text.size() && used + cells_[end] <= budget) used += cells_[end++];
            std::size_t cut = end;
            bool found = false;
            for (std::size_t at = end, column = used; at > done && column >= budget / 2; column -= cells_[--at]) {
                if (isbreak(text[at - 1])) {
                    cut = at;
                    found = true;
                    break;
                }
            }
            if (!found) {
                while (cut > done + 1 && text[cut] == kWideMark && combiningmark(wide[wideat_[cut]])) --cut;
            }
            if (cut == done) cut = done + 1;
            piece(done, cut);
            for (std::size_t i = done; i < cut; ++i) left -= cells_[i];
            done = cut;
            st_.linecount += 1;
            const bool formfeedahead = lastformfeed != std::string_view::npos && lastformfeed >= done;
            if (st_.linecount >= st_.linesperpage || formfeedahead) pagebreak();
        }
        piece(done, text.size());
    }

    ConversionState& st_;
    const Platform& pf_;
    std::unique_ptr<WorldLineWriter> world_;
    std::vector<std::uint8_t> cells_;
    std::vector<std::size_t> wideat_;  // how many wide characters come before each byte
    std::string streamstart_;
    std::vector<char> escaped_;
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
