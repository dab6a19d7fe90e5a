// Page text lines that hold characters outside Windows-1252: runs in the
// standard font and in fallback fonts, shaped, in display order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/fallback_fonts.h"
#include "fonts/width_bound.h"
#include "fonts/world_text.h"

namespace quorvel {

// Columns a character takes of a line's budget: two for East Asian wide
// characters, one for any other.
int columns(char32_t c);

class WorldLineWriter {
public:
    WorldLineWriter(const WorldRun& run, FallbackFonts& fonts);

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
    // Writes characters [first, last) of the prepared line as one text line.
    void write(std::size_t first, std::size_t last);

    // Writes a whole line, taken in as by prepare, in one pass when it is
    // plain: every character in the standard font or drawn one glyph each in
    // a fallback face, left to right, none missing, within `budget` columns
    // and inside `marginLimit` (as the text flow sums widths times the type
    // size). The bytes are those prepare and write would give. Returns false,
    // having written and recorded nothing, for any other line.
    // `padded`: 32 readable bytes follow `text`, which spares a copy.
    bool writeWhole(std::string_view text, std::span<const char32_t> wide, std::size_t budget,
                    std::int64_t marginLimit, bool padded = false);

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
    void levels();
    void order(std::size_t first, std::size_t last);
    void emitStandard(const Run& run);
    void emitFallback(const Run& run);
    void appendActualText(const Run& run);
    void switchTo(int face);
    // " /Fn size Tf" of the face, -1 for the standard font, with room after
    // it: a copy of the whole array is one fixed-size copy.
    struct SwitchText {
        static constexpr std::size_t kLongest = 32;
        char bytes[kLongest];
        std::uint8_t size;
    };
    const SwitchText& switchText(int face);

    // A whole line being written in one pass, and what it met on the way.
    struct WholeLine {
        char* out = nullptr;                  // where the next byte goes
        const char* p = nullptr;              // the next character of the line
        const char* end = nullptr;
        const char32_t* nextWide = nullptr;   // what the next kStandIn stands for
        const char32_t* lastWide = nullptr;
        int current = -1;                     // the font set
        std::size_t extraColumns = 0;         // escapes: one more column each
        std::int64_t highWidth = 0;           // of the standard font's characters above 127
        std::size_t movedSpaces = 0;          // spaces drawn in a fallback face
        std::size_t wideColumns = 0;          // of the characters outside Windows-1252
        bool allRecorded = true;              // their glyphs are all recorded already
        bool spaceUnsettled = false;          // a space of a face whose space code is not settled yet
        std::int64_t width = 0;               // of the characters in fallback faces
    };
    char* putSwitch(char* to, int face);
    // What is known of `c`; null when it cannot be drawn plainly.
    const CharacterInfo* plainInfo(char32_t c);
    // A run in the standard font, or in one fallback face; false for a line
    // that cannot be written in one pass.
    bool putStandardRun(WholeLine& w);
    bool putFallbackRun(WholeLine& w);
    // Spaces from `w.p` drawn in `face` when a character of it follows
    // them; that character, or null when they were not.
    const CharacterInfo* putSpacesInFace(WholeLine& w, int face);
    // Moves the standard font's neutral characters at a right-to-left run's
    // level into the run's face.
    void joinRightToLeftRuns();
    bool wholeFits(const WholeLine& w, std::string_view text, std::size_t wideCount, std::size_t budget,
                   std::int64_t marginLimit, bool padded) const;

    PdfWriter& writer_;
    const PageLayout& page_;
    MissingCharacters& missing_;
    FallbackFonts& fonts_;
    const std::array<std::uint16_t, 256>& widths_;
    const AsciiWidthBound bound_;
    std::vector<SwitchText> switches_;  // of faces -1, 0, 1, ...
    std::vector<char> spaceRecorded_;   // of the same faces: the space glyph is recorded
    std::vector<char32_t> points_;         // of each character, composed with its marks where it can be
    std::vector<char> bytes_;             // the line's Windows-1252 text so composed, once a cluster is
    bool composedAny_ = false;
    std::vector<std::uint8_t> standard_;  // of each character: in the standard font
    std::vector<char32_t> chars_;
    std::vector<int> faces_;
    std::vector<std::uint8_t> simple_;     // drawn one glyph a character, without shaping
    std::vector<GlyphCode> codes_;       // of the characters drawn so
    std::vector<std::uint8_t> cells_;
    std::vector<std::int32_t> advances_;
    std::vector<std::uint8_t> joins_;  // of each character: never parted from the one before (one cluster)
    std::vector<std::uint8_t> hidden_;  // of each character: a format character, drawn as nothing
    bool bidi_ = false;                    // the line holds right-to-left characters
    std::vector<std::uint8_t> levels_;
    std::vector<Run> runs_;
    std::vector<PlacedGlyph> glyphs_;
    std::string line_;
    int current_ = -1;
    std::vector<int> spaceFaces_;       // of a whole line: the faces that drew its spaces
};

}  // namespace quorvel
