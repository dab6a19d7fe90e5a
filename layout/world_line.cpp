// Splits a line into font runs, orders right-to-left runs for display with
// FriBidi, and writes each run with its font's own operators.
#include "layout/world_line.h"

#include <fribidi.h>

#include <algorithm>
#include <cstdio>

#include "pdf/line_writer.h"
#include "pdf/numbers.h"
#include "platform/unicode.h"

namespace quorvel {

namespace {

// Writes the low 16 bits of a glyph number as four upper-case hex digits, the two-byte code a hex
// string takes. For glyph 0x1A3 it appends "01A3"; any bits above 16 are dropped.
void appendHex(std::string& out, std::uint32_t glyph) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char digits[4] = {kDigits[(glyph >> 12) & 15], kDigits[(glyph >> 8) & 15], kDigits[(glyph >> 4) & 15],
                            kDigits[glyph & 15]};
    out.append(digits, 4);
}

}  // namespace

int columns(char32_t c) { return isWideCharacter(c) ? 2 : 1; }

// Only references are kept, so the state, platform, fonts and width table must outlive the writer.
// The table gives the standard font's advance for each Windows-1252 byte.
WorldLineWriter::WorldLineWriter(ConversionState& st, const Platform& pf, FallbackFonts& fonts,
                                 const std::array<std::uint16_t, 256>& widths)
    : st_(st), pf_(pf), fonts_(fonts), widths_(widths) {}

// Fills one entry per byte of `text` in each parallel array, so every later index is a byte
// position of the line. `wide` is consumed in order, one character for each kWideMark byte.
void WorldLineWriter::prepare(std::string_view text, std::span<const char32_t> wide) {
    const std::size_t size = text.size();
    chars_.resize(size);
    faces_.resize(size);
    simple_.resize(size);
    glyphIds_.resize(size);
    cells_.resize(size);
    advances_.resize(size);
    marks_.resize(size);
    bidi_ = false;
    std::size_t next = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = text[i];
        // A kWideMark byte found after `wide` is used up falls through to the Windows-1252 branch
        // and is drawn as that byte.
        if (byte == kWideMark && next < wide.size()) {
            const char32_t c = wide[next++];
            CharacterInfo& info = fonts_.character(c);
            cells_[i] = info.columns;
            marks_[i] = info.mark ? 1 : 0;
            if (info.face < 0) {
                // Every missing character is counted, but only the first is kept, because the
                // count is tested before it is incremented.
                if (st_.missingCharacters++ == 0) st_.firstMissing = c;
                chars_[i] = '?';
                faces_[i] = -1;
                simple_[i] = 1;
                // The replacement sits in the standard font, with that font's own width for "?".
                advances_[i] = widths_['?'];
                continue;
            }
            // Only a standard-font base that is not a replacement "?", and that the mark's face
            // covers, is moved. Its simple flag is cleared so the run holding base and mark is
            // shaped rather than drawn glyph by glyph.
            if (info.mark && i > 0 && faces_[i - 1] == -1 && chars_[i - 1] != '?' &&
                fonts_.covers(info.face, chars_[i - 1])) {
                // The base goes with its mark into the face that can place the mark on it.
                faces_[i - 1] = info.face;
                simple_[i - 1] = 0;
            }
            chars_[i] = c;
            faces_[i] = info.face;
            simple_[i] = info.simple ? 1 : 0;
            glyphIds_[i] = info.glyph;
            advances_[i] = info.width;
            if (info.simple && !info.recorded) fonts_.simpleGlyph(info.face, c);
            // Stays true once any right-to-left character is seen; levels() skips FriBidi while it
            // is false.
            bidi_ = bidi_ || info.rtl;
        } else {
            const auto b = static_cast<unsigned char>(byte);
            chars_[i] = b < 0x80 ? b : unicodeFromAnsi(b);
            faces_[i] = -1;
            simple_[i] = 1;
            // A backslash or parenthesis counts two cells, the escaped length emitStandard gives
            // it; every other byte counts one.
            cells_[i] = (byte == '\\' || byte == '(' || byte == ')') ? 2 : 1;
            advances_[i] = widths_[b];
            marks_[i] = 0;
        }
    }
    // A mark that opens a line or follows a "?" stays where it is, in its face.

    // Spaces between two runs of one face stay in it: words of a script
    // apart, a switch of font for each space would cost more than the words.
    const auto& faces = fonts_.faces();
    // Finds each stretch of standard-font spaces right after a fallback-face character. With faces
    // [3, space, space, 3], both spaces move to face 3 when that face has a space glyph.
    for (std::size_t i = 1; i < size; ++i) {
        if (chars_[i] != ' ' || faces_[i] != -1 || faces_[i - 1] < 0) continue;
        std::size_t j = i;
        while (j < size && chars_[j] == ' ' && faces_[j] == -1) ++j;
        // Spaces that end the line, or that lie between two different faces, stay in the standard
        // font.
        if (j < size && faces_[j] == faces_[i - 1] && faces[static_cast<std::size_t>(faces_[j])]->spaceGlyph >= 0) {
            const PlacedGlyph space = fonts_.simpleGlyph(faces_[j], ' ');
            for (std::size_t k = i; k < j; ++k) {
                faces_[k] = faces_[j];
                glyphIds_[k] = space.glyph;
                advances_[k] = space.advance;
            }
        }
        // Jumping to j skips the character that ended the stretch; it is not a standard-font
        // space, so it cannot start one.
        i = j;
    }
    levels();
}

// Every level is 0 on a line with no right-to-left character, so order() then keeps logical order.
void WorldLineWriter::levels() {
    const std::size_t size = chars_.size();
    levels_.assign(size, 0);
    if (!bidi_) return;
    std::vector<FriBidiCharType> types(size);
    std::vector<FriBidiBracketType> brackets(size);
    std::vector<FriBidiLevel> levels(size);
    // FriBidiChar is a 32-bit code point, as char32_t is, so the characters go to FriBidi without
    // a copy.
    const auto* text = reinterpret_cast<const FriBidiChar*>(chars_.data());
    const auto length = static_cast<FriBidiStrIndex>(size);
    fribidi_get_bidi_types(text, length, types.data());
    fribidi_get_bracket_types(text, length, types.data(), brackets.data());
    // FRIBIDI_PAR_ON lets FriBidi take the paragraph direction from the first strong character.
    FriBidiParType direction = FRIBIDI_PAR_ON;
    // FriBidi returns 0 on failure; the levels then stay 0 and the line is written in logical
    // order.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) != 0)
        for (std::size_t i = 0; i < size; ++i) levels_[i] = static_cast<std::uint8_t>(levels[i]);
}

// Splits [first, last) into maximal runs of one face and one level, then puts the runs in display
// order. Characters inside a run stay in logical order; the emitters reverse or shape them.
void WorldLineWriter::order(std::size_t first, std::size_t last) {
    runs_.clear();
    for (std::size_t i = first; i < last;) {
        std::size_t j = i + 1;
        while (j < last && faces_[j] == faces_[i] && levels_[j] == levels_[i]) ++j;
        runs_.push_back({i, j, faces_[i], levels_[i]});
        i = j;
    }
    if (!bidi_) return;
    // Runs of a higher level than their neighbours read the other way: from
    // the highest level down to the lowest odd one, reverse each stretch.
    int highest = 0, lowestOdd = 255;
    // With run levels [0, 1, 2, 1, 0], highest is 2 and lowestOdd is 1. Level 2 reverses the
    // middle run alone, and level 1 reverses the three middle runs, giving runs 0, 3, 2, 1, 4.
    for (const Run& run : runs_) {
        highest = std::max(highest, run.level);
        if (run.level % 2 == 1) lowestOdd = std::min(lowestOdd, run.level);
    }
    // When no run has an odd level, lowestOdd stays 255 and nothing is reversed.
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < runs_.size();) {
            if (runs_[i].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < runs_.size() && runs_[j].level >= level) ++j;
            std::reverse(runs_.begin() + static_cast<std::ptrdiff_t>(i), runs_.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
}

// Each face's font operator is built once and cached, with face -1 as F1. The size is read from
// st_.pointsize at that first build.
void WorldLineWriter::switchTo(int face) {
    if (current_ == face) return;
    if (face >= static_cast<int>(switches_.size())) switches_.resize(static_cast<std::size_t>(face) + 1);
    std::string& text = face < 0 ? standardSwitch_ : switches_[static_cast<std::size_t>(face)];
    if (text.empty()) {
        const std::string name = face < 0 ? "F1" : fonts_.faces()[static_cast<std::size_t>(face)]->resource;
        text = " /" + name + " " + std::string((PdfLine().fixed(st_.pointsize) << " Tf").view());
    }
    line_ += text;
    current_ = face;
}

// A right-to-left run is written from its last character to its first, so the string reads in
// display order.
void WorldLineWriter::emitStandard(const Run& run) {
    switchTo(-1);
    line_ += " (";
    const bool backwards = run.level % 2 == 1;
    auto put = [&](char32_t c) {
        if (backwards) {
            // Read backwards, an opening bracket shows as the closing one.
            FriBidiChar mirrored = 0;
            // The mirror is used only when it has a Windows-1252 byte (ansiByte gives 0 where
            // there is none). An "(" in such a run comes out as the escaped "\)".
            if (fribidi_get_mirror_char(c, &mirrored) && ansiByte(mirrored) != 0) c = mirrored;
        }
        const char byte = static_cast<char>(c < 0x80 ? c : ansiByte(c));
        if (byte == '\\' || byte == '(' || byte == ')') line_.push_back('\\');
        line_.push_back(byte);
    };
    if (backwards)
        for (std::size_t i = run.last; i > run.first; --i) put(chars_[i - 1]);
    else
        for (std::size_t i = run.first; i < run.last; ++i) put(chars_[i]);
    line_ += ") Tj";
}

// A left-to-right run whose characters are all simple is written as its glyph numbers straight
// away; any other run is shaped first.
void WorldLineWriter::emitFallback(const Run& run) {
    switchTo(run.face);
    const bool rtl = run.level % 2 == 1;
    bool simple = !rtl;
    for (std::size_t i = run.first; i < run.last && simple; ++i) simple = simple_[i];
    if (simple) {
        line_ += " <";
        for (std::size_t i = run.first; i < run.last; ++i) appendHex(line_, glyphIds_[i]);
        line_ += "> Tj";
        return;
    }
    glyphs_.clear();
    fonts_.shape(run.face, chars_.data() + run.first, run.last - run.first, rtl, glyphs_);
    const FallbackFace& face = *fonts_.faces()[static_cast<std::size_t>(run.face)];
    // Where shaping moves a glyph or its successor off the font's own widths,
    // the shown text carries the difference in thousandths of an em.
    line_ += " [<";
    // pending is the adjustment owed to the gap before the next glyph, and TJ subtracts its
    // numbers from the position. With width 500, offset 0 and advance 480, pending becomes 20, and
    // the next glyph is pulled 20 units left.
    std::int32_t pending = 0;
    for (const PlacedGlyph& g : glyphs_) {
        // A glyph that shaping moves right by its offset gets a negative number before it; the
        // term after the glyph gives that offset back.
        pending -= g.offset;
        if (pending != 0) {
            line_ += "> " + std::to_string(pending) + " <";
            pending = 0;
        }
        appendHex(line_, g.glyph);
        pending += face.width(g.glyph) + g.offset - g.advance;
    }
    line_ += "> ";
    // The last glyph's difference is still written, so whatever follows starts where shaping
    // ended.
    if (pending != 0) line_ += std::to_string(pending) + " ";
    line_ += "] TJ";
}

// Each line opens with T* in F1 and ends with switchTo(-1), which restores F1; resetting current_
// to -1 relies on that for the next line.
void WorldLineWriter::write(std::size_t first, std::size_t last) {
    order(first, last);
    line_.reserve(64 + 8 * (last - first));
    line_ = "T*";
    current_ = -1;
    for (const Run& run : runs_) {
        if (run.face < 0) emitStandard(run);
        else emitFallback(run);
    }
    switchTo(-1);
    writeline(st_, pf_, line_);
}

}  // namespace quorvel
