// A page's content: the only code that spells text operators. Callers hand
// it text lines, runs of glyphs and places; it writes them through the
// PdfWriter, escaping strings and formatting numbers in one way.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/numbers.h"
#include "pdf/pdf_string.h"
#include "pdf/structure.h"
#include "pdf/text_run.h"
#include "pdf/text_style.h"
#include "pdf/writer.h"

namespace quorvel {

// One run of a text line, in the order it is drawn (text_run.h). Its bytes
// and codes are followed by 16 readable bytes.
using TextRun = QuorvelTextRun;

// The resource name of fallback face `face` (0, 1, ...): F2, F3, ...
std::string fallbackResource(std::int32_t face);

// The resource name of the standard font's face (QUORVEL_FACE_* bits): F1,
// F1B, F1I, F1BI.
std::string_view faceResource(std::uint32_t face);

// A stretch of a text line in the standard font drawn in one style: its
// Windows-1252 bytes, not escaped.
struct StyledRun {
    std::string_view bytes;
    TextStyle style;
};

class ContentStream {
public:
    ContentStream(PdfWriter& writer, Fixed fontSize) : writer_(writer), fontSize_(fontSize) {}
    ContentStream(const ContentStream&) = delete;
    ContentStream& operator=(const ContentStream&) = delete;

    // A tagged document: each text line's content is marked as the content
    // of its paragraph in `structure`, and the page numbers and line
    // numbers as artifacts.
    void useStructure(StructureTree& structure) { structure_ = &structure; }
    bool tagged() const { return structure_ != nullptr; }
    // In a tagged document, the next text line begins the next paragraph.
    void newParagraph() {
        if (structure_) structure_->newParagraph();
    }

    // The operators that frame a page, one line each.
    void beginText();
    void endText();
    void standardFont();
    void placeText(Fixed x, std::int64_t y);
    void placeText(double x, std::int64_t y);
    void leading(Fixed distance);
    // The start of the lines from here on, `distance` further right.
    void moveText(Fixed distance);
    void show(std::string_view text);

    // The next text line, showing `text`, which needs no escape.
    void showLine(std::string_view text) {
        if (structure_) beginMarked({});
        writer_.writeLine("T* (", text, ") Tj");
        if (structure_) endMarked();
    }
    // The same with the bytes at the reader's `escapes` (offsets less `base`)
    // escaped, copied without a pass of its own; 32 readable bytes follow `text`.
    void showLine(std::string_view text, std::span<const std::uint32_t> escapes, std::size_t base) {
        // Inline: it runs once a line of most texts.
        if (structure_) beginMarked({});
        const std::size_t total = 4 + text.size() + escapes.size() + 4 + 1;
        char* const start = writer_.lineRoom(total + 32);
        std::memcpy(start, "T* (", 4);
        char* const out = escapeAtPlaces(start + 4, text, escapes, base);
        std::memcpy(out, ") Tj", 4);
        writer_.countLine(out + 4, total);
        if (structure_) endMarked();
    }
    // The same escaping whatever needs it.
    void showEscapedLine(std::string_view text);
    // The next text line made of `runs`, in the standard font at its end.
    void showRunLine(std::span<const TextRun> runs);
    // The same for runs of the standard font and plain codes only, a line of
    // `textSize` bytes laid out whole: each of its bytes is at most one byte
    // or code of the runs, which bounds the room without a pass over them.
    void showPlainRunLine(std::span<const TextRun> runs, std::size_t textSize);
    // The next text line made of `runs`, each in its colour and face; the
    // line ends in black and the regular face again, as every line begins.
    void showStyledLine(std::span<const StyledRun> runs);
    // A line number, right-aligned `shift` from the text, on the baseline of
    // the next line; the text position is left where it was. Marked as an
    // artifact with an empty replacement text, so readers leave it out of
    // what they extract.
    void lineNumber(std::string_view digits, Fixed shift, Fixed leading);
    // The page's number at its foot, at the text position.
    void pageNumber(std::string_view number);

    // A page header's content, a stream of its own: texts at places.
    struct Placed {
        Fixed x;
        std::string_view text;
    };
    // `tagged`: marked as an artifact, the page's header.
    static std::string headerContent(Fixed fontSize, std::int64_t baseline, std::span<const Placed> texts,
                                     bool tagged = false);

private:
    // The marked content of a tagged text line, or of its passage in
    // `language`, each on a line of its own around the line's operators.
    void beginMarked(std::string_view language);
    void endMarked() { writer_.writeLine("EMC"); }
    // A tagged text line of runs: a marked sequence for each stretch of runs of one language.
    void showMarkedRuns(std::span<const TextRun> runs);
    // Runs with their font switches, from face `current` on, as one line.
    void putRunsLine(std::span<const TextRun> runs, std::int32_t& current, bool back);

    // " /Fn size Tf", made once a face, with room after it: a copy of the
    // whole array is one fixed-size copy.
    // Aligned to 64 bytes: a switch is found with a shift, once a run.
    struct alignas(64) Switch {
        static constexpr std::size_t kLongest = 32;
        char bytes[kLongest];
        std::uint8_t size;
    };
    const Switch& switchTo(std::int32_t face) {
        const auto index = static_cast<std::size_t>(face + 1);
        return index < switches_.size() ? switches_[index] : makeSwitch(face);
    }
    const Switch& makeSwitch(std::int32_t face);
    // A switch is copied whole, its padding too: one fixed-size copy.
    static char* putSwitch(char* out, const Switch& made) {
        std::memcpy(out, made.bytes, Switch::kLongest);
        return out + made.size;
    }
    // A run of standard bytes or plain codes: " (...) Tj".
    static char* putStringRun(char* out, const TextRun& run) {
        std::memcpy(out, " (", 2);
        if (run.plain != 0)
            out = run.kind == QUORVEL_RUN_STANDARD ? copyPaddedInto(out + 2, run.bytes, run.byteCount)
                                                   : putPlainCodesInto(out + 2, run.codes, run.codeCount);
        else
            out = run.kind == QUORVEL_RUN_STANDARD ? escapePaddedInto(out + 2, run.bytes, run.byteCount)
                                                   : putCodesInto(out + 2, run.codes, run.codeCount);
        std::memcpy(out, ") Tj", 4);
        return out + 4;
    }
    char* putRun(char* out, const TextRun& run);
    // The one operator of a style: the face's font and the fill colour, each
    // where it changes from `from`; at most kStyleLongest bytes each.
    char* putStyle(char* out, const TextStyle& from, const TextStyle& to) const;
    static constexpr std::size_t kStyleLongest = PdfLine::kCapacity;

    PdfWriter& writer_;
    const Fixed fontSize_;
    std::vector<Switch> switches_;  // of faces -1, 0, 1, ...
    StructureTree* structure_ = nullptr;
};

}  // namespace quorvel
