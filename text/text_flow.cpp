// Text flow: page breaks by budget and at form feeds, tabs, escaping, trimming, and
// cutting by the budget and the right margin.
#include "text/text_flow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "fonts/font_faces.h"
#include "fonts/font_widths.h"
#include "input/line_reader.h"
#include "fonts/width_bound.h"
#include "fonts/world_text.h"
#include "input/unicode.h"
#include "pdf/content_stream.h"
#include "pdf/pdf_string.h"
#include "quorvel/fonts.h"
#include "text/controls.h"
#include "text/line_breaker.h"
#include "text/line_text.h"

namespace quorvel {

namespace {

// Where `text` begins once its trailing spaces, and leading ones when asked, are taken off.
struct Trimmed {
    std::size_t first = 0;
    std::size_t length = 0;
};

Trimmed trimSpaces(std::string_view text, bool leadingToo) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (leadingToo && first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return {first, last - first};
}

// Whether unescaped text, followed by 32 readable bytes, stands inside the
// right margin: at once by its length or by a bound on its width where they
// settle it, else by adding its widths one by one.
class MarginFit {
public:
    MarginFit(const std::array<std::uint16_t, 256>& widths, Fixed fontSize, std::int64_t marginLimit)
        : widths_(widths), fontSize_(fontSize), marginLimit_(marginLimit), safeLength_(safeLength()), bound_(widths) {}

    bool fitsAtOnce(std::string_view text) const { return text.size() <= safeLength_ || fits(text); }

    // The same for a line of world text: its bytes below 128 in the standard
    // font and `otherWidth`, the rest's, in thousandths of the type size.
    bool fitsAtOnce(std::string_view text, std::int64_t otherWidth) const {
        if (bound_.available()) {
            bool high = false;
            const auto eighths = static_cast<std::int64_t>(bound_.eighths(text.data(), text.size(), high, true));
            if ((8 * eighths + otherWidth) * fontSize_ <= marginLimit_) return true;
        }
        std::int64_t ascii = 0;
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x80) ascii += widths_[static_cast<unsigned char>(c)];
        return (ascii + otherWidth) * fontSize_ <= marginLimit_;
    }

private:
    bool fits(std::string_view text) const {
        if (bound_.available()) {
            bool high = false;
            const std::uint64_t bound = 8 * bound_.eighths(text.data(), text.size(), high, true);
            if (!high && static_cast<std::int64_t>(bound) * fontSize_ <= marginLimit_) return true;
        }
        return sumFits(text);
    }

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
        return static_cast<std::int64_t>(sums[0] + sums[1] + sums[2] + sums[3]) * fontSize_ <= marginLimit_;
    }

    // Lines up to this many characters fit inside the margin whatever they hold.
    std::size_t safeLength() const {
        const std::int64_t widest = *std::max_element(widths_.begin(), widths_.end());
        if (marginLimit_ < 0) return 0;
        if (fontSize_ <= 0) return static_cast<std::size_t>(-1);
        return static_cast<std::size_t>(marginLimit_ / (widest * fontSize_));
    }

    const std::array<std::uint16_t, 256>& widths_;
    const Fixed fontSize_;
    const std::int64_t marginLimit_;  // thousandths of the type size times the size, as the widths sum up
    const std::size_t safeLength_;
    const AsciiWidthBound bound_;
};

// A line in the standard font as the breaker sees it: an escaped character
// takes two columns of the budget and is as wide as the character.
struct StandardLine {
    const LineText& line;
    const std::array<std::uint16_t, 256>& widths;
    const MarginFit& fit;
    std::size_t size() const { return line.size(); }
    static std::size_t next(std::size_t i) { return i + 1; }
    std::size_t columns(std::size_t i) const { return 1u + kTextEscapes[static_cast<unsigned char>(line.data()[i])]; }
    std::int64_t width(std::size_t i) const { return widths[static_cast<unsigned char>(line.data()[i])]; }
    void backOne(std::size_t& at, std::size_t& column) const { column -= columns(--at); }
    bool breakBefore(std::size_t at) const { return isBreakCharacter(line.data()[at - 1]); }
    static bool joined(std::size_t) { return false; }
    bool fitsAtOnce(std::size_t done, std::size_t budget, std::size_t& end, std::size_t& used) const {
        // As many characters as the budget has columns, less one for each escaped one.
        const char* text = line.data();
        std::size_t at = done + std::min(budget, size() - done);
        std::size_t columnsUsed = at - done + countEscapes(text + done, at - done);
        while (columnsUsed > budget) columnsUsed -= columns(--at);
        if (!fit.fitsAtOnce({text + done, at - done})) return false;
        end = at;
        used = columnsUsed;
        return true;
    }
};

// A prepared window of a line of world text as the breaker sees it.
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

// A line drawn in styles as the breaker sees it: each character as wide as
// its face draws it.
struct FacedLine {
    const std::string& text;
    const std::vector<TextStyle>& styles;
    const std::array<const std::array<std::uint16_t, 256>*, kFaceCount>& widths;
    std::size_t size() const { return text.size(); }
    static std::size_t next(std::size_t i) { return i + 1; }
    std::size_t columns(std::size_t i) const { return 1u + kTextEscapes[static_cast<unsigned char>(text[i])]; }
    std::int64_t width(std::size_t i) const {
        return (*widths[styles[i].face % kFaceCount])[static_cast<unsigned char>(text[i])];
    }
    void backOne(std::size_t& at, std::size_t& column) const { column -= columns(--at); }
    bool breakBefore(std::size_t at) const { return isBreakCharacter(text[at - 1]); }
    static bool joined(std::size_t) { return false; }
    static bool fitsAtOnce(std::size_t, std::size_t, std::size_t&, std::size_t&) { return false; }
};

// Every line takes one way: its parts are taken into the line model (tabs
// to their stops, outer spaces gone), each next piece is
// counted against the page, cut by the one breaker, and written by the
// emitter of the line's kind: a literal string in the standard font, or the
// world-text module's runs once the line holds a character outside
// Windows-1252. A line of world text is cut over a prepared window: the
// whole line when it is held, a few budgets at a time when it is laid out as
// it comes. A line that needs no cut is written straight from the reader.
class TextFlow {
public:
    TextFlow(const TextSource& source, const FlowSettings& settings, const DocumentParts& document)
        : source_(source),
          settings_(settings),
          writer_(document.writer),
          page_(document.page),
          objects_(document.objects),
          pages_(document.pages),
          content_(document.pages.content()),
          missing_(document.missing),
          brokenSequences_(document.brokenSequences),
          brokenForm_(document.brokenForm),
          heldLine_(settings.heldLine),
          tabSize_(settings.tabSize > 0 ? static_cast<std::size_t>(settings.tabSize) : 0),
          widths_(fontWidths(page_.fontName)),
          pointsize_(page_.fontSize),
          marginLimit_(marginLimit(page_)),
          fit_(std::in_place, widths_, pointsize_, marginLimit_),
          numberDigits_(settings.numberDigits),
          line_(tabSize_, settings.trimIndent) {}

    void run() {
        LineReader reader(source_.files, source_.path, !settings_.noFallback);
        if (settings_.lineNumbers) {
            writer_.requireVersion(5);  // marked content's replacement text came with PDF 1.5
        }
        pages_.open();
        lineCount_ = -1;
        std::string_view line;
        while (reader.nextLine(line)) {
            // The pieces of a line that a form feed or a lone CR parts carry no number of their own.
            if (settings_.lineNumbers && reader.newLine()) {
                ++lineNumber_;
                numberNext_ = true;
            }
            // So are they pieces of one paragraph.
            if (reader.newLine()) content_.newParagraph();
            if (!(settings_.styler != nullptr && layOutStyled(reader, line))) layOutAny(reader, line);
            // A form feed ends the page where it stands: the next text line
            // begins a new one; one at the very end of the text adds none.
            if (reader.formFeed()) ++pageEnds_;
        }
        brokenSequences_ = static_cast<std::int64_t>(reader.brokenSequences());
        brokenForm_ = reader.brokenForm();
        reader.close();
        for (; pageEnds_ > 1; --pageEnds_) pageBreak();
        closePage();
        if (world_) world_->finish();
    }

private:
    // A line in the styles the styler gives it, when it is known whole and
    // has no world text; false, nothing written, for any other, which takes
    // the plain way. Tabs, trimming, the budget and the margin (measured in
    // each character's face) are the plain way's, so a line is cut where it
    // would be without styles wherever the faces' widths agree.
    bool layOutStyled(const LineReader& reader, std::string_view line) {
        LineStyler& styler = *settings_.styler;
        if (!reader.whole() || line.size() > heldLine_ || styler.leavesPlain(line)) return false;
        styler.style(line, reader.worldCharacters(), styled_);
        if (!styled_.wide.empty() || !reader.worldCharacters().empty()) return false;
        expandStyled();
        const std::string& text = styledLine_.text;
        // Nothing before a form feed is no line: the page just ends.
        if (text.empty() && reader.formFeed()) return true;
        if (!budgetUsable()) {
            const std::size_t columns = text.size() + countEscapes(text.data(), text.size());
            if (static_cast<std::int64_t>(columns) > page_.charactersPerLine) checkBudget();
        }
        if (!faceWidths_[0]) {
            for (std::uint32_t face = 0; face < kFaceCount; ++face) faceWidths_[face] = &faceWidths(page_.fontName, face);
        }
        const FacedLine faced{text, styledLine_.styles, faceWidths_};
        std::size_t done = 0;
        for (;;) {
            countLine();
            const std::size_t cut = quorvel::nextCut(faced, done, budget(), pointsize_, marginLimit_);
            const std::size_t last = cut == kNoCut ? text.size() : cut;
            emitStyled(done, last);
            if (cut == kNoCut) return true;
            done = cut;
        }
    }

    // The styled line with its tabs at their stops (a tab's spaces in its
    // style) and its outer spaces gone, as the line model takes a line; a
    // space takes the style of the character before it, so that a change
    // of style comes only at a character drawn.
    void expandStyled() {
        std::string& text = styledLine_.text;
        std::vector<TextStyle>& styles = styledLine_.styles;
        text.clear();
        styles.clear();
        // Most lines have no tab: copied whole.
        const bool tabs = tabSize_ > 0 && std::memchr(styled_.text.data(), '\t', styled_.text.size()) != nullptr;
        if (!tabs && !settings_.trimIndent) {
            text.assign(styled_.text);
            styles.assign(styled_.styles.begin(), styled_.styles.end());
            for (std::size_t i = 1; i < text.size(); ++i)
                if (text[i] == ' ') styles[i] = styles[i - 1];
        } else {
            expandTabs(text, styles);
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
            styles.pop_back();
        }
        // Indentation takes the style of what it indents.
        const std::size_t indent = text.find_first_not_of(' ');
        if (indent != std::string::npos) std::fill_n(styles.begin(), indent, styles[indent]);
    }

    void expandTabs(std::string& text, std::vector<TextStyle>& styles) const {
        std::size_t first = 0;
        if (settings_.trimIndent) {
            // Leading spaces and tabs still count for the columns of the tab stops.
            while (first < styled_.text.size() && (styled_.text[first] == ' ' || (styled_.text[first] == '\t' && tabSize_ > 0)))
                ++first;
        }
        std::size_t column = 0;
        for (std::size_t i = 0; i < styled_.text.size(); ++i) {
            const char c = styled_.text[i];
            const std::size_t width = c == '\t' && tabSize_ > 0 ? tabSize_ - column % tabSize_ : 1;
            column += width;
            if (i < first) continue;
            const bool blank = c == ' ' || (c == '\t' && tabSize_ > 0);
            const TextStyle style = blank && !styles.empty() ? styles.back() : styled_.styles[i];
            if (c == '\t' && tabSize_ > 0) {
                text.append(width, ' ');
                styles.insert(styles.end(), width, style);
            } else {
                text.push_back(c);
                styles.push_back(style);
            }
        }
    }

    // The emitter of styled text: the piece as runs of one style each.
    void emitStyled(std::size_t first, std::size_t last) {
        styledRuns_.clear();
        const std::string_view text = styledLine_.text;
        for (std::size_t at = first; at < last;) {
            std::size_t end = at + 1;
            while (end < last && styledLine_.styles[end] == styledLine_.styles[at]) ++end;
            styledRuns_.push_back({text.substr(at, end - at), styledLine_.styles[at]});
            at = end;
        }
        content_.showStyledLine(styledRuns_);
    }

    // A line by the quickest way that gives its bytes.
    void layOutAny(LineReader& reader, std::string_view line) {
        bool counted = false;
        if (reader.whole() && line.size() <= heldLine_ && !(reader.tab() && tabSize_ > 0) &&
            !(chunkHasControls(reader) && hasControls(line)) &&
            !(reader.chunkHasWideControls() && hasWideControls(reader.worldCharacters()))) {
            if (reader.worldCharacters().empty() ? writeAtOnce(reader, line) : writeWorldAtOnce(reader, line)) return;
            counted = !reader.worldCharacters().empty();
        }
        layOutLine(reader, line, counted);
    }

    // Whether the reader's chunk holds a control anywhere, looked at once a
    // chunk: most hold none, and then none of their lines needs a look.
    bool chunkHasControls(const LineReader& reader) {
        if (reader.chunkNumber() != lookedAtChunk_) {
            lookedAtChunk_ = reader.chunkNumber();
            chunkControls_ = hasControlsBesideLineEnds(reader.chunk());
        }
        return chunkControls_;
    }

    // The breaker's quick decision, taken before the line is escaped or
    // copied: a line of one chunk with nothing to expand or remove that fits whole is
    // written straight from the reader's chunk, escaped on its way out.
    // Spaces are never escaped, so its escaped length is known at once.
    bool writeAtOnce(const LineReader& reader, std::string_view line) {
        const Trimmed trimmed = trimSpaces(line, settings_.trimIndent);
        const std::string_view text = line.substr(trimmed.first, trimmed.length);
        if (!fitsAtOnce(text.size() + reader.escapeCount(), text)) return false;
        // Nothing before a form feed is no line: the page just ends.
        if (text.empty() && reader.formFeed()) return true;
        countLine();
        content_.showLine(text, reader.escapes(), trimmed.first);
        return true;
    }

    // Whether a line of `columns` columns stays within the character budget.
    bool withinBudget(std::size_t columns) const {
        return static_cast<std::int64_t>(columns) <= std::max<std::int64_t>(page_.charactersPerLine, 0);
    }

    // The one decision that a line needs no cut: `columns` within the
    // budget (an escaped character takes two), and its text inside the
    // margin, in the standard font or, with `world`, beside world text of
    // that measure.
    bool fitsAtOnce(std::size_t columns, std::string_view text, const WorldText::Measure* world = nullptr) const {
        if (!withinBudget(columns)) return false;
        return world != nullptr ? fit_->fitsAtOnce(text, world->width) : fit_->fitsAtOnce(text);
    }

    // The same for a line with world text, laid out by the module in one
    // pass. When it cannot be, the line has been counted, and the general
    // way goes on from there.
    bool writeWorldAtOnce(const LineReader& reader, std::string_view line) {
        startWorld();
        const Trimmed trimmed = trimSpaces(line, settings_.trimIndent);
        countLine();
        return writeWorldWhole(line.substr(trimmed.first, trimmed.length), reader.worldCharacters());
    }

    // A line of world text that needs no cut, no shaping and no reordering,
    // written at once; false, nothing written, for any other.
    bool writeWorldWhole(std::string_view text, std::span<const char32_t> wide) {
        // Every character takes a column at least, so a longer line is cut.
        if (!withinBudget(text.size())) return false;
        WorldText::Measure measure;
        if (!world_->layOutWhole(text, wide, measure) || !fitsAtOnce(measure.columns, text, &measure)) return false;
        return world_->writeWhole();
    }

    // The footer with the page number, then the end of the page.
    void closePage() {
        pages_.close();
        lineCount_ = 0;
    }

    void pageBreak() {
        closePage();
        pages_.open();
    }

    // Every text line is counted here before it is written: after a page
    // that form feeds ended (each ends one), or a full page, it starts the next.
    void countLine() {
        if (pageEnds_ > 0) {
            for (; pageEnds_ > 0; --pageEnds_) pageBreak();
        } else if (++lineCount_ >= page_.linesPerPage) {
            pageBreak();
        }
        if (numberNext_) writeNumber();
    }

    // The line's number, right-aligned in the gutter on the baseline of the
    // text line that comes next; the text position is left where it was.
    // It is no part of the text: marked as an artifact, with an empty
    // replacement text, so that readers that honour either leave it out of
    // what they extract and copied code comes without it.
    void writeNumber() {
        numberNext_ = false;
        const std::string digits = std::to_string(lineNumber_);
        const auto length = static_cast<std::int64_t>(digits.size());
        if (length > numberDigits_) widenGutter(static_cast<std::int32_t>(length));
        const Fixed shift =
            (std::max<std::int64_t>(numberDigits_, length) - length) * widths_['0'] * page_.fontSize / 1000 -
            page_.gutter;
        content_.lineNumber(digits, shift, page_.leading);
    }

    // A gutter of `digits` digits from this line on: the text moves right
    // by what it gains, and the line's budget and margin give it up.
    void widenGutter(std::int32_t digits) {
        const Fixed before = page_.gutter;
        addNumberGutter(page_, digits);
        numberDigits_ = digits;
        content_.moveText(page_.gutter - before);
        marginLimit_ = marginLimit(page_);
        fit_.emplace(widths_, pointsize_, marginLimit_);
    }

    // The right margin stands as far from the right edge as the text starts
    // from the left; a gutter for line numbers narrows it. In thousandths of
    // the type size times the size, as the widths sum up.
    static std::int64_t marginLimit(const PageLayout& page) {
        return (std::int64_t{page.pageWidth} - 2 * kLeftMargin) * 1000 * kFixedOne - page.gutter * 1000;
    }

    void startWorld() {
        if (world_) return;
        world_ = std::make_unique<WorldText>(WorldRun{&writer_, &content_, &page_, &objects_, &widths_,
                                                      &settings_.fallbackPattern, &missing_, &settings_.language,
                                                      &settings_.fontCache});
    }

    // Takes the line in as it comes. Most lines come whole. A line that goes
    // on past the reader's chunk is held until it is known whole, up to the
    // held size; a longer one is laid out as it comes, in bounded memory.
    // `counted`: the line has had its count and its try at the module's one-pass way.
    void layOutLine(LineReader& reader, std::string_view line, bool counted) {
        if (reader.whole()) {
            beginLine(line.size() <= heldLine_);
            line_.state.counted = counted;
            triedWhole_ = counted;
            takePart(line, reader.worldCharacters());
            endsPage_ = reader.formFeed();
            endLine();
            return;
        }
        held_.assign(line);
        heldWide_.assign(reader.worldCharacters().begin(), reader.worldCharacters().end());
        bool holding = true;
        while (reader.more()) {
            reader.nextPart(line);
            if (holding && held_.size() + line.size() <= heldLine_) {
                held_.append(line);
                heldWide_.insert(heldWide_.end(), reader.worldCharacters().begin(), reader.worldCharacters().end());
                continue;
            }
            if (holding) {
                holding = false;
                beginLine(false);
                takeHeld();
            }
            takePart(line, reader.worldCharacters());
        }
        if (holding) {
            beginLine(true);
            takeHeld();
        }
        endsPage_ = reader.formFeed();
        endLine();
    }

    // The held text, followed by readable bytes as the reader's chunks are.
    void takeHeld() {
        const std::size_t size = held_.size();
        held_.append(16, '\0');
        takePart(std::string_view(held_).substr(0, size), heldWide_);
    }

    // `whole`: the line is known whole before it is laid out.
    void beginLine(bool whole) {
        line_.clear();
        whole_ = whole;
        triedWhole_ = false;
        worldLine_ = false;
        wroteAny_ = false;
        endsPage_ = false;
        context_.clear();
    }

    void endLine() {
        line_.end();
        // Nothing before a form feed is no line: the page just ends.
        if (endsPage_ && !wroteAny_ && !line_.state.counted && line_.size() == 0) return;
        if (!worldLine_ && !wroteAny_ && line_.intact() && writeWholeLine()) return;
        layOut(true);
    }

    // From its first character outside Windows-1252 on, the line is written
    // by the module; what is still unwritten of it goes with it.
    void becomeWorld() {
        startWorld();
        // A line laid out as it comes is always cut, and a cut needs a budget it can keep.
        if (!whole_) checkBudget();
        worldLine_ = true;
    }

    // `part` is followed by 16 readable bytes.
    void takePart(std::string_view part, std::span<const char32_t> wide) {
        if (line_.state.escape != LineState::Escape::none || hasControls(part) || hasWideControls(wide)) {
            removeControls(part, wide, line_.state.escape, cleaned_, cleanedWide_);
            const std::size_t size = cleaned_.size();
            cleaned_.append(16, '\0');
            part = std::string_view(cleaned_).substr(0, size);
            wide = cleanedWide_;
        }
        if (!wide.empty() && !worldLine_) becomeWorld();
        std::size_t next = 0;  // of `wide`
        for (std::size_t from = 0; from < part.size(); from += kSpaceBatch) {
            const std::string_view slice = part.substr(from, kSpaceBatch);
            std::span<const char32_t> sliceWide;
            if (next < wide.size()) {
                // Each wide character has its kStandIn: a part of one slice has them all.
                const auto marks = slice.size() == part.size()
                                       ? wide.size()
                                       : static_cast<std::size_t>(std::count(slice.begin(), slice.end(), kStandIn));
                sliceWide = wide.subspan(next, std::min(marks, wide.size() - next));
                next += sliceWide.size();
                // Each character of a line laid out as it comes is taken in
                // once here, so that the characters no font has are counted
                // once; its windows leave the count alone.
                if (!sliceWide.empty() && !whole_) world_->prepare(slice, sliceWide);
            }
            line_.take(slice, sliceWide, [this] { layOutAsItComes(); });
            // A held line is laid out at its end, but for long runs of spaces.
            if (!whole_) layOutAsItComes();
        }
    }

    // A held line of world text waits for its end: it is prepared whole.
    void layOutAsItComes() {
        if (!(whole_ && worldLine_)) layOut(false);
    }

    // Writes every piece of the line that is known, each after its line
    // count and page-break test.
    void layOut(bool ended) {
        for (;;) {
            line_.dropWritten();
            // A line cut to its very end has no piece left; an empty line is one empty piece.
            if (line_.from == line_.size() && (!ended || wroteAny_)) return;
            if (!countPiece(ended)) return;
            if (!worldLine_) checkStandardBudget();
            Window window;
            if (!findWindow(ended, window)) return;
            if (!layOutWindow(window, ended)) return;
        }
    }

    // How much of a long line past its next piece is known before the
    // piece is counted and written, unless the line has ended: the pieces,
    // and the levels of right-to-left text in them, come out the same
    // however the line is read.
    static constexpr std::size_t kLookAhead = std::size_t{1} << 20;

    // The line count and page-break test of the line's next piece, once;
    // false while too little of the line past it is known.
    bool countPiece(bool ended) {
        LineState& state = line_.state;
        if (state.counted) return true;
        // Characters, not columns: a piece holds at most the budget of either.
        if (!ended && line_.size() - line_.from + state.spaces < kLookAhead) return false;
        countLine();
        state.counted = true;
        return true;
    }

    // The character budget of a text line; only a budget checked to be usable
    // can cut a line.
    std::size_t budget() const { return static_cast<std::size_t>(page_.charactersPerLine); }
    bool budgetUsable() const { return page_.charactersPerLine >= 2 && page_.charactersPerLine <= 32767; }

    void checkBudget() const {
        if (page_.charactersPerLine > 32767) throw Error(Problem::arithmetic, "Overflow");
        if (page_.charactersPerLine < 2) throw Error(Problem::arithmetic, "Invalid procedure call or argument");
    }

    // A line in the standard font is held to its budget once what is left of
    // it, escaped, is longer than the budget.
    void checkStandardBudget() const {
        if (budgetUsable()) return;
        const std::size_t rest = line_.size() - line_.from;
        const std::size_t columns = rest + countEscapes(line_.data() + line_.from, rest);
        if (static_cast<std::int64_t>(columns) > page_.charactersPerLine) checkBudget();
    }

    // How far the next window of the line reaches.
    struct Window {
        std::size_t end = 0;      // of the text taken into it
        std::size_t settled = 0;  // pieces that end before this come out as from the whole line
        bool toEnd = false;       // it reaches the end of the line
    };

    // Every cut the breaker finds in the standard font is final, and a held
    // line of world text is one window. Otherwise a character's font depends
    // on the next one (a combining mark takes its base along) and a space's
    // on the first character after its run: the window reaches one character
    // past a character that is not a space, a few budgets on. False while
    // what it needs has not come yet.
    bool findWindow(bool ended, Window& window) const {
        const std::size_t size = line_.size();
        window = {size, size, ended};
        if (!worldLine_ || whole_) return true;
        std::size_t at = line_.from + kWindowBudgets * budget();
        if (at >= size) {
            window.toEnd = true;
            return ended;
        }
        window.toEnd = false;
        while (at < size && line_.data()[at] == ' ') ++at;
        if (at + 1 < size) {
            window.end = at + 2;
            window.settled = at + 1;
        } else if (ended) {
            window.toEnd = true;
        } else if (size - line_.from < heldLine_) {
            return false;  // wait for what follows
        } else {
            // So long a run of spaces is cut before what follows it is known.
            window.end = window.settled = line_.from + kWindowBudgets * budget();
        }
        return true;
    }

    // Writes the pieces of the window that are known; true when the next
    // window may hold more.
    bool layOutWindow(const Window& window, bool ended) {
        std::size_t done = line_.from;  // in the places of the text the breaker sees
        std::size_t offset = 0;         // from those places to the line's
        if (worldLine_) {
            if (whole_ && !wroteAny_ && !triedWhole_ && writeWholeAtOnce()) return false;
            prepareWindow(window.end);
            done = context_.size();
            offset = line_.from - done;
        }
        const std::size_t limit = window.settled - offset;
        const std::size_t size = worldLine_ ? windowText_.size() : line_.size();
        for (;;) {
            // A cut of world text is final only where all it looks at is settled.
            if (worldLine_ && !window.toEnd && done + budget() >= limit) return true;
            if (!countPiece(ended)) return false;
            const std::size_t cut = worldLine_ ? worldCut(done) : standardCut(done);
            if (cut == kNoCut && !window.toEnd) return false;  // the rest fits so far
            const std::size_t last = cut == kNoCut ? size : cut;
            if (worldLine_) emitWorld(done, last);
            else emitStandard(done, last);
            wroteAny_ = true;
            if (cut == kNoCut) {
                line_.from = line_.size();
                return false;
            }
            done = cut;
            line_.from = cut + offset;
            line_.state.counted = false;
            // A line in the standard font cut to its very end has no piece
            // left; the module's lines end in a piece, empty or not.
            if (!worldLine_ && line_.from == line_.size()) return false;
        }
    }

    std::size_t standardCut(std::size_t done) const {
        return quorvel::nextCut(StandardLine{line_, widths_, *fit_}, done, budget(), pointsize_, marginLimit_);
    }

    // Looks at the characters up to `done` + the budget and no further.
    std::size_t worldCut(std::size_t done) const {
        const std::size_t cut =
            quorvel::nextCut(ShapedLine{*world_, windowText_}, done, budget(), pointsize_, marginLimit_);
        if (cut != kNoCut) checkBudget();
        return cut;
    }

    // The emitter of the standard font: the piece as a literal string, its
    // parentheses and backslashes escaped.
    void emitStandard(std::size_t first, std::size_t last) {
        content_.showEscapedLine(std::string_view(line_.data() + first, last - first));
    }

    // The breaker's quick decision on a line in the standard font taken in
    // whole, as for a line written straight from the reader: when it fits,
    // it is one piece, counted and written at once, copied in blocks when
    // nothing in it is escaped.
    bool writeWholeLine() {
        const std::string_view text = line_.view();
        // Every character takes a column at least: a longer line is cut without counting.
        if (!withinBudget(text.size())) return false;
        const std::size_t escapes = countEscapes(text.data(), text.size());
        if (!fitsAtOnce(text.size() + escapes, text)) return false;
        LineState& state = line_.state;
        if (!state.counted) countLine();
        if (escapes == 0) content_.showLine(text);
        else emitStandard(0, text.size());
        wroteAny_ = true;
        line_.from = line_.size();
        return true;
    }

    // The module's own way with a line it takes whole and that needs no cut
    // or shaping: the bytes of the general way, sooner.
    bool writeWholeAtOnce() {
        const bool written = writeWorldWhole(line_.view(), line_.wide());
        if (written) line_.from = line_.size();
        wroteAny_ = written;
        return written;
    }

    // Prepares the window: a held line whole; otherwise the last character
    // written that is not a space, for the font of the spaces after it, then
    // the text from `from` to `end`.
    void prepareWindow(std::size_t end) {
        if (whole_) {
            windowText_ = line_.view().substr(line_.from);
            windowWide_ = line_.wide().subspan(line_.wideFrom);
            contextWide_ = 0;
            world_->prepare(windowText_, windowWide_);
            return;
        }
        window_.assign(context_);
        windowWideStore_.clear();
        if (!context_.empty() && context_[0] == kStandIn) windowWideStore_.push_back(contextChar_);
        contextWide_ = windowWideStore_.size();
        window_.append(line_.data() + line_.from, end - line_.from);
        const auto marks = static_cast<std::size_t>(
            std::count(window_.begin() + static_cast<std::ptrdiff_t>(context_.size()), window_.end(), kStandIn));
        const std::span<const char32_t> wide = line_.wide();
        const std::size_t wideEnd = std::min(wide.size(), line_.wideFrom + marks);
        windowWideStore_.insert(windowWideStore_.end(), wide.begin() + static_cast<std::ptrdiff_t>(line_.wideFrom),
                                wide.begin() + static_cast<std::ptrdiff_t>(wideEnd));
        windowText_ = window_;
        windowWide_ = windowWideStore_;
        wideDone_ = contextWide_;
        windowWideFrom_ = line_.wideFrom;
        // The characters no font has were counted as they came in.
        const MissingCharacters missing = missing_;
        world_->prepare(windowText_, windowWide_);
        missing_ = missing;
    }

    // The emitter of world text: the module writes the piece of the prepared
    // window; the last character written that is not a space is kept for the
    // next window.
    void emitWorld(std::size_t first, std::size_t last) {
        world_->write(first, last);
        if (whole_) return;
        for (std::size_t i = first; i < last; ++i) {
            const char c = windowText_[i];
            if (c != ' ') {
                context_.assign(1, c);
                if (c == kStandIn && wideDone_ < windowWide_.size()) contextChar_ = windowWide_[wideDone_];
            }
            if (c == kStandIn) ++wideDone_;
        }
        line_.wideFrom = windowWideFrom_ + wideDone_ - contextWide_;
    }

    const TextSource& source_;
    const FlowSettings& settings_;
    PdfWriter& writer_;
    PageLayout& page_;
    const DocumentObjects& objects_;
    PageSequence& pages_;
    ContentStream& content_;
    MissingCharacters& missing_;
    std::int64_t& brokenSequences_;
    std::string& brokenForm_;
    std::unique_ptr<WorldText> world_;  // made at the first character outside Windows-1252
    std::int32_t lineCount_ = 0;  // of the open page: the line about to be written, from 0; -1 before the first
    std::int32_t pageEnds_ = 0;   // form feeds met since the last text line, each the end of a page
    std::int64_t lineNumber_ = 0;  // of the input line being laid out, from 1
    bool numberNext_ = false;      // its number goes before its next text line
    // A line held across the reader's chunks, and its characters outside
    // Windows-1252, up to heldLine_ bytes; a longer one is laid out as it comes.
    const std::size_t heldLine_;
    std::size_t lookedAtChunk_ = 0;  // of LineReader::chunkNumber()
    bool chunkControls_ = true;
    std::string held_;
    std::vector<char32_t> heldWide_;
    // A styled line as the styler gives it, then as it is laid out.
    StyledText styled_;
    StyledText styledLine_;
    std::vector<StyledRun> styledRuns_;
    std::array<const std::array<std::uint16_t, 256>*, kFaceCount> faceWidths_{};
    // A part with its control characters taken out.
    std::string cleaned_;
    std::vector<char32_t> cleanedWide_;
    // How many budgets past the next cut a window of a line laid out as it comes reaches.
    static constexpr std::size_t kWindowBudgets = 4;
    const std::size_t tabSize_;
    const std::array<std::uint16_t, 256>& widths_;
    const Fixed pointsize_;
    std::int64_t marginLimit_;  // marginLimit(page_)
    std::optional<MarginFit> fit_;  // made again when the gutter widens
    std::int32_t numberDigits_;     // the gutter's

    // The line being laid out.
    LineText line_;
    bool whole_ = false;      // it was known whole before it was laid out
    bool worldLine_ = false;  // it holds a character outside Windows-1252, from where it is written
    bool wroteAny_ = false;   // a piece of it has been written
    bool triedWhole_ = false; // the module's one-pass way was tried on it
    bool endsPage_ = false;   // a form feed ended it
    // Its prepared window, when it holds world text: the line itself when it
    // is held, else a copy of its next few budgets after the last character
    // written that is not a space (the context).
    std::string_view windowText_;
    std::span<const char32_t> windowWide_;
    std::string window_;
    std::vector<char32_t> windowWideStore_;
    std::string context_;
    char32_t contextChar_ = 0;      // what the context stands for when it is kStandIn
    std::size_t contextWide_ = 0;   // of the window's wide characters, those of the context
    std::size_t wideDone_ = 0;      // of the window's wide characters, those written
    std::size_t windowWideFrom_ = 0;  // the line's wideFrom when the window was prepared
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

const std::array<std::uint16_t, 256>& fontWidths(const std::string& font) {
    const std::string_view standard = canonicalFontName(font);
    if (standard == "Courier") return kCourierWidths;
    if (standard == "Arial") return kHelveticaWidths;
    return kTimesWidths;
}

std::int64_t countLines(const TextSource& source) {
    LineReader reader(source.files, source.path, false);
    std::int64_t count = 0;
    std::string_view line;
    while (reader.nextLine(line)) {
        while (reader.more()) reader.nextPart(line);
        if (reader.newLine()) ++count;
    }
    return count;
}

void addNumberGutter(PageLayout& page, std::int32_t digits) {
    if (page.gutter == 0) page.charactersWithoutGutter = page.charactersPerLine;
    const std::int32_t full = page.charactersWithoutGutter;
    const std::int64_t digitWidth = fontWidths(page.fontName)['0'];
    page.gutter = (std::int64_t{digits} + 1) * digitWidth * page.fontSize / 1000;
    if (page.pageWidth <= 0 || full <= 0) return;
    const std::int64_t points = std::int64_t{page.pageWidth} * kFixedOne;
    const std::int64_t taken = (page.gutter * full + points - 1) / points;
    page.charactersPerLine = static_cast<std::int32_t>(std::max<std::int64_t>(full - taken, 0));
}

void writeText(const TextSource& source, const FlowSettings& settings, const DocumentParts& document) {
    TextFlow(source, settings, document).run();
}

}  // namespace quorvel
