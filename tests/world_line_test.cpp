// The one-pass layout of a whole line against the general way (prepare, then
// lay out): the same bytes and the same glyphs recorded wherever the line is
// plain, and its measure that of the general way's cells and advances.
#include <gtest/gtest.h>
#include <hb.h>

#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "fonts/fallback_fonts.h"
#include "fonts/font_widths.h"
#include "fonts/world_line.h"
#include "fonts/world_text.h"
#include "pdf/content_stream.h"
#include "pdf/pdf_string.h"
#include "input/unicode.h"
#include "text/line_breaker.h"
#include "support.h"

namespace quorvel {
namespace {

// The document's bytes, kept in memory.
class StringSink final : public OutputFile {
public:
    void write(std::string_view data) override { text.append(data); }
    void commit() override {}
    std::string text;
};

struct Writer {
    explicit Writer(const std::string& font) : fonts(font, ""), writer(kTimesWidths, missing, fonts) {}
    // Writes a laid-out line as the engine does.
    void write(const QuorvelWorldLine& line) { content.showRunLine({line.runs, line.count}); }
    // As the text flow writes a whole line.
    void writeWhole(const QuorvelWorldLine& line, std::size_t size) { content.showPlainRunLine({line.runs, line.count}, size); }
    void write(std::size_t first, std::size_t last) { write(writer.layOut(first, last)); }
    std::string written() {
        pdf.flush();
        std::string text = std::move(sink.text);
        sink.text.clear();
        return text;
    }
    // Every face's recorded glyphs, and the text each stands for.
    std::vector<std::map<std::uint32_t, std::u32string>> recorded() {
        std::vector<std::map<std::uint32_t, std::u32string>> all;
        for (const auto& face : fonts.faces()) all.push_back(face->used);
        return all;
    }

    StringSink sink;
    PdfWriter pdf{sink, "out.pdf"};
    ContentStream content{pdf, 10 * kFixedOne};
    QuorvelMissing missing{};
    FallbackFonts fonts;
    WorldLineLayout writer;
};

TEST(WholeWorldLine, LaysOutWhatTheGeneralWayLaysOutOrNothing) {
    // Plain lines in several faces and scripts, then lines the general way
    // must take: shaped, right to left, combining marks, no glyph at all.
    struct Sample {
        const char* line;
        bool plain;  // drawn a glyph a character, left to right, every one found
    };
    const Sample samples[] = {
        {"Привет, мир", true},
        {"abc Жук  жук x", true},
        {"ψυχή (soul) \\ back) ( Ωμέγα", true},
        {"Ελληνικά и русский вместе", true},
        {"中文 text 日本語のテキスト", true},
        {"├── src  └── main.cpp → ok", true},
        {"café € “quotes” — Жёлтый", true},
        {"Жук", true},
        {"a Ж b Ж c Ж d Ж e Ж f Ж g Ж h", true},
        {"שלום עולם and more", false},
        {"مرحبا بالعالم", false},
        {"e\xCC\x81 accent Жук", false},
        {"नमस्ते दुनिया", false},
        {"\xF3\xA0\x80\x81 tag Жук", false},
        {"ok \U0001F44D\U0001F3FD Жук", false},
        {"\U0001F1EB\U0001F1F7 Жук", false},
        {"\u263A\uFE0F Жук", false},
        {"\u1100\u1161\u11A8 Жук", false},
    };
    for (const char* const font : {"Times-Roman", "Courier"}) {
        for (const auto& [line, plain] : samples) {
            SCOPED_TRACE(std::string(font) + ": " + line);
            std::vector<char32_t> wide;
            const std::string text = UnicodeToAnsi(TextForm::utf8, true).decode(line, wide);

            Writer general(font);
            general.writer.prepare(text, wide);
            const auto cells = general.writer.cells();
            const auto advances = general.writer.advances();
            const std::size_t columns = std::accumulate(cells.begin(), cells.end(), std::size_t{0});
            const std::int64_t width = std::accumulate(advances.begin(), advances.end(), std::int64_t{0});
            general.write(0, text.size());
            const std::string expected = general.written();

            Writer whole(font);
            QuorvelWorldLine laid{};
            // As the text flow holds its lines: 32 readable bytes after the text.
            const std::string padded = text + std::string(32, '\0');
            const bool laidOut = whole.writer.layOutWhole(std::string_view(padded).substr(0, text.size()), wide, laid);
            EXPECT_EQ(laidOut, plain);
            if (laidOut) {
                // The measure the text flow decides the fit on: the general
                // way's columns, and its width once the bytes below 128 in
                // the standard font are added.
                std::int64_t ascii = 0;
                for (const char c : text)
                    if (static_cast<unsigned char>(c) < 0x80) ascii += kTimesWidths[static_cast<unsigned char>(c)];
                EXPECT_EQ(laid.columns, columns);
                EXPECT_EQ(laid.width + ascii, width);
                // A run is marked plain exactly when none of its bytes is escaped.
                for (const QuorvelWorldRun& run : std::span(laid.runs, laid.count)) {
                    bool plainRun = true;
                    for (std::size_t i = 0; i < run.byteCount; ++i) plainRun = plainRun && !escapedInText(run.bytes[i]);
                    for (std::size_t i = 0; i < run.codeCount; ++i) plainRun = plainRun && quorvel_plain_code(run.codes[i]);
                    EXPECT_EQ(run.plain != 0, plainRun);
                }
                // A line that says it records nothing new does not.
                const auto before = whole.recorded();
                ASSERT_TRUE(whole.writer.keepWhole());
                if (laid.kept != 0) {
                    EXPECT_EQ(whole.recorded(), before);
                }
                whole.writeWhole(laid, text.size());
                EXPECT_EQ(whole.written(), expected);
            } else {
                // The general way then finds the same.
                whole.writer.prepare(text, wide);
                whole.write(0, text.size());
                EXPECT_EQ(whole.written(), expected);
            }
            EXPECT_EQ(whole.recorded(), general.recorded());
            EXPECT_EQ(whole.missing.count, general.missing.count);
        }
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A mark shaped apart from its base shows on a dotted circle. Where the first
// face to have a letter is another than the first to have the mark after it
// (here a Grantha face has the Tamil letter VA, the Tamil face its vowel
// sign), the letter goes with the mark.
TEST(WorldLineMarks, AMarkIsNeverShapedApartFromItsBase) {
    for (const char* const font : {"Times-Roman", "Courier", "Arial"}) {
        SCOPED_TRACE(font);
        Writer line(font);
        std::vector<char32_t> wide;
        const std::string text = UnicodeToAnsi(TextForm::utf8, true).decode("வெற்றி é x\xCC\x81", wide);
        line.writer.prepare(text, wide);
        line.write(0, text.size());
        for (const auto& face : line.fonts.faces()) {
            hb_codepoint_t circle = 0;
            if (hb_font_get_nominal_glyph(face->font.get(), 0x25CC, &circle)) {
                EXPECT_EQ(face->used.count(circle), 0u) << face->family << " drew a dotted circle";
            }
        }
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A letter with two marks whose first faces differ: the whole cluster is
// drawn in one face that has all three, so the marks are placed on it.
TEST(WorldLineMarks, ABaseWithSeveralMarksIsDrawnInOneFace) {
    for (const char* const font : {"Times-Roman", "Courier"}) {
        for (const char* const cluster : {"a\u0301\u20DD", "x\u0301\u0483", "a\u0301\u20E3", "e\u0301\u1DE6"}) {
            SCOPED_TRACE(std::string(font) + ": " + cluster);
            Writer line(font);
            std::vector<char32_t> wide;
            const std::string text = UnicodeToAnsi(TextForm::utf8, true).decode(cluster, wide);
            line.writer.prepare(text, wide);
            line.write(0, text.size());
            const std::string written = line.written();
            // One switch into the face and one back to the standard font.
            std::size_t switches = 0;
            for (std::size_t at = 0; (at = written.find(" Tf", at)) != std::string::npos; ++at) ++switches;
            EXPECT_EQ(switches, 2u) << written;
        }
    }
}

// A prepared line as the text flow's breaker sees it.
struct PreparedLine {
    const WorldLineLayout& writer;
    std::string_view text;
    std::size_t size() const { return text.size(); }
    static std::size_t next(std::size_t i) { return i + 1; }
    std::size_t columns(std::size_t i) const { return writer.cells()[i]; }
    std::int64_t width(std::size_t i) const { return writer.advances()[i]; }
    void backOne(std::size_t& at, std::size_t& column) const { column -= writer.cells()[--at]; }
    bool breakBefore(std::size_t at) const { return isBreakCharacter(text[at - 1]); }
    bool joined(std::size_t i) const { return writer.joinsPrevious(i); }
    static bool fitsAtOnce(std::size_t, std::size_t, std::size_t&, std::size_t&) { return false; }
};

TEST(WorldLineCuts, NoCutPartsAGraphemeCluster) {
    // Each line cut by the budget alone, and the pieces it gives: a cluster
    // goes whole to the next piece, or whole on a piece of its own when it
    // is wider than the budget.
    struct Case {
        const char* name;
        std::u32string line;
        std::size_t budget;
        std::vector<std::u32string> pieces;
    };
    const Case cases[] = {
        {"emoji ZWJ sequence", U"ab\U0001F469\u200D\U0001F4BBcd", 4, {U"ab", U"\U0001F469\u200D\U0001F4BB", U"cd"}},
        {"flags", U"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE\U0001F1F9", 3,
         {U"\U0001F1EB\U0001F1F7", U"\U0001F1E9\U0001F1EA", U"\U0001F1EE\U0001F1F9"}},
        {"skin tone wider than the budget", U"x\U0001F44D\U0001F3FDy", 3, {U"x", U"\U0001F44D\U0001F3FD", U"y"}},
        {"Hangul jamo", U"\u1100\u1161\u11A8\u1100\u1161", 3, {U"\u1100\u1161\u11A8", U"\u1100\u1161"}},
        {"Indic spacing mark", U"ab\u0915\u093Fx", 3, {U"ab", U"\u0915\u093Fx"}},
        {"several marks", U"abe\u0301\u0323\u0302cd", 3, {U"abe\u0301\u0323\u0302", U"cd"}},
        {"a mark on a space", U"ab \u0301cd", 4, {U"ab \u0301c", U"d"}},
        {"variation selector", U"ab\u263A\uFE0Fcd", 3, {U"ab\u263A\uFE0F", U"cd"}},
    };
    for (const char* const font : {"Times-Roman", "Courier"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(font) + ": " + c.name);
            std::string utf8;
            for (const char32_t ch : c.line) test::appendUtf8(utf8, ch);
            std::vector<char32_t> wide;
            const std::string text = UnicodeToAnsi(TextForm::utf8, true).decode(utf8, wide);
            Writer line(font);
            line.writer.prepare(text, wide);
            // The characters of the line, one a place.
            std::u32string places;
            for (std::size_t i = 0, next = 0; i < text.size(); ++i)
                places.push_back(text[i] == kStandIn ? wide[next++] : unicodeFromAnsi(static_cast<unsigned char>(text[i])));
            std::vector<std::u32string> pieces;
            for (std::size_t done = 0; done < text.size();) {
                std::size_t cut = nextCut(PreparedLine{line.writer, text}, done, c.budget, 1, std::int64_t{1} << 40);
                if (cut == kNoCut) cut = text.size();
                pieces.push_back(places.substr(done, cut - done));
                done = cut;
            }
            EXPECT_EQ(pieces, c.pieces);
        }
    }
}

}  // namespace
}  // namespace quorvel
