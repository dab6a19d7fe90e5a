// Fonts for the characters that Windows-1252 lacks: found with fontconfig,
// read and shaped with HarfBuzz, remembered glyph by glyph for embedding.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fonts/decision_cache.h"
#include "fonts/font_handles.h"
#include "pdf/text_run.h"
#include "platform/error.h"

namespace quorvel {


// One fallback face as far as this document uses it.
struct FallbackFace {
    std::string path;
    int index = 0;                // face within a collection file
    std::string postScriptName;  // BaseFont without its subset tag
    std::string family;
    bool cff = false;             // CFF outlines (else TrueType)
    bool monospace = false;
    unsigned unitsPerEm = 1000;
    // Glyphs shown, each with the text that its own number as a code stands
    // for: the first it was met with.
    std::map<std::uint32_t, std::u32string> used;
    // A glyph met again with another text gets a code of its own for that
    // text, so that each code reads back as one text: codes counted up from
    // the face's glyph count, which no glyph number reaches; extraCodes[k] is
    // code glyphCount + k.
    struct ExtraCode {
        std::uint32_t glyph;
        std::u32string text;
    };
    std::vector<ExtraCode> extraCodes;
    std::map<std::pair<std::uint32_t, std::u32string>, std::uint32_t> extraCodeOf;
    std::uint32_t glyphCount = 0;
    // The codes of the glyphs of a cluster of several characters or glyphs,
    // by its text and glyphs: working their texts out takes shaping again.
    // `carriers`: after the glyph at an index (in reading order), an empty
    // glyph that carries the marks of that glyph's text, by its code.
    struct ClusterCodes {
        std::vector<std::uint32_t> codes;
        std::vector<std::pair<std::size_t, std::uint32_t>> carriers;
    };
    std::unordered_map<std::u32string, ClusterCodes> clusterCodes;
    std::int64_t carrierGlyph = -1;  // its empty glyph of no width (of ZERO WIDTH SPACE), found with `nominal`; -1 none
    // The character whose own glyph each glyph is (the lowest code when
    // several share one), made when the face first shapes text.
    std::unordered_map<std::uint32_t, char32_t> nominal;
    bool nominalMade = false;
    std::int64_t spaceGlyph = -1;  // its space; -1: it has none
    std::int32_t spaceWidth = 0;
    std::uint32_t spaceCodeNumber = 0;  // settled when the space is first shown
    bool spaceShown = false;

    HbBlob blob;
    HbFace face;
    HbFont font;

    // With Courier, the advances of the glyphs drawn one a character, set to
    // whole cells so that columns of text line up; others keep the face's own.
    std::unordered_map<std::uint32_t, std::int32_t> gridWidths;

    // The glyph's advance in thousandths of an em, as a reader takes it from /W.
    std::int32_t width(std::uint32_t glyph) const;
    std::int32_t naturalWidth(std::uint32_t glyph) const;


    // The code that shows `glyph` standing for `text`, the glyph recorded as
    // used. The glyph's own number for its first text, else an extra code
    // (the glyph's number when the face leaves no room for one).
    std::uint32_t codeFor(std::uint32_t glyph, const std::u32string& text);
    std::uint32_t codeFor(std::uint32_t glyph, char32_t c) {
        // The common case, a character drawn again with its own glyph: no string made.
        if (const auto found = used.find(glyph); found != used.end() && found->second.size() == 1 && found->second[0] == c)
            return glyph;
        return codeFor(glyph, std::u32string(1, c));
    }
};

// A glyph placed by shaping, in thousandths of an em.
struct PlacedGlyph {
    std::uint32_t glyph = 0;
    std::int32_t advance = 0;  // where shaping puts the next glyph
    std::int32_t offset = 0;   // horizontal shift of this glyph alone
    std::uint32_t code = 0;    // as the page text writes it: FallbackFace::codeFor
    std::uint32_t cluster = 0; // the first character of its cluster, counted in the text shaped
};

// What the text flow needs to know of a character outside Windows-1252.
// Aligned to 32 bytes: a table entry is then found with a shift, once a
// character of every line.
struct alignas(32) CharacterInfo {
    // Its width and columns in one number, as a whole line adds them up:
    // the columns from bit kColumnsShift on (see settleMeasure).
    static constexpr int kColumnsShift = 40;
    std::int64_t measure = 0;
    std::int32_t face = -2;  // -2 not looked up yet, -1 no face covers it
    std::uint32_t glyph = 0;
    std::int32_t width = 0;
    // Its face when it is drawn plainly (it has a face, is simple, neither a
    // mark nor right to left nor part of a cluster with the one before), else -1.
    std::int32_t plainFace = -1;
    std::uint16_t code = 0;  // of its glyph standing for it
    // kRecorded: its glyph is in the face's `used`, its code set;
    // kPlainCode: its code's bytes go into a string as they are.
    static constexpr std::uint8_t kRecorded = 1, kPlainCode = 2;
    std::uint8_t flags = 0;
    bool simple = false;    // simpleCharacter()
    bool mark = false;      // combiningMark()
    bool rtl = false;       // rightToLeft()
    std::uint8_t columns = 1;  // of a line's budget: 2 for East Asian wide characters
    bool hidden = false;  // formatCharacter(): drawn as nothing

    bool recorded() const { return (flags & kRecorded) != 0; }
    void settleMeasure() { measure = (std::int64_t{columns} << kColumnsShift) + width; }
    void setCode(std::uint32_t glyphCode, bool nowRecorded) {
        code = static_cast<std::uint16_t>(glyphCode);
        flags = static_cast<std::uint8_t>((nowRecorded ? kRecorded : 0) | (quorvel_plain_code(code) ? kPlainCode : 0));
    }
};
// A table entry is found with a shift.
static_assert(sizeof(CharacterInfo) == 32);

class FallbackFonts {
public:
    // `pattern`: a fontconfig pattern to prefer; empty: the kind of the
    // standard font `basefont` (Courier: monospace, Times-Roman: serif,
    // Arial: sans-serif). `language`: a fontconfig language ("zh-cn", "ja")
    // whose faces East Asian characters take; empty: fontconfig's own choice.
    // `cacheFolder`: where the faces chosen are kept between runs (see
    // DecisionCache); empty: nowhere. Nothing is set up until the first lookup.
    FallbackFonts(std::string basefont, std::string pattern, std::string language = {}, std::string cacheFolder = {});
    FallbackFonts(const FallbackFonts&) = delete;
    FallbackFonts& operator=(const FallbackFonts&) = delete;

    // All that is known of `c`, looked up once. Throws Error(fonts).
    CharacterInfo& character(char32_t c) { return cached(c); }
    // The characters of the Basic Multilingual Plane in blocks of 256 by
    // code, each entry as character() gives it once looked up (plainFace
    // stays -1 before); a block not met yet is null.
    using Block = std::unique_ptr<CharacterInfo[]>;
    const Block* basicBlocks() const { return basic_.data(); }
    // True when face `face` has a glyph for `c`.
    bool covers(int face, char32_t c) const;
    // The width of `c` in face `face`, which covers it, as that face draws it.
    std::int32_t widthIn(int face, char32_t c) const;
    // With Courier, sets the glyph of `c` in face `face` on the grid when it
    // is drawn nowhere yet at its own width: a standard-font base shaped with
    // its marks in that face keeps its cell.
    void putOnGrid(int face, char32_t c);
    // The glyph and width of `c` in face `face`, which covers it, recorded as used.
    PlacedGlyph simpleGlyph(int face, char32_t c);
    // Shapes `text`, all covered by face `face`, in display order (right to
    // left runs come reversed), and records the glyphs as used. `dropFormat`:
    // the format characters among them, once they have steered the shaping,
    // give no glyph (else each gives an invisible one). `continued`: the
    // text goes on a cluster begun before it. The glyphs are added to `out`.
    void shape(int face, const char32_t* text, std::size_t size, bool rightToLeft, std::vector<PlacedGlyph>& out,
               bool dropFormat = false, bool continued = false);

    std::vector<std::unique_ptr<FallbackFace>>& faces() { return faces_; }
    // Keeps the faces chosen in this run for the next, where a cache is kept.
    void keepDecisions() const { decisions_.save(); }
    // With Courier, the cell a character takes, in thousandths of the type size; else 0.
    std::int32_t cell() const { return cell_; }
    // The standard font's kind as a fontconfig family ("monospace", ...).
    const std::string& kind() const { return kind_; }

private:
    using Cached = CharacterInfo;
    Cached& cached(char32_t c) {
        if (c < 0x10000) {
            CharacterInfo* block = basic_[c >> 8].get();
            if (block != nullptr && block[c & 0xFF].face != -2) return block[c & 0xFF];
        }
        return miss(c);
    }
    Cached& miss(char32_t c);
    Cached lookup(char32_t c);
    // The entry of `c` as the cache decided it; nothing when it has no
    // decision for it or the decision cannot be followed.
    std::optional<Cached> decided(char32_t c);
    // Keeps the face `face` of the document as the choice for `c`.
    void recordChoice(char32_t c, int face);
    // The entry of a character that face `face` draws with `glyph`.
    Cached foundIn(int face, std::uint32_t glyph) const;
    // The installed faces in the order a lookup takes them, with their character sets.
    struct FaceOrder {
        FcFontSetOwned sorted;
        std::vector<FcCharSet*> charsets;  // of the faces of `sorted`, in its order, kept by them; null: none
    };
    void setup();
    // Sorts the faces for the pattern, with `language` when it is not empty.
    void sort(FaceOrder& order, const std::string& language);
    // The order that `c` is looked up in, sorted at its first use.
    const FaceOrder& orderFor(char32_t c);
    // One way down the order: the faces it skips.
    struct LookupPass {
        bool punctuation;   // those without the common punctuation
        bool proportional;  // monospaced ones
        bool monospaced = false;  // proportional ones
    };
    struct LookupPasses {
        std::array<LookupPass, 5> passes{};
        std::size_t count = 0;
    };
    // The ways down the order that a lookup of `c` takes, until one finds a face.
    LookupPasses passesFor(char32_t c) const;
    // A face of the order that may draw a character.
    struct Candidate {
        FcPattern* pattern = nullptr;
        FcCharSet* charset = nullptr;
        std::string format;  // "TrueType" or "CFF"
        std::string path;
        int index = 0;  // within its file
    };
    // Whether the `k`th face of `order` may draw `c` in `pass` (`script`: its
    // joiningScript()); if so, the face in `candidate`.
    bool usable(const FaceOrder& order, int k, char32_t c, LookupPass pass, hb_tag_t script, Candidate& candidate) const;
    // The face of the document loaded from `index` in `path`; -1 none.
    int loadedFace(const std::string& path, int index) const;
    // What the search of an order found for a character.
    struct FaceChoice {
        int loaded = -1;          // a face of the document, which draws it with `glyph`
        std::uint32_t glyph = 0;
        FcPattern* chosen = nullptr;  // else a face to load; null: none
        bool cff = false;             // its outlines
    };
    FaceChoice chooseFace(char32_t c, const FaceOrder& order);
    // The codes of the glyphs of one cluster, in reading order, each for the
    // text it stands for in this cluster; the glyphs recorded as used.
    void recordCluster(FallbackFace& f, const std::u32string& text, const std::vector<std::uint32_t>& glyphs, bool rtl,
                       FallbackFace::ClusterCodes& codes);
    // With Courier, sets a monospaced face's shaped glyphs on the grid.
    void putShapedOnGrid(FallbackFace& f, const hb_glyph_info_t* infos, const hb_glyph_position_t* positions,
                         unsigned count);
    // The codes of the shaped glyphs (in glyphCodes_), and the empty glyphs
    // to draw among them (in joinersDrawn_), cluster by cluster.
    void codeClusters(FallbackFace& f, const char32_t* text, std::size_t size, bool rtl, bool dropFormat,
                      const hb_glyph_info_t* infos, unsigned count);
    // Takes a joiner at either end of the text [first, next) of the
    // right-to-left cluster of glyphs [i, end) out of it, to be drawn apart.
    void drawJoinersApart(FallbackFace& f, const char32_t* text, unsigned i, unsigned end, std::size_t& first,
                          std::size_t& next);
    // The codes of a cluster's glyphs (in reading order) standing for `text`,
    // worked out once a face for each text and glyphs.
    const FallbackFace::ClusterCodes& clusterCodesFor(FallbackFace& f, std::u32string_view text,
                                                      std::span<const hb_glyph_info_t> cluster, bool rtl);
    // Puts the shaped glyphs in `out`, the empty glyphs of joinersDrawn_ among them.
    void placeGlyphs(const FallbackFace& f, const hb_glyph_info_t* infos, const hb_glyph_position_t* positions,
                     unsigned count, bool rtl, std::vector<PlacedGlyph>& out);
    int loadFace(const std::string& path, int index, const std::string& postScriptName, const std::string& family,
                 bool cff, bool monospace);

    std::string kind_;
    std::string pattern_;
    // With Courier, the width of the cell that a character drawn one glyph a
    // character takes (two for East Asian wide ones); else 0.
    std::int32_t cell_ = 0;
    std::string language_;
    DecisionCache decisions_;
    bool setup_ = false;
    FcConfigOwned config_;
    FaceOrder order_;
    FaceOrder languageOrder_;  // for East Asian characters, made at the first
    bool languageSorted_ = false;
    // The Basic Multilingual Plane, filled as met: a block is made at the first
    // character of its own, so a text touches little memory.
    std::array<Block, 256> basic_;
    std::unordered_map<char32_t, Cached> others_;
    std::vector<std::unique_ptr<FallbackFace>> faces_;
    HbBuffer buffer_;
    std::vector<std::uint32_t> clusterGlyphs_;
    FallbackFace::ClusterCodes clusterCodes_;
    std::vector<std::uint32_t> glyphCodes_;  // of the glyphs of the run being shaped
    std::u32string clusterKey_;
    // Empty glyphs put between a run's shaped glyphs: joiners that shaping
    // took out, and the carriers of marks.
    struct JoinerDrawn {
        int after;  // the index of the glyph it follows, -1 before the first
        std::uint32_t glyph, code;
    };
    std::vector<JoinerDrawn> joinersDrawn_;
};

// Whether a fontconfig pattern's families are installed.
enum class FamilyVerdict {
    installed,  // one of them is, or the pattern names none (":lang=ja")
    missing,    // none is; `family` is the first named
    notPattern, // fontconfig cannot read it
    unknown,    // fontconfig could not be set up
};
FamilyVerdict checkFamily(const std::string& pattern, std::string& family);

// True when `c` is drawn one glyph per character with no shaping: the
// scripts set the simple way (Latin, Greek, Cyrillic, symbols, CJK, emoji).
bool simpleCharacter(char32_t c);
// True for the scripts written right to left.
bool rightToLeft(char32_t c);
// True for combining marks, which belong to the character before them.
bool combiningMark(char32_t c);
// True for the invisible characters that only steer how the text around them
// is joined, ordered or kept together: ZWNJ, ZWJ, the directional marks, embeddings,
// overrides and isolates, WORD JOINER. They take no column and no width.
bool formatCharacter(char32_t c);
// Variation selectors and tag characters: they choose how the character
// before them is drawn and are drawn as nothing themselves.
bool selectorCharacter(char32_t c);
// Characters that may hold to a neighbour in one grapheme cluster: marks,
// joiners, Hangul vowel and final jamo, regional indicators, emoji modifiers,
// prepended concatenation marks.
bool clusterFollower(char32_t c);
// Combining marks drawn over or under their base, taking no room of their own.
bool nonspacingMark(char32_t c);
// ZWNJ and ZWJ, which shaping must see.
bool joinControl(char32_t c);
// The characters among them that steer the display order.
bool bidiControl(char32_t c);

}  // namespace quorvel
