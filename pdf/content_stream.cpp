// Text operators, each spelled once.
#include "pdf/content_stream.h"

#include <charconv>
#include <cstring>

#include "pdf/pdf_string.h"

namespace quorvel {

namespace {

// Copies without a terminator and returns the end. The caller must already have reserved the room
// through lineRoom.
char* putText(char* to, std::string_view s) {
    std::memcpy(to, s.data(), s.size());
    return to + s.size();
}

// to_chars gets 12 bytes, one more than the longest int32 in decimal, so it never fails for lack
// of room.
char* putNumber(char* to, std::int32_t number) { return std::to_chars(to, to + 12, number).ptr; }

// The longest number putNumber writes, "-2147483648".
constexpr std::size_t kLongestNumber = 11;

// "/name size Tf"
PdfLine fontLine(std::string_view name, Fixed size) {
    PdfLine line;
    (line << "/" << name << " ").fixed(size) << " Tf";
    return line;
}

// "1 0 0 1 x y Tm"
PdfLine placeLine(Fixed x, std::int64_t y) {
    PdfLine line;
    (line << "1 0 0 1 ").fixed(x) << " " << y << " Tm";
    return line;
}

}  // namespace

// Fallback faces are numbered after the standard font's F1, so face 0 is "F2". The widening to 64
// bits keeps the largest face from overflowing.
std::string fallbackResource(std::int32_t face) { return "F" + std::to_string(std::int64_t{face} + 2); }

// face % kFaceCount keeps any value inside the table.
std::string_view faceResource(std::uint32_t face) {
    static constexpr std::string_view kNames[kFaceCount] = {"F1", "F1B", "F1I", "F1BI"};
    return kNames[face % kFaceCount];
}

void ContentStream::beginText() { writer_.writeLine("BT"); }

void ContentStream::endText() { writer_.writeLine("ET"); }

void ContentStream::standardFont() { writer_.writeLine(fontLine("F1", fontSize_).view()); }

void ContentStream::placeText(Fixed x, std::int64_t y) { writer_.writeLine(placeLine(x, y).view()); }

void ContentStream::placeText(double x, std::int64_t y) {
    writer_.writeLine(((PdfLine() << "1 0 0 1 ").real(x) << " " << y << " Tm").view());
}

void ContentStream::moveText(Fixed distance) {
    writer_.writeLine((PdfLine().fixed(distance) << " 0 Td").view());
}

// Sets the leading that each later T* moves down by.
void ContentStream::leading(Fixed distance) { writer_.writeLine((PdfLine().fixed(distance) << " TL").view()); }

void ContentStream::show(std::string_view text) { writer_.writeLine(literalString(text) + " Tj"); }

// Must be called only when structure_ is set. A language other than the document's opens a Span;
// an empty or equal language opens a P.
void ContentStream::beginMarked(std::string_view language) {
    const std::int32_t mcid = structure_->mark(language);
    const bool passage = !language.empty() && language != structure_->language();
    writer_.writeLine((PdfLine() << (passage ? "/Span <</MCID " : "/P <</MCID ") << mcid << ">> BDC").view());
}

// Untagged output shows the number plainly; tagged output marks it as a footer artifact so it
// stays out of the structure.
void ContentStream::pageNumber(std::string_view number) {
    if (structure_) writer_.writeLine("/Artifact <</Type /Pagination /Subtype /Footer>> BDC");
    show(number);
    if (structure_) endMarked();
}

void ContentStream::showEscapedLine(std::string_view text) {
    if (structure_) beginMarked({});
    static constexpr std::string_view head = "T* (";
    static constexpr std::string_view tail = ") Tj";
    // Each byte escapes to at most two, so head, twice the text, tail and one byte more always
    // suffice.
    char* const start = writer_.lineRoom(head.size() + 2 * text.size() + tail.size() + 1);
    char* out = escapeInto(putText(start, head), text.data(), text.data() + text.size());
    out = putText(out, tail);
    writer_.countLine(out, static_cast<std::size_t>(out - start) + 1);
    if (structure_) endMarked();
}

// Writes only what differs between the two styles: a font operator when the face changes, a colour
// operator when the colour does.
char* ContentStream::putStyle(char* out, const TextStyle& from, const TextStyle& to) const {
    if (to.face != from.face) {
        *out++ = ' ';
        out = putText(out, fontLine(faceResource(to.face), fontSize_).view());
    }
    if (to.colour == from.colour) return out;
    PdfLine colour;
    // Black takes the short gray operator; any other colour gets three rg components.
    if (to.colour == 0) {
        colour << " 0 g";
    } else {
        // Three decimals a component tell every step of eight bits apart.
        for (int shift = 16; shift >= 0; shift -= 8) {
            // Each 0–255 component is rounded to thousandths, +127 being about half of 255. A
            // component of 128 gives 128127 / 255 = 502, which is scaled by ten before fixed().
            const std::int64_t component = (to.colour >> shift) & 0xFF;
            (colour << " ").fixed((component * 1000 + 127) / 255 * 10);
        }
        colour << " rg";
    }
    return putText(out, colour.view());
}

// The line starts from the default style and ends by returning to it, so every line can assume the
// default at its start.
void ContentStream::showStyledLine(std::span<const StyledRun> runs) {
    // Each change of style at most two short operators; each byte escaped at most.
    std::size_t room = 2 + 8 + 2 * kStyleLongest;
    for (const StyledRun& run : runs) room += 2 * kStyleLongest + 6 + 2 * run.bytes.size();
    if (structure_) beginMarked({});
    char* const start = writer_.lineRoom(room + 1);
    char* out = putText(start, "T*");
    TextStyle current{};
    for (const StyledRun& run : runs) {
        if (!(run.style == current)) {
            out = putStyle(out, current, run.style);
            current = run.style;
        }
        out = putText(out, " (");
        out = escapeInto(out, run.bytes.data(), run.bytes.data() + run.bytes.size());
        out = putText(out, ") Tj");
    }
    // A line with no runs still shows an empty string.
    if (runs.empty()) out = putText(out, " () Tj");
    out = putStyle(out, current, TextStyle{});
    writer_.countLine(out, static_cast<std::size_t>(out - start) + 1);
    if (structure_) endMarked();
}

// Moves right by shift and down one leading, shows the number, then moves back, so the text
// position is unchanged for the line itself.
void ContentStream::lineNumber(std::string_view digits, Fixed shift, Fixed leading) {
    const auto fixed = [](Fixed value) { return std::string(PdfLine().fixed(value).view()); };
    if (structure_) {
        // An artifact of the page's layout, typed for tagged readers.
        writer_.writeLine(fixed(shift) + " " + fixed(-leading) + " Td /Artifact <</Type /Layout>> BDC " +
                          literalString(digits) + " Tj EMC " + fixed(-shift) + " " + fixed(leading) + " Td");
        return;
    }
    // Untagged, the number is an artifact inside a Span whose empty ActualText leaves it out of
    // extracted text.
    writer_.writeLine(fixed(shift) + " " + fixed(-leading) + " Td /Artifact BMC /Span <</ActualText ()>> BDC " +
                      literalString(digits) + " Tj EMC EMC " + fixed(-shift) + " " + fixed(leading) + " Td");
}

// Builds a whole BT…ET block as text, lines separated by carriage returns, with every text placed
// on the same baseline.
std::string ContentStream::headerContent(Fixed fontSize, std::int64_t baseline, std::span<const Placed> texts,
                                         bool tagged) {
    std::string content = "BT\r" + std::string(fontLine("F1", fontSize).view()) + "\r";
    if (tagged) content += "/Artifact <</Type /Pagination /Subtype /Header>> BDC\r";
    for (const Placed& placed : texts) {
        content += placeLine(placed.x, baseline).view();
        content += "\r" + literalString(placed.text) + " Tj\r";
    }
    if (tagged) content += "EMC\r";
    return content + "ET\r";
}

// Slot 0 holds F1 for face -1, and slot face+1 holds the fallback face. Every slot up to the
// requested one is filled, so unused faces get entries too. A later push_back may move the vector,
// so pointers into it must be read again.
const ContentStream::Switch& ContentStream::makeSwitch(std::int32_t face) {
    // Made once a face, at its first use: a line may switch at every word.
    while (switches_.size() <= static_cast<std::size_t>(face + 1)) {
        const auto made = static_cast<std::int32_t>(switches_.size()) - 1;
        PdfLine text;
        text << " " << fontLine(made < 0 ? "F1" : fallbackResource(made), fontSize_).view();
        // A resource number and a type size of a few digits each fit with room to spare.
        if (text.view().size() > Switch::kLongest)
            throw Error(Problem::internal, "A font switch is too long: " + std::string(text.view()));
        Switch copy{};
        std::memcpy(copy.bytes, text.view().data(), text.view().size());
        copy.size = static_cast<std::uint8_t>(text.view().size());
        switches_.push_back(copy);
    }
    return switches_[static_cast<std::size_t>(face + 1)];
}

// String runs go to putStringRun. A glyph run becomes a TJ array whose adjustments hold codeCount
// + 1 numbers: one before each code and a last one after them.
char* ContentStream::putRun(char* out, const TextRun& run) {
    if (run.kind != QUORVEL_RUN_GLYPHS) return putStringRun(out, run);
    if (run.marked) {
        out = putText(out, " /Span <</ActualText ");
        out = putText(out, utf16Literal({reinterpret_cast<const char32_t*>(run.text), run.textCount}));
        out = putText(out, ">> BDC");
        writer_.requireVersion(5);  // marked content's ActualText came with PDF 1.5
    }
    // Where shaping moves a glyph off the font's own widths, the shown text
    // carries the difference in thousandths of an em.
    out = putText(out, " [(");
    for (std::size_t i = 0; i < run.codeCount; ++i) {
        // A nonzero adjustment closes the string, writes the number and reopens it; adjustments
        // {0, -30, 0} over two codes give "[(c0) -30 (c1) ] TJ".
        if (run.adjustments[i] != 0) {
            out = putText(out, ") ");
            out = putNumber(out, run.adjustments[i]);
            out = putText(out, " (");
        }
        out = putGlyphCode(out, glyphCode(run.codes[i]));
    }
    out = putText(out, ") ");
    if (const std::int32_t last = run.adjustments[run.codeCount]; last != 0) {
        out = putNumber(out, last);
        *out++ = ' ';
    }
    out = putText(out, "] TJ");
    if (run.marked) out = putText(out, " EMC");
    return out;
}

// Tagged output goes through the marked path. The rest writes string runs only, through cached
// switches.
void ContentStream::showPlainRunLine(std::span<const TextRun> runs, std::size_t textSize) {
    if (structure_) {
        showMarkedRuns(runs);
        return;
    }
    // A switch and a string's delimiters and operator a run; a code of four
    // bytes at most a byte of the text, an escaped byte two; the closing
    // switch, and 16 bytes a block copy may write past.
    const std::size_t total = 2 + runs.size() * (Switch::kLongest + 6) + 4 * textSize + Switch::kLongest + 16 + 1;
    char* const start = writer_.lineRoom(total);
    char* out = putText(start, "T*");
    std::int32_t current = -1;
    // Held here, not read again after each byte written.
    const Switch* switches = switches_.data();
    std::size_t switchCount = switches_.size();
    for (const TextRun& run : runs) {
        if (run.face != current) {
            current = run.face;
            const auto index = static_cast<std::size_t>(current + 1);
            // A face beyond the cache is built now, and the held pointer and count are read again
            // because the vector may have moved.
            if (index >= switchCount) {
                makeSwitch(current);
                switches = switches_.data();
                switchCount = switches_.size();
            }
            out = putSwitch(out, switches[index]);
        }
        out = putStringRun(out, run);
    }
    // Ending back in F1 matches the -1 the next line starts from.
    if (current != -1) out = putSwitch(out, switchTo(-1));
    writer_.countLine(out, static_cast<std::size_t>(out - start) + 1);
}

// Writes T* as its own line, then one marked sequence for each stretch of runs sharing a language.
// current carries across the stretches, so a face already chosen is not switched again.
void ContentStream::showMarkedRuns(std::span<const TextRun> runs) {
    writer_.writeLine("T*");
    std::int32_t current = -1;
    const auto language = [](const TextRun& run) {
        // The language is a fixed-size field that need not end in NUL, so strnlen bounds it.
        return std::string_view(run.language, strnlen(run.language, sizeof run.language));
    };
    // An empty line is still its paragraph's content.
    if (runs.empty()) {
        beginMarked({});
        endMarked();
    }
    for (std::size_t first = 0; first < runs.size();) {
        std::size_t last = first + 1;
        while (last < runs.size() && language(runs[last]) == language(runs[first])) ++last;
        beginMarked(language(runs[first]));
        // Only the last stretch switches back to F1, so the line as a whole ends in the standard
        // font.
        putRunsLine(runs.subspan(first, last - first), current, last == runs.size());
        endMarked();
        first = last;
    }
}

// Reserves room with the same per-run bound as showRunLine, but writes no T*; its caller has
// already written it.
void ContentStream::putRunsLine(std::span<const TextRun> runs, std::int32_t& current, bool back) {
    std::size_t total = Switch::kLongest + 1 + 16;
    for (const TextRun& run : runs) {
        total += Switch::kLongest + 8 + 2 * run.byteCount + 4 * run.codeCount;
        // A glyph run adds up to codeCount + 1 numbers, each at most kLongestNumber digits plus
        // its separators.
        if (run.kind == QUORVEL_RUN_GLYPHS) total += (run.codeCount + 2) * (kLongestNumber + 4) + 8;
        if (run.marked) total += 40 + 8 * run.textCount;
    }
    char* const start = writer_.lineRoom(total);
    char* out = start;
    for (const TextRun& run : runs) {
        if (run.face != current) {
            out = putSwitch(out, switchTo(run.face));
            current = run.face;
        }
        out = putRun(out, run);
    }
    if (back && current != -1) {
        out = putSwitch(out, switchTo(-1));
        current = -1;
    }
    writer_.countLine(out, static_cast<std::size_t>(out - start) + 1);
}

// Works like showPlainRunLine, but it also accepts glyph runs through putRun, so its bound counts
// their numbers and marked text.
void ContentStream::showRunLine(std::span<const TextRun> runs) {
    if (structure_) {
        showMarkedRuns(runs);
        return;
    }
    // The bytes a run may take: a switch, copied whole; a string's
    // delimiters and operator; its bytes or codes, each escaped; a glyph
    // run's numbers; a marked run's text in UTF-16, two units at most a
    // character, each byte escaped at most; and 16 a block copy may write past.
    std::size_t total = 2 + Switch::kLongest + 1 + 16;
    for (const TextRun& run : runs) {
        total += Switch::kLongest + 8 + 2 * run.byteCount + 4 * run.codeCount;
        if (run.kind == QUORVEL_RUN_GLYPHS) total += (run.codeCount + 2) * (kLongestNumber + 4) + 8;
        if (run.marked) total += 40 + 8 * run.textCount;
    }
    char* const start = writer_.lineRoom(total);
    char* out = putText(start, "T*");
    std::int32_t current = -1;
    for (const TextRun& run : runs) {
        if (run.face != current) {
            out = putSwitch(out, switchTo(run.face));
            current = run.face;
        }
        out = putRun(out, run);
    }
    // Returns to F1 when any run left it, so the next line starts in the standard font.
    if (current != -1) out = putSwitch(out, switchTo(-1));
    writer_.countLine(out, static_cast<std::size_t>(out - start) + 1);
}

}  // namespace quorvel
