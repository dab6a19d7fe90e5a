// Lines that hold characters outside Windows-1252 laid out as runs in the
// standard font and in fallback fonts, shaped, in display order: data for
// the engine to write.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/fallback_fonts.h"
#include "fonts/world_abi.h"

namespace quorvel {

// Columns a character takes of a line's budget: two for East Asian wide
// characters, one for any other.
int columns(char32_t c);

class WorldLineLayout {
public:
    // `widths`: the standard font's, of Windows-1252 bytes, in thousandths of
    // the type size. Characters no face has are counted in `missing`.
    WorldLineLayout(const std::array<std::uint16_t, 256>& widths, QuorvelMissing& missing, FallbackFonts& fonts);

    // Takes in one line. `text` is Windows-1252, not escaped, with kStandIn
    // standing for each character of `wide` in order. Characters no face
    // covers are shown as "?" and counted as missing.
    void prepare(std::string_view text, std::span<const char32_t> wide);
    // Of each character of the prepared line: the columns it takes of the
    // budget (two for East Asian wide characters and for escaped ones), its
    // width in thousandths of the type size as it will be drawn, and whether
    // a cut may not come before it (a combining mark).
    std::span<const std::uint8_t> cells() const { return cells_; }
    std::span<const std::int32_t> advances() const { return advances_; }
    bool joinsPrevious(std::size_t i) const { return joins_[i] != 0; }
    std::span<const std::uint8_t> joins() const { return joins_; }
    // Characters [first, last) of the prepared line as the runs of one text
    // line, valid until the next call.
    QuorvelWorldLine layOut(std::size_t first, std::size_t last);

    // A whole line, taken in as by prepare, laid out in one pass when it is
    // plain: every character in the standard font or drawn one glyph each in
    // a fallback face, left to right, none missing. The runs are those
    // prepare and layOut would give; the standard font's runs are pieces of
    // `text`. False, having recorded nothing, for any other line.
    bool layOutWhole(std::string_view text, std::span<const char32_t> wide, QuorvelWorldLine& line);
    // The line of layOutWhole is drawn: its glyphs are recorded. False when
    // a face's space is first drawn with a code of its own: the line then
    // takes the general way after all.
    bool keepWhole();

private:
    struct Run {
        std::size_t first, last;  // characters [first, last) of the line
        int face;                 // -1: the standard font
        int level;                // bidirectional embedding level
    };
    // The line's characters, where clusters of them part, and their composed forms.
    void decode(std::string_view text, std::span<const char32_t> wide);
    void composeCluster(std::string_view text, std::size_t first, std::size_t last);
    // Faces, widths and columns of the characters, read from `text` and
    // `wide`, or from the decoded line; false, undone, at a mark on a base
    // when not decoded.
    bool classify(std::string_view text, std::span<const char32_t> wide, bool decoded, bool& anyHidden);
    void keepTogether(std::size_t i, const CharacterInfo& info);
    void capCluster(std::size_t i, std::size_t& length);
    void shapeRun(const Run& run, bool rtl, bool anyHidden);
    void levels();
    void order(std::size_t first, std::size_t last);
    void standardRun(const Run& run);
    void fallbackRun(const Run& run);
    // With Courier: the room put before and after the clusters of the run's
    // shaped glyphs (in lead_ and trail_) so that each word fills whole cells.
    void centreInCells(const Run& run, const FallbackFace& face);
    // A run of a fallback face drawn one glyph a character, unshaped.
    bool simpleRun(const Run& run) const;
    bool spaceAt(std::size_t i) const;
    // The runs laid out, their parts in the stores below, as data.
    QuorvelWorldLine finishLine();

    // A whole line being laid out in one pass, and what it met on the way.
    struct WholeLine {
        const char* p = nullptr;              // the next character of the line
        const char* end = nullptr;
        const char32_t* nextWide = nullptr;   // what the next kStandIn stands for
        const char32_t* lastWide = nullptr;
        std::size_t extraColumns = 0;         // escapes: one more column each
        std::int64_t highWidth = 0;           // of the standard font's characters above 127
        std::size_t movedSpaces = 0;          // spaces drawn in a fallback face
        std::int64_t measure = 0;             // of the characters outside Windows-1252: CharacterInfo::measure
        bool allRecorded = true;              // their glyphs are all recorded already
        bool spaceUnsettled = false;          // a space of a face whose space code is not settled yet
        std::int64_t width = 0;               // of the spaces drawn in fallback faces
        std::uint16_t* code = nullptr;        // where the next code goes (a code a character at most)
        QuorvelWorldRun* run = nullptr;       // where the next run goes (a run a character at most)
    };
    // What is known of `c`; null when it cannot be drawn plainly.
    const CharacterInfo* plainInfo(char32_t c);
    // A run in the standard font, or in one fallback face; false for a line
    // that cannot be laid out in one pass.
    bool takeStandardRun(WholeLine& w);
    bool takeFallbackRun(WholeLine& w);
    // Spaces from `w.p` drawn in `face` when a character of it follows
    // them; that character, or null when they were not. A space's code
    // that a string escapes clears kPlainCode from `flags`.
    const CharacterInfo* takeSpacesInFace(WholeLine& w, int face, std::uint8_t& flags);
    // Moves the standard font's neutral characters at a right-to-left run's
    // level into the run's face.
    void joinRightToLeftRuns();
    QuorvelMissing& missing_;
    FallbackFonts& fonts_;
    const std::array<std::uint16_t, 256>& widths_;
    std::vector<char> spaceRecorded_;   // of faces 0, 1, ...: the space glyph is recorded
    std::vector<char32_t> points_;         // of each character, composed with its marks where it can be
    std::vector<char> bytes_;             // the line's Windows-1252 text so composed, once a cluster is
    bool composedAny_ = false;
    std::vector<std::uint8_t> standard_;  // of each character: in the standard font
    std::vector<char32_t> chars_;
    std::vector<int> faces_;
    std::vector<std::uint8_t> simple_;     // drawn one glyph a character, without shaping
    std::vector<std::uint16_t> codes_;  // of the characters drawn so
    std::vector<std::uint8_t> cells_;
    std::vector<std::int32_t> advances_;
    std::vector<std::size_t> clustersCut_;  // where a cluster past the longest was cut, in order
    std::vector<std::uint8_t> joins_;  // of each character: never parted from the one before (one cluster)
    std::vector<std::uint8_t> hidden_;  // of each character: a format character, drawn as nothing
    bool bidi_ = false;                    // the line holds right-to-left characters
    std::vector<std::uint8_t> levels_;
    std::vector<Run> runs_;
    std::vector<PlacedGlyph> glyphs_;
    // Of glyphs_: the room before and after each, in thousandths of an em
    // (empty: none); the first glyphs of a word's clusters.
    std::vector<std::int32_t> lead_, trail_;
    std::vector<std::size_t> unitStarts_;
    std::size_t pieceFirst_ = 0, pieceLast_ = 0;  // the characters layOut lays out
    // The run being laid out ends inside a word that the next goes on with;
    // the width of such a word drawn so far, in thousandths of an em.
    bool continued_ = false;
    std::int32_t carried_ = 0;
    // The runs of the line laid out, and their parts: each run's parts are
    // counted from the start of their store until the line is finished.
    std::vector<QuorvelWorldRun> runsOut_;
    std::string bytesOut_;
    std::vector<std::uint16_t> codesOut_;
    std::vector<std::int32_t> adjustmentsOut_;
    std::vector<std::uint32_t> textsOut_;
    // Of a whole line: the faces that drew its spaces, and its characters
    // outside Windows-1252.
    std::vector<int> spaceFaces_;
    WholeLine whole_;
    std::span<const char32_t> wholeWide_;
};

}  // namespace quorvel
