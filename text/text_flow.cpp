// Text flow: page breaks by budget and form feed, tabs, escaping, trimming, and
// cutting by the budget and the right margin.
#include "text/text_flow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "fonts/font_widths.h"
#include "input/line_reader.h"
#include "fonts/width_bound.h"
#include "fonts/world_text.h"
#include "input/unicode.h"
#include "quorvel/fonts.h"
#include "text/line_breaker.h"

namespace quorvel {

namespace {

// How the laying out of a line takes each character.
enum Kind : unsigned char { kPlain, kSpace, kTab, kEscape, kFormFeed };
constexpr std::array<unsigned char, 256> makeKinds() {
    std::array<unsigned char, 256> kinds{};
    kinds[' '] = kSpace;
    kinds['\t'] = kTab;
    kinds['\\'] = kinds['('] = kinds[')'] = kEscape;
    kinds['\f'] = kFormFeed;
    return kinds;
}
constexpr auto kKinds = makeKinds();

// Where `text` begins once leading and trailing spaces are taken off.
struct Trimmed {
    std::size_t first = 0;
    std::size_t length = 0;
};

Trimmed trimSpaces(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return {first, last - first};
}

// In escaped text every backslash pairs with the character after it. True when
// the character at `last` opens such a pair, counting from `from`, which lies
// on a pair boundary.
bool opensEscape(std::string_view text, std::size_t from, std::size_t last) {
    std::size_t run = 0;
    for (std::size_t i = last + 1; i > from && text[i - 1] == '\\'; --i) ++run;
    return run % 2 == 1;
}


// The widths of the standard font that readers show for `font`: Helvetica for
// Arial, Times-Roman for any name but Courier and Arial, as the budgets take them.
const std::array<std::uint16_t, 256>& fontWidths(const std::string& font) {
    const std::string_view standard = canonicalFontName(font);
    if (standard == "Courier") return kCourierWidths;
    if (standard == "Arial") return kHelveticaWidths;
    return kTimesWidths;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// What a line laid out as it comes knows beyond its text: where the input's
// columns stand, for the tab stops; the spaces held back until a character
// follows them, as trailing ones are trimmed; and where its pieces stand
// with the page-break test.
struct Streaming {
    std::size_t column = 0;          // characters of the input line so far
    std::size_t spaces = 0;          // spaces read after the text, not yet known to be inner ones
    bool leading = true;             // nothing but spaces read so far
    std::size_t formFeedAt = kNone;  // the last form feed in the text
    bool counted = false;            // the next piece has had its line count and page-break test
    bool assumedNoFormFeed = false;  // a piece was written before the rest of the line was known

    void formFeed(std::size_t at) {
        // Pieces were written as if none came: the document would have outgrown its pages first.
        if (assumedNoFormFeed) throw Error(Problem::pageLimit, kPageLimitMessage);
        formFeedAt = at;
    }
    bool formFeedAhead(std::size_t from) const { return formFeedAt != kNone && formFeedAt >= from; }
    // The first `count` characters of the text were dropped.
    void dropped(std::size_t count) { formFeedAt = formFeedAhead(count) ? formFeedAt - count : kNone; }
};

class TextFlow {
public:
    TextFlow(const TextSource& source, const FlowSettings& settings, const DocumentParts& document)
        : source_(source),
          settings_(settings),
          writer_(document.writer),
          page_(document.page),
          objects_(document.objects),
          pages_(document.pages),
          missing_(document.missing),
          brokenSequences_(document.brokenSequences),
          heldLine_(settings.heldLine),
          tabSize_(settings.tabSize > 0 ? static_cast<std::size_t>(settings.tabSize) : 0),
          widths_(fontWidths(page_.fontName)),
          pointsize_(page_.fontSize),
          // The right margin stands as far from the right edge as the text starts from the left.
          marginLimit_((std::int64_t{page_.pageWidth} - 2 * kLeftMargin) * 1000 * kFixedOne),
          safeLength_(safeLength()),
          bound_(widths_) {}

    void run() {
        LineReader reader(source_.files, source_.path, !settings_.noFallback);
        pages_.open();
        lineCount_ = -1;
        std::string_view line;
        while (reader.nextLine(line)) {
            if (!reader.whole()) {
                partedLine(reader, line);
                continue;
            }
            if (line.size() > heldLine_) {
                streamWhole(line, reader.worldCharacters());
                continue;
            }
            if (!reader.worldCharacters().empty()) {
                worldLine(line, reader.worldCharacters(), reader.formFeed(), true);
                continue;
            }
            std::span<const std::uint32_t> escapes = reader.escapes();
            if (reader.tab() && tabSize_ > 0) {
                line = expandTabs(line, escapes);
                escapes = expandedEscapes_;
            }
            // Spaces are never escaped, so trimming before escaping gives the same text,
            // and its escaped length is known before it is written.
            const Trimmed trimmed = trimSpaces(line);
            const std::string_view text = line.substr(trimmed.first, trimmed.length);
            const auto escapedLength = static_cast<std::int64_t>(text.size() + reader.escapeCount());
            // The breaker's quick decision, taken before the line is escaped:
            // a line that fits whole is written straight from the reader's
            // chunk, escaped on its way into the output.
            if (escapedLength <= page_.charactersPerLine && fitsAtOnce(text)) {
                countLine(reader.formFeed());
                writer_.writeLine("T* (", text, escapes, trimmed.first, ") Tj");
            } else {
                layoutWhole(line);
            }
        }
        brokenSequences_ = static_cast<std::int64_t>(reader.brokenSequences());
        reader.close();
        closePage();
        if (world_) raise(world_->finish());
    }

private:
    // The footer with the page number, then the end of the page.
    void closePage() {
        pages_.close();
        lineCount_ = 0;
    }

    void startWorld() {
        if (world_) return;
        worldRun_ = {&writer_, &page_, &objects_, &widths_, &settings_.fallbackPattern, &missing_};
        world_ = makeWorldText(worldRun_);
    }

    // Every text line is counted here before it is written: a full page, or
    // a form feed in the piece or ahead of it in its line, starts the next.
    void countLine(bool formFeedAhead) {
        lineCount_ += 1;
        if (lineCount_ >= page_.linesPerPage || formFeedAhead) pageBreak();
    }

    // Columns from `column` to the next tab stop.
    std::size_t toTabStop(std::size_t column) const { return tabSize_ - column % tabSize_; }

    void pageBreak() {
        closePage();
        pages_.open();
    }

    void writeTextLine(std::string_view text) {
        writer_.writeLine("T* (", text, ") Tj");
    }

    // A line that goes on past the reader's chunk. Most such lines only cross
    // from one chunk into the next: they are held and laid out whole. A line
    // longer than the held size is laid out part by part as it comes, in bounded
    // memory: in Windows-1252 while it holds nothing else, with world text
    // from its first character outside Windows-1252 on.
    void partedLine(LineReader& reader, std::string_view line) {
        held_.assign(line);
        heldWide_.assign(reader.worldCharacters().begin(), reader.worldCharacters().end());
        enum class Mode { held, narrow, world } mode = Mode::held;
        while (reader.more()) {
            reader.nextPart(line);
            if (mode == Mode::held && held_.size() + line.size() <= heldLine_) {
                held_.append(line);
                heldWide_.insert(heldWide_.end(), reader.worldCharacters().begin(), reader.worldCharacters().end());
                continue;
            }
            if (mode == Mode::held) {
                if (heldWide_.empty()) {
                    beginLine();
                    feed(held_);
                    mode = Mode::narrow;
                } else {
                    beginWorldLine();
                    feedWorld(held_, heldWide_);
                    mode = Mode::world;
                }
            }
            if (mode == Mode::narrow && !reader.worldCharacters().empty()) {
                worldFromPending();
                mode = Mode::world;
            }
            if (mode == Mode::narrow) feed(line);
            else feedWorld(line, reader.worldCharacters());
        }
        if (mode == Mode::narrow) {
            endLine();
        } else if (mode == Mode::world) {
            endWorldLine();
        } else if (!heldWide_.empty()) {
            worldLine(held_, heldWide_, reader.formFeed(), false);
        } else {
            layoutWhole(held_);
        }
    }

    // A whole line longer than the held size, laid out as if it came in parts.
    void streamWhole(std::string_view line, std::span<const char32_t> wide) {
        if (wide.empty()) {
            layoutWhole(line);
            return;
        }
        beginWorldLine();
        feedWorld(line, wide);
        endWorldLine();
    }

    void layoutWhole(std::string_view line) {
        beginLine();
        feed(line);
        endLine();
    }

    // `line` with its tabs turned into spaces up to the next stop, and the
    // escape places moved with the text: a line of one chunk with tabs, which
    // otherwise takes the common path. The copy ends in 32 spare bytes, as the
    // reader's buffers do.
    std::string_view expandTabs(std::string_view line, std::span<const std::uint32_t> escapes) {
        expandedEscapes_.clear();
        expanded_.clear();
        std::size_t next = 0;  // the next escape place to move
        for (std::size_t from = 0; from <= line.size();) {
            std::size_t tab = line.find('\t', from);
            if (tab == std::string_view::npos) tab = line.size();
            const std::size_t shift = expanded_.size() - from;
            for (; next < escapes.size() && escapes[next] < tab; ++next)
                expandedEscapes_.push_back(static_cast<std::uint32_t>(escapes[next] + shift));
            expanded_.append(line.substr(from, tab - from));
            if (tab == line.size()) break;
            expanded_.append(toTabStop(expanded_.size()), ' ');
            from = tab + 1;
        }
        const std::size_t length = expanded_.size();
        expanded_.append(32, '\0');
        return {expanded_.data(), length};
    }

    // A line that needs more than the common path: too long for one text line,
    // past the right margin, or longer than the reader's chunk. It is taken in
    // as it comes, in one or more parts: tabs become spaces, outer spaces go,
    // parentheses and backslashes are escaped, and the result is written in
    // pieces cut by the budget and the margin.
    void beginLine() {
        pendingSize_ = 0;
        from_ = 0;
        narrow_ = Streaming{};
        cut_ = false;
    }

    void feed(std::string_view part) {
        dropLaidOut();
        // Locals, not members, in the loop: the compiler cannot keep members in
        // registers across the stores into the pending text.
        std::size_t column = narrow_.column;
        std::size_t spaces = narrow_.spaces;
        bool leading = narrow_.leading;
        char* out = room(2 * part.size());
        for (std::size_t i = 0; i < part.size(); ++i) {
            const char c = part[i];
            const unsigned char kind = kKinds[static_cast<unsigned char>(c)];
            if (kind == kPlain && spaces == 0) {
                *out++ = c;
                ++column;
                leading = false;
                continue;
            }
            if (kind == kSpace || (kind == kTab && tabSize_ > 0)) {
                const std::size_t width = kind == kSpace ? 1 : toTabStop(column);
                column += width;
                // Spaces are held as a count until a character follows: trailing ones are trimmed.
                if (!leading) spaces += width;
                continue;
            }
            column += 1;
            leading = false;
            if (spaces > 0) {
                pendingSize_ = static_cast<std::size_t>(out - pending_.get());
                // A long run of inner spaces is laid out as it is added, a batch at a time.
                while (spaces > kSpaceBatch) {
                    std::memset(room(kSpaceBatch), ' ', kSpaceBatch);
                    pendingSize_ += kSpaceBatch;
                    narrow_.spaces = spaces -= kSpaceBatch;
                    layout(false);
                    dropLaidOut();
                }
                narrow_.spaces = 0;
                out = room(spaces + 2 * (part.size() - i));
                std::memset(out, ' ', spaces);
                out += spaces;
                spaces = 0;
            }
            if (kind == kFormFeed) {
                narrow_.formFeed(static_cast<std::size_t>(out - pending_.get()));
            }
            *out = '\\';
            out += kind == kEscape;
            *out++ = c;
        }
        pendingSize_ = static_cast<std::size_t>(out - pending_.get());
        narrow_.column = column;
        narrow_.spaces = spaces;
        narrow_.leading = leading;
        layout(false);
    }

    // Moves the text not yet written to the front of the pending buffer once
    // the written part is the larger, so that the buffer stays bounded.
    void dropLaidOut() {
        if (from_ == 0 || from_ < pendingSize_ - from_) return;
        std::memmove(pending_.get(), pending_.get() + from_, pendingSize_ - from_);
        pendingSize_ -= from_;
        narrow_.dropped(from_);
        from_ = 0;
    }

    // How much text past the next piece must be known to hold no form feed
    // before the piece may be written: a form feed further on would give
    // every piece up to it a page of its own, more pages than are left.
    std::size_t formFeedHorizon() const {
        // Page 1665 is the first that cannot be closed.
        const std::int64_t pagesLeft = std::max<std::int64_t>(kPageLimit + 1 - std::int64_t{pages_.count()}, 1);
        return static_cast<std::size_t>(pagesLeft * std::max<std::int64_t>(page_.charactersPerLine, 1));
    }

    // Room for `extra` more characters of pending text; returns where they go.
    // 32 bytes beyond them stay readable for the width sums.
    char* room(std::size_t extra) {
        extra += 32;
        if (pendingCapacity_ - pendingSize_ < extra) {
            std::size_t capacity = pendingCapacity_ < 4096 ? 4096 : pendingCapacity_;
            while (capacity - pendingSize_ < extra) capacity *= 2;
            auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
            if (pendingSize_ > 0) std::memcpy(bigger.get(), pending_.get(), pendingSize_);
            pending_ = std::move(bigger);
            pendingCapacity_ = capacity;
        }
        return pending_.get() + pendingSize_;
    }

    void endLine() {
        narrow_.spaces = 0;
        layout(true);
    }

    // Writes every piece of the pending text that is known, each after its
    // line count and page-break test.
    void layout(bool ended) {
        for (;;) {
            // A line cut to its very end has no piece left; an empty line is one empty piece.
            if (from_ == pendingSize_ && (!ended || cut_)) return;
            if (!countPiece(narrow_, from_, pendingSize_ - from_, ended)) return;
            const std::string_view rest(pending_.get() + from_, pendingSize_ - from_);
            if (static_cast<std::int64_t>(rest.size()) > page_.charactersPerLine) checkBudget();
            const std::size_t cut = quorvel::nextCut(EscapedLine{*this, rest}, 0, budget(), pointsize_, marginLimit_);
            if (cut == kNoCut) {
                if (!ended) return;
                writeTextLine(rest);
                from_ = pendingSize_;
                return;
            }
            writeTextLine(rest.substr(0, cut));
            from_ += cut;
            narrow_.counted = false;
            cut_ = true;
        }
    }

    // The character budget of a text line; only a budget checked to be usable
    // can cut a line.
    std::size_t budget() const { return static_cast<std::size_t>(page_.charactersPerLine); }

    void checkBudget() const {
        if (page_.charactersPerLine > 32767) throw Error(Problem::arithmetic, "Overflow");
        if (page_.charactersPerLine < 2) throw Error(Problem::arithmetic, "Invalid procedure call or argument");
    }

    // A line with characters outside Windows-1252, as a whole: tabs go to
    // their stops, outer spaces go, and it is cut as any other line is, its
    // budget counting an East Asian wide character and an escaped one as
    // two, its width measured with each fallback face's own advances; a cut
    // never parts a character from the combining marks after it.
    // `padded`: 32 readable bytes follow `line`, as in the reader's chunks.
    void worldLine(std::string_view line, std::span<const char32_t> wide, bool formFeed, bool padded) {
        startWorld();
        WorldText& world = *world_;
        if (tabSize_ > 0 && line.find('\t') != std::string_view::npos) {
            line = expandTabs(line, {});
            padded = true;
        }
        const Trimmed trimmed = trimSpaces(line);
        const std::string_view text = line.substr(trimmed.first, trimmed.length);
        countLine(formFeed);

        const auto budget = static_cast<std::size_t>(page_.charactersPerLine);
        bool written = false;
        raise(world.writeWhole(text, wide, page_.charactersPerLine > 0 ? budget : 0, marginLimit_, padded, written));
        if (written) return;
        raise(world.prepare(text, wide));
        const std::size_t lastFormFeed = text.rfind('\f');
        std::size_t done = 0;
        for (std::size_t cut; (cut = worldCut(world, text, done)) != kNoCut;) {
            raise(world.write(done, cut));
            done = cut;
            countLine(lastFormFeed != std::string_view::npos && lastFormFeed >= done);
        }
        raise(world.write(done, text.size()));
    }

    // Where the next piece of the prepared `text` ends, from `done`; kNoCut
    // when the rest fits. It looks at the characters up to `done` + the
    // budget and no further.
    std::size_t worldCut(const WorldText& world, std::string_view text, std::size_t done) const {
        const std::size_t cut = quorvel::nextCut(ShapedLine{world, text}, done, budget(), pointsize_, marginLimit_);
        if (cut != kNoCut) checkBudget();
        return cut;
    }

    // A line too long to hold whole that has characters outside Windows-1252:
    // taken in as it comes, its tabs to their stops and its outer spaces gone
    // as for a whole line, and cut as worldLine cuts one. A window of it is
    // prepared at a time, reaching far enough past the next cuts that each
    // piece comes out as from the whole line; only right-to-left levels are
    // found per window, not per line, in so long a line. Form feeds are
    // treated as in feed(): a piece is written once one is known to lie
    // ahead or the text ahead is past formFeedHorizon().
    void beginWorldLine() {
        startWorld();
        // Such a line is always cut, and a cut needs a budget it can keep.
        checkBudget();
        StreamedLine& s = streamed_;
        s.text.clear();
        s.wide.clear();
        s.from = s.wideFrom = 0;
        s.state = Streaming{};
        s.context.clear();
    }

    // Takes over the line that feed() has been laying out, at its first
    // character outside Windows-1252: both cut the same way.
    void worldFromPending() {
        beginWorldLine();
        StreamedLine& s = streamed_;
        for (std::size_t i = from_; i < pendingSize_; ++i) {
            // Every backslash of escaped text opens a pair.
            if (pending_[i] == '\\') ++i;
            s.text.push_back(pending_[i]);
        }
        const std::size_t formFeed = s.text.rfind('\f');
        s.state = narrow_;
        s.state.formFeedAt = formFeed == std::string::npos ? kNone : formFeed;
    }

    void feedWorld(std::string_view part, std::span<const char32_t> wide) {
        StreamedLine& s = streamed_;
        std::size_t next = 0;  // of `wide`
        for (std::size_t from = 0; from < part.size(); from += kSpaceBatch) {
            const std::string_view slice = part.substr(from, kSpaceBatch);
            const std::size_t count = std::min<std::size_t>(
                static_cast<std::size_t>(std::count(slice.begin(), slice.end(), kStandIn)), wide.size() - next);
            const std::span<const char32_t> sliceWide = wide.subspan(next, count);
            next += count;
            // Each character is taken in once here, so that the characters no
            // font has are counted once; the windows leave the count alone.
            if (count > 0) raise(world_->prepare(slice, sliceWide));
            std::size_t k = 0;
            for (const char c : slice) {
                if (c == ' ' || (c == '\t' && tabSize_ > 0)) {
                    const std::size_t width = c == ' ' ? 1 : toTabStop(s.state.column);
                    s.state.column += width;
                    if (!s.state.leading) s.state.spaces += width;
                    continue;
                }
                s.state.column += 1;
                s.state.leading = false;
                while (s.state.spaces > 0) {
                    // A long run of inner spaces is laid out as it is added, a batch at a time.
                    const std::size_t batch = std::min(s.state.spaces, kSpaceBatch);
                    s.text.append(batch, ' ');
                    s.state.spaces -= batch;
                    if (s.state.spaces > 0) worldLayout(false);
                }
                if (c == '\f') {
                    s.state.formFeed(s.text.size());
                }
                s.text.push_back(c);
                if (c == kStandIn && k < count) s.wide.push_back(sliceWide[k++]);
            }
            worldLayout(false);
        }
    }

    void endWorldLine() {
        streamed_.state.spaces = 0;
        worldLayout(true);
    }

    // Drops the written text once it is the larger part, so that the held
    // text stays bounded.
    void dropWorldWritten() {
        StreamedLine& s = streamed_;
        if (s.from == 0 || s.from < s.text.size() - s.from) return;
        s.text.erase(0, s.from);
        s.wide.erase(s.wide.begin(), s.wide.begin() + static_cast<std::ptrdiff_t>(s.wideFrom));
        s.state.dropped(s.from);
        s.from = 0;
        s.wideFrom = 0;
    }

    // The line count and page-break test of a streamed line's next piece,
    // from `from` with `known` characters after it, once it is known whether
    // a form feed lies ahead of it; false while that is not known.
    bool countPiece(Streaming& state, std::size_t from, std::size_t known, bool ended) {
        if (state.counted) return true;
        const bool formFeedAhead = state.formFeedAhead(from);
        if (!formFeedAhead && !ended) {
            // Characters, not columns: a piece holds at most the budget of either.
            if (known + state.spaces < formFeedHorizon()) return false;
            state.assumedNoFormFeed = true;
        }
        countLine(formFeedAhead);
        state.counted = true;
        return true;
    }

    // How far the next window of a streamed line reaches.
    struct Window {
        std::size_t end = 0;      // of the text taken into it
        std::size_t settled = 0;  // pieces that end before this come out as from the whole line
        bool toEnd = false;       // it reaches the end of the line
    };

    // A character's font depends on the next one (a combining mark takes its
    // base along) and a space's on the first character after its run: the
    // window reaches one character past a character that is not a space, a
    // few budgets on. False while what it needs has not come yet.
    bool findWindow(bool ended, Window& window) const {
        const StreamedLine& s = streamed_;
        const std::size_t size = s.text.size();
        std::size_t at = s.from + kWindowBudgets * budget();
        window = {size, size, false};
        if (at >= size) {
            window.toEnd = true;
            return ended;
        }
        while (at < size && s.text[at] == ' ') ++at;
        if (at + 1 < size) {
            window.end = at + 2;
            window.settled = at + 1;
        } else if (ended) {
            window.toEnd = true;
        } else if (size - s.from < heldLine_) {
            return false;  // wait for what follows
        } else {
            // So long a run of spaces is cut before what follows it is known.
            window.end = window.settled = s.from + kWindowBudgets * budget();
        }
        return true;
    }

    // Prepares the window: the last character written that is not a space,
    // for the font of the spaces after it, then the text from `from` to
    // `end`. Returns where its wide characters end in the line's.
    std::size_t prepareWindow(std::size_t end) {
        StreamedLine& s = streamed_;
        s.window.assign(s.context);
        s.windowWide.clear();
        if (!s.context.empty() && s.context[0] == kStandIn) s.windowWide.push_back(s.contextWide);
        s.window.append(s.text, s.from, end - s.from);
        const auto marks = static_cast<std::size_t>(
            std::count(s.window.begin() + static_cast<std::ptrdiff_t>(s.context.size()), s.window.end(), kStandIn));
        const std::size_t wideEnd = std::min(s.wide.size(), s.wideFrom + marks);
        s.windowWide.insert(s.windowWide.end(), s.wide.begin() + static_cast<std::ptrdiff_t>(s.wideFrom),
                            s.wide.begin() + static_cast<std::ptrdiff_t>(wideEnd));
        // The characters no font has were counted as they came in.
        const MissingCharacters missing = missing_;
        const WorldText::Failure failure = world_->prepare(s.window, s.windowWide);
        missing_ = missing;
        raise(failure);
        return wideEnd;
    }

    // Writes every piece of the streamed line that is known.
    void worldLayout(bool ended) {
        StreamedLine& s = streamed_;
        WorldText& world = *world_;
        const std::size_t budget = this->budget();
        for (;;) {
            dropWorldWritten();
            const std::size_t size = s.text.size();
            if (s.from == size) return;
            if (!countPiece(s.state, s.from, s.text.size() - s.from, ended)) return;
            Window window;
            if (!findWindow(ended, window)) return;
            const std::size_t wideEnd = prepareWindow(window.end);
            const std::size_t settled = window.settled;
            const bool toEnd = window.toEnd;

            const std::size_t offset = s.from - s.context.size();  // from the window's places to the text's
            const std::size_t limit = settled - offset;
            std::size_t done = s.context.size();
            const std::size_t contextWide = s.windowWide.size() - (wideEnd - s.wideFrom);
            const std::size_t wideFrom = s.wideFrom;
            std::size_t wideDone = contextWide;  // of the window's wide characters, those before `done`
            for (;;) {
                if (!toEnd && done + budget >= limit) break;
                if (!countPiece(s.state, s.from, s.text.size() - s.from, ended)) return;
                const std::size_t cut = worldCut(world, s.window, done);
                if (cut == kNoCut) {
                    // Only a window that reaches the end of the line fits whole.
                    raise(world.write(done, s.window.size()));
                    s.from = size;
                    return;
                }
                raise(world.write(done, cut));
                for (std::size_t i = done; i < cut; ++i) {
                    if (s.window[i] != ' ') {
                        s.context.assign(1, s.window[i]);
                        if (s.window[i] == kStandIn && wideDone < s.windowWide.size())
                            s.contextWide = s.windowWide[wideDone];
                    }
                    if (s.window[i] == kStandIn) ++wideDone;
                }
                s.wideFrom = wideFrom + wideDone - contextWide;
                done = cut;
                s.from = cut + offset;
                s.state.counted = false;
            }
        }
    }

    // Escaped text as the breaker sees it: a backslash and the character it
    // escapes are one character of two columns, as wide as the character.
    struct EscapedLine {
        const TextFlow& flow;
        std::string_view text;
        std::size_t size() const { return text.size(); }
        std::size_t next(std::size_t i) const { return i + (text[i] == '\\' ? 2 : 1); }
        std::size_t columns(std::size_t i) const { return next(i) - i; }
        std::int64_t width(std::size_t i) const { return flow.widths_[static_cast<unsigned char>(text[next(i) - 1])]; }
        // A break character is never a pair's backslash, so stepping back a
        // byte at a time meets the same places to cut.
        static void backOne(std::size_t& at, std::size_t& column) {
            --at;
            --column;
        }
        bool breakBefore(std::size_t at) const { return isBreakCharacter(text[at - 1]); }
        static bool joined(std::size_t) { return false; }
        bool fitsAtOnce(std::size_t done, std::size_t budget, std::size_t& end, std::size_t& used) const {
            const std::size_t limit = std::min(budget, text.size() - done);
            // Escaping backslashes only add to a plain sum, so a text that fits by it fits.
            if (!flow.fitsAtOnce(text.substr(done, limit))) return false;
            end = done + limit;
            // The budget may fall between a backslash and its character.
            if (end > done && opensEscape(text, done, end - 1)) --end;
            used = end - done;
            return true;
        }
    };

    // A prepared line of world text as the breaker sees it.
    struct ShapedLine {
        const WorldText& world;
        std::string_view text;
        std::size_t size() const { return text.size(); }
        static std::size_t next(std::size_t i) { return i + 1; }
        std::size_t columns(std::size_t i) const { return world.cells()[i]; }
        std::int64_t width(std::size_t i) const { return world.advances()[i]; }
        void backOne(std::size_t& at, std::size_t& column) const { column -= world.cells()[--at]; }
        bool breakBefore(std::size_t at) const { return isBreakCharacter(text[at - 1]); }
        bool joined(std::size_t i) const { return world.joinsPrevious(i); }
        static bool fitsAtOnce(std::size_t, std::size_t, std::size_t&, std::size_t&) { return false; }
    };

    // Whether `text`, followed by 32 readable bytes, is known to stand inside
    // the right margin without a sum of its widths one by one.
    bool fitsAtOnce(std::string_view text) const { return text.size() <= safeLength_ || fits(text); }

    // Whether unescaped `text`, followed by 32 readable bytes, stands inside the right margin.
    bool fits(std::string_view text) const {
        if (bound_.available()) {
            bool high = false;
            const std::uint64_t bound = 8 * bound_.eighths(text.data(), text.size(), high, true);
            if (!high && static_cast<std::int64_t>(bound) * pointsize_ <= marginLimit_) return true;
        }
        return sumFits(text);
    }

    // The same, adding the widths one by one.
    bool sumFits(std::string_view text) const {
        // Eight bytes a load, four sums: the lookups do not wait for each other.
        std::uint64_t sums[4] = {0, 0, 0, 0};
        const std::uint16_t* widths = widths_.data();
        std::size_t at = 0;
        for (; at + 8 <= text.size(); at += 8) {
            std::uint64_t bytes;
            std::memcpy(&bytes, text.data() + at, 8);
            for (unsigned k = 0; k < 8; ++k) sums[k % 4] += widths[(bytes >> (8 * k)) & 0xFF];
        }
        for (; at < text.size(); ++at) sums[0] += widths[static_cast<unsigned char>(text[at])];
        return static_cast<std::int64_t>(sums[0] + sums[1] + sums[2] + sums[3]) * pointsize_ <= marginLimit_;
    }

    // Lines up to this many characters fit inside the margin whatever they hold.
    std::size_t safeLength() const {
        const std::int64_t widest = *std::max_element(widths_.begin(), widths_.end());
        if (marginLimit_ < 0) return 0;
        if (pointsize_ <= 0) return static_cast<std::size_t>(-1);
        return static_cast<std::size_t>(marginLimit_ / (widest * pointsize_));
    }

    static constexpr std::size_t kSpaceBatch = 64 * 1024;

    const TextSource& source_;
    const FlowSettings& settings_;
    PdfWriter& writer_;
    const PageLayout& page_;
    const DocumentObjects& objects_;
    PageSequence& pages_;
    MissingCharacters& missing_;
    std::int64_t& brokenSequences_;
    std::unique_ptr<WorldText> world_;  // made at the first character outside Windows-1252
    WorldRun worldRun_{};
    std::int32_t lineCount_ = 0;  // of the open page: the line about to be written, from 0; -1 before the first
    // A line held across the reader's chunks, and its characters outside
    // Windows-1252, up to heldLine_ bytes; a longer one is laid out as it comes.
    const std::size_t heldLine_;
    std::string held_;
    std::vector<char32_t> heldWide_;
    // How many budgets past the next cut a window of a streamed line reaches.
    static constexpr std::size_t kWindowBudgets = 4;
    // A line too long to hold, laid out with world text as it comes.
    struct StreamedLine {
        std::string text;            // tabs expanded, outer spaces gone, from the last drop
        std::vector<char32_t> wide;  // the characters its kStandIn bytes stand for
        std::size_t from = 0;        // the first character not yet written
        std::size_t wideFrom = 0;    // of `wide`, the first not yet written
        Streaming state;
        std::string context;         // the last character written that is not a space, if any
        char32_t contextWide = 0;    // what it stands for when it is kStandIn
        std::string window;          // the prepared text: the context, then `text` from `from`
        std::vector<char32_t> windowWide;
    };
    StreamedLine streamed_;
    const std::size_t tabSize_;
    const std::array<std::uint16_t, 256>& widths_;
    const Fixed pointsize_;
    const std::int64_t marginLimit_;  // thousandths of the type size times the size, as the widths sum up
    const std::size_t safeLength_;
    const AsciiWidthBound bound_;
    std::string expanded_;  // a line with its tabs expanded
    std::vector<std::uint32_t> expandedEscapes_;

    // The line being laid out: its text escaped and with tabs expanded, from
    // the first character not yet written.
    std::unique_ptr<char[]> pending_;
    std::size_t pendingSize_ = 0;
    std::size_t pendingCapacity_ = 0;
    std::size_t from_ = 0;
    Streaming narrow_;
    bool cut_ = false;             // a piece of the line has been written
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

void writeText(const TextSource& source, const FlowSettings& settings, const DocumentParts& document) {
    TextFlow(source, settings, document).run();
}

}  // namespace quorvel
