// Text operators, each spelled once.
#include "pdf/content_stream.h"

#include <charconv>
#include <cstring>

#include "pdf/pdf_string.h"

namespace quorvel {

namespace {

char* putText(char* to, std::string_view s) {
    std::memcpy(to, s.data(), s.size());
    return to + s.size();
}

char* putNumber(char* to, std::int32_t number) { return std::to_chars(to, to + 12, number).ptr; }

// The longest number putNumber writes, "-2147483648".
constexpr std::size_t kLongestNumber = 11;

}  // namespace

std::string fallbackResource(std::int32_t face) { return "F" + std::to_string(std::int64_t{face} + 2); }

void ContentStream::beginText() { writer_.writeLine("BT"); }

void ContentStream::endText() { writer_.writeLine("ET"); }

void ContentStream::standardFont() { writer_.writeLine(((PdfLine() << "/F1 ").fixed(fontSize_) << " Tf").view()); }

void ContentStream::placeText(Fixed x, std::int64_t y) {
    writer_.writeLine(((PdfLine() << "1 0 0 1 ").fixed(x) << " " << y << " Tm").view());
}

void ContentStream::placeText(double x, std::int64_t y) {
    writer_.writeLine(((PdfLine() << "1 0 0 1 ").real(x) << " " << y << " Tm").view());
}

void ContentStream::leading(Fixed distance) { writer_.writeLine((PdfLine().fixed(distance) << " TL").view()); }

void ContentStream::show(std::string_view text) { writer_.writeLine(literalString(text) + " Tj"); }

void ContentStream::showLine(std::string_view text, std::span<const std::uint32_t> escapes, std::size_t base) {
    static constexpr std::string_view head = "T* (";
    static constexpr std::string_view tail = ") Tj";
    const std::size_t total = head.size() + text.size() + escapes.size() + tail.size() + 1;
    char* const start = writer_.lineRoom(total + 32);
    char* out = escapeAtPlaces(putText(start, head), text, escapes, base);
    out = putText(out, tail);
    writer_.countLine(out, total);
}

void ContentStream::showEscapedLine(std::string_view text) {
    static constexpr std::string_view head = "T* (";
    static constexpr std::string_view tail = ") Tj";
    char* const start = writer_.lineRoom(head.size() + 2 * text.size() + tail.size() + 1);
    char* out = escapeInto(putText(start, head), text.data(), text.data() + text.size());
    out = putText(out, tail);
    writer_.countLine(out, static_cast<std::size_t>(out - start) + 1);
}

void ContentStream::lineNumber(std::string_view digits, Fixed shift, Fixed leading) {
    const auto fixed = [](Fixed value) { return std::string(PdfLine().fixed(value).view()); };
    writer_.writeLine(fixed(shift) + " " + fixed(-leading) + " Td /Artifact BMC /Span <</ActualText ()>> BDC " +
                      literalString(digits) + " Tj EMC EMC " + fixed(-shift) + " " + fixed(leading) + " Td");
}

std::string ContentStream::headerContent(Fixed fontSize, std::int64_t baseline, std::span<const Placed> texts) {
    std::string content = "BT\r" + std::string(((PdfLine() << "/F1 ").fixed(fontSize) << " Tf").view()) + "\r";
    for (const Placed& placed : texts) {
        content += ((PdfLine() << "1 0 0 1 ").fixed(placed.x) << " " << baseline << " Tm").view();
        content += "\r" + literalString(placed.text) + " Tj\r";
    }
    return content + "ET\r";
}

const ContentStream::Switch& ContentStream::switchTo(std::int32_t face) {
    // Made once a face, at its first use: a line may switch at every word.
    while (switches_.size() <= static_cast<std::size_t>(face + 1)) {
        const auto made = static_cast<std::int32_t>(switches_.size()) - 1;
        const std::string name = made < 0 ? "F1" : fallbackResource(made);
        PdfLine text;
        (text << " /" << name << " ").fixed(fontSize_) << " Tf";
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

std::size_t ContentStream::room(const TextRun& run) {
    // A switch, copied whole; a string's delimiters and operator.
    std::size_t room = Switch::kLongest + 8;
    if (run.kind == TextRun::Kind::standard) return room + 2 * run.bytes.size();
    room += 4 * run.codes.size();
    if (run.kind == TextRun::Kind::glyphs) room += (run.adjustments.size() + 1) * (kLongestNumber + 4) + 8;
    // UTF-16, two units at most a character, each byte escaped at most.
    if (run.marked) room += 40 + 8 * run.text.size();
    return room;
}

char* ContentStream::putRun(char* out, const TextRun& run) {
    if (run.kind == TextRun::Kind::standard) {
        out = putText(out, " (");
        out = escapeInto(out, run.bytes.data(), run.bytes.data() + run.bytes.size());
        return putText(out, ") Tj");
    }
    if (run.kind == TextRun::Kind::codes) {
        out = putText(out, " (");
        for (const std::uint16_t code : run.codes) out = putGlyphCode(out, glyphCode(code));
        return putText(out, ") Tj");
    }
    if (run.marked) {
        out = putText(out, " /Span <</ActualText ");
        out = putText(out, utf16Literal(run.text));
        out = putText(out, ">> BDC");
        writer_.requireVersion(5);  // marked content's ActualText came with PDF 1.5
    }
    // Where shaping moves a glyph off the font's own widths, the shown text
    // carries the difference in thousandths of an em.
    out = putText(out, " [(");
    for (std::size_t i = 0; i < run.codes.size(); ++i) {
        if (run.adjustments[i] != 0) {
            out = putText(out, ") ");
            out = putNumber(out, run.adjustments[i]);
            out = putText(out, " (");
        }
        out = putGlyphCode(out, glyphCode(run.codes[i]));
    }
    out = putText(out, ") ");
    if (const std::int32_t last = run.adjustments[run.codes.size()]; last != 0) {
        out = putNumber(out, last);
        *out++ = ' ';
    }
    out = putText(out, "] TJ");
    if (run.marked) out = putText(out, " EMC");
    return out;
}

void ContentStream::showRunLine(std::span<const TextRun> runs) {
    std::size_t total = 2 + Switch::kLongest + 1;
    for (const TextRun& run : runs) total += room(run);
    char* const start = writer_.lineRoom(total);
    char* out = putText(start, "T*");
    std::int32_t current = -1;
    for (const TextRun& run : runs) {
        if (run.face != current) {
            const Switch& made = switchTo(run.face);
            std::memcpy(out, made.bytes, Switch::kLongest);
            out += made.size;
            current = run.face;
        }
        out = putRun(out, run);
    }
    if (current != -1) {
        const Switch& made = switchTo(-1);
        std::memcpy(out, made.bytes, Switch::kLongest);
        out += made.size;
    }
    writer_.countLine(out, static_cast<std::size_t>(out - start) + 1);
}

}  // namespace quorvel
