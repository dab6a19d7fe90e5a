// Splits a line into font runs, orders right-to-left runs for display with
// FriBidi, and hands each run back as data.
#include "fonts/world_line.h"

#include "fonts/script_language.h"

#include <fribidi.h>
#include <utf8proc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "input/unicode.h"
#include "pdf/pdf_string.h"

namespace quorvel {

namespace {

// How a whole line takes each byte of its standard-font text.
enum : std::uint8_t { kPlainByte, kEscapeByte, kWideByte, kOddByte };
constexpr std::array<std::uint8_t, 256> makeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t b = 0; b < 256; ++b)
        if (escapedInText(static_cast<char>(b))) classes[b] = kEscapeByte;
    classes[static_cast<unsigned char>(kStandIn)] = kWideByte;
    // The bytes Windows-1252 leaves unused do not come from decoded text.
    for (const std::size_t b : {0x8Du, 0x8Fu, 0x90u, 0x9Du}) classes[b] = kOddByte;
    return classes;
}
constexpr auto kByteClasses = makeByteClasses();

// How many bytes from `p` on, of `size`, are taken as they are: up to the
// first escaped one or the first above 127 (characters outside
// Windows-1252, and its own there, whose widths the caller adds). 16
// readable bytes follow the `size`.
std::size_t plainBytes(const char* p, std::size_t size) {
    std::size_t done = 0;
#if defined(__SSE2__)
    for (; done < size; done += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
        __m128i special = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
        special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('(')));
        special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(')')));
        // A byte above 127 has its top bit set: those come in with the rest.
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(special, bytes)));
        // Past the end, a stop at the end.
        if (size - done < 16) mask |= 1u << (size - done);
        if (mask != 0) return done + static_cast<std::size_t>(std::countr_zero(mask));
    }
    return size;
#else
    for (; done < size; ++done) {
        const auto b = static_cast<unsigned char>(p[done]);
        if (b >= 0x80 || escapedInText(p[done])) break;
    }
    return done;
#endif
}

void appendUtf8(std::string& out, char32_t c) {
    utf8proc_uint8_t bytes[4];
    const utf8proc_ssize_t size = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

}  // namespace

int columns(char32_t c) { return isWideCharacter(c) ? 2 : 1; }

WorldLineLayout::WorldLineLayout(const std::array<std::uint16_t, 256>& widths, QuorvelMissing& missing,
                                 FallbackFonts& fonts)
    : missing_(missing), fonts_(fonts), widths_(widths) {}

// Of each grapheme break class of utf8proc: whether a character of it may
// hold to the one after it, and whether it may hold to the one before it.
// Between two characters neither of which may, there is always a break.
constexpr std::array<bool, 32> makeHoldsNext() {
    std::array<bool, 32> holds{};
    for (const int k : {UTF8PROC_BOUNDCLASS_L, UTF8PROC_BOUNDCLASS_V, UTF8PROC_BOUNDCLASS_T, UTF8PROC_BOUNDCLASS_LV,
                        UTF8PROC_BOUNDCLASS_LVT, UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR, UTF8PROC_BOUNDCLASS_PREPEND,
                        UTF8PROC_BOUNDCLASS_ZWJ, UTF8PROC_BOUNDCLASS_E_BASE, UTF8PROC_BOUNDCLASS_E_BASE_GAZ,
                        UTF8PROC_BOUNDCLASS_E_ZWG})
        holds[static_cast<std::size_t>(k)] = true;
    return holds;
}
constexpr std::array<bool, 32> makeHoldsPrevious() {
    std::array<bool, 32> holds{};
    for (const int k : {UTF8PROC_BOUNDCLASS_EXTEND, UTF8PROC_BOUNDCLASS_SPACINGMARK, UTF8PROC_BOUNDCLASS_ZWJ,
                        UTF8PROC_BOUNDCLASS_V, UTF8PROC_BOUNDCLASS_T, UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR,
                        UTF8PROC_BOUNDCLASS_E_MODIFIER, UTF8PROC_BOUNDCLASS_E_ZWG, UTF8PROC_BOUNDCLASS_LV,
                        UTF8PROC_BOUNDCLASS_LVT, UTF8PROC_BOUNDCLASS_L, UTF8PROC_BOUNDCLASS_GLUE_AFTER_ZWJ,
                        UTF8PROC_BOUNDCLASS_E_BASE_GAZ, UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC})
        holds[static_cast<std::size_t>(k)] = true;
    return holds;
}
constexpr auto kHoldsNext = makeHoldsNext();
constexpr auto kHoldsPrevious = makeHoldsPrevious();

// Whether `c` stays with `previous`, the character before it, in one
// cluster: what a reader takes for one character (a base and its marks, an
// emoji sequence, a flag, a Hangul syllable of jamo). Called for each
// character of a line in turn.
struct ClusterState {
    utf8proc_int32_t state = 0;
    std::size_t previousClass = UTF8PROC_BOUNDCLASS_OTHER;
};
inline bool staysWithPrevious(char32_t previous, char32_t c, ClusterState& cluster) {
    // Latin below the marks, the Greek and Cyrillic letters and the common
    // ideographs hold to no other character, which spares the look-up.
    const bool other = c < 0x0300 || (c >= 0x0370 && c < 0x0483) || (c >= 0x048A && c < 0x0530) ||
                       (c >= 0x4E00 && c < 0xA000);
    const std::size_t boundClass =
        other ? std::size_t{UTF8PROC_BOUNDCLASS_OTHER}
              : utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass & 31u;
    const bool mayJoin = kHoldsNext[cluster.previousClass] || kHoldsPrevious[boundClass];
    cluster.previousClass = boundClass;
    if (!mayJoin) {
        cluster.state = 0;  // a break: nothing before it counts any more
        return false;
    }
    return !utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous), static_cast<utf8proc_int32_t>(c),
                                             &cluster.state);
}

// The most characters one cluster holds; the next begins a cluster of its
// own. Real text holds far fewer (Unicode's stream-safe form allows 30
// marks on a base, the longest emoji sequences are under 20 characters); a
// cap keeps shaping and the work on a cluster, whose characters are each
// looked at with those before them, linear in a line's length however many
// marks are piled on one base, as HarfBuzz bounds its own work.
constexpr std::size_t kLongestCluster = 32;

// Counts character `i` into its cluster's `length`; past the most, it
// begins a cluster of its own.
void WorldLineLayout::capCluster(std::size_t i, std::size_t& length) {
    length = joins_[i] ? length + 1 : 1;
    if (length > kLongestCluster) {
        joins_[i] = 0;
        length = 1;
        clustersCut_.push_back(i);
    }
}

void WorldLineLayout::shapeRun(const Run& run, bool rtl, bool anyHidden) {
    // Shaping takes the run a stretch at a time, parted where an over-long
    // cluster was cut: HarfBuzz's work on a mark grows with the marks before
    // it in its cluster. A stretch that goes on such a cluster gets no
    // dotted circle for the base it lacks.
    std::vector<std::size_t> parts{run.first};
    for (auto at = std::upper_bound(clustersCut_.begin(), clustersCut_.end(), run.first);
         at != clustersCut_.end() && *at < run.last; ++at)
        parts.push_back(*at);
    parts.push_back(run.last);
    const std::size_t stretches = parts.size() - 1;
    for (std::size_t n = 0; n < stretches; ++n) {
        // Right to left, the glyphs come in the order they are drawn: the last stretch first.
        const std::size_t k = rtl ? stretches - 1 - n : n;
        const std::size_t from = glyphs_.size();
        fonts_.shape(run.face, chars_.data() + parts[k], parts[k + 1] - parts[k], rtl, glyphs_, anyHidden, k > 0);
        // Clusters counted from the line's start.
        for (std::size_t g = from; g < glyphs_.size(); ++g) glyphs_[g].cluster += static_cast<std::uint32_t>(parts[k]);
    }
}

void WorldLineLayout::decode(std::string_view text, std::span<const char32_t> wide) {
    const std::size_t size = text.size();
    standard_.resize(size);
    composedAny_ = false;
    bool clusters = false;  // some character stays with the one before it
    std::size_t next = 0;
    ClusterState cluster;
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = text[i];
        char32_t c;
        if (byte == kStandIn && next < wide.size()) {
            c = wide[next++];
            standard_[i] = 0;
        } else {
            const auto b = static_cast<unsigned char>(byte);
            c = b < 0x80 ? b : unicodeFromAnsi(b);
            standard_[i] = 1;
        }
        points_[i] = c;
        joins_[i] = i > 0 && staysWithPrevious(points_[i - 1], c, cluster) ? 1 : 0;
        clusters = clusters || joins_[i];
    }
    if (!clusters) return;
    // A letter and its marks are drawn as their composed form where there
    // is one (a + U+0308 as the standard font's \xE4, e + U+0323 + U+0301 as
    // U+1EB9 and U+0301): the marks then sit as the font's designer put them,
    // and a reader takes the canonically equal text back. Marks taken in
    // stay in their places as WORD JOINERs, drawn as nothing.
    for (std::size_t first = 0; first < size;) {
        std::size_t last = first + 1;
        bool marks = false, format = false;
        for (; last < size && joins_[last]; ++last) {
            marks = marks || combiningMark(points_[last]);
            format = format || formatCharacter(points_[last]) || selectorCharacter(points_[last]);
        }
        if (marks && !format && last - first <= 16) composeCluster(text, first, last);
        first = last;
    }
}

void WorldLineLayout::composeCluster(std::string_view text, std::size_t first, std::size_t last) {
    std::string utf8;
    for (std::size_t i = first; i < last; ++i) appendUtf8(utf8, points_[i]);
    constexpr auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
    std::array<utf8proc_int32_t, 64> composed{};
    utf8proc_ssize_t count = utf8proc_decompose(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                                static_cast<utf8proc_ssize_t>(utf8.size()), composed.data(),
                                                static_cast<utf8proc_ssize_t>(composed.size()), options);
    if (count <= 0 || count > static_cast<utf8proc_ssize_t>(composed.size())) return;
    count = utf8proc_normalize_utf32(composed.data(), count, options);
    const auto length = static_cast<std::size_t>(count);
    if (count <= 0 || length >= last - first) return;
    // Only when something draws each composed character.
    for (std::size_t k = 0; k < length; ++k) {
        const auto c = static_cast<char32_t>(composed[k]);
        if (ansiByte(c) == 0 && fonts_.character(c).face < 0) return;
    }
    if (!composedAny_) {
        bytes_.assign(text.begin(), text.end());
        composedAny_ = true;
    }
    for (std::size_t k = 0; k < last - first; ++k) {
        const std::size_t i = first + k;
        const char32_t c = k < length ? static_cast<char32_t>(composed[k]) : char32_t{0x2060};
        points_[i] = c;
        const unsigned char byte = ansiByte(c);
        standard_[i] = byte != 0 ? 1 : 0;
        bytes_[i] = standard_[i] ? static_cast<char>(byte) : kStandIn;
    }
}

void WorldLineLayout::prepare(std::string_view text, std::span<const char32_t> wide) {
    const std::size_t size = text.size();
    points_.resize(size);
    joins_.resize(size);
    chars_.resize(size);
    faces_.resize(size);
    simple_.resize(size);
    codes_.resize(size);
    cells_.resize(size);
    advances_.resize(size);
    composedAny_ = false;
    // Most lines are taken straight from `text`; one with a mark on a base
    // is decoded and composed first, and taken again.
    const QuorvelMissing missingBefore = missing_;
    bool anyHidden = false;
    if (!classify(text, wide, false, anyHidden)) {
        missing_ = missingBefore;
        decode(text, wide);
        classify(text, wide, true, anyHidden);
    }
    // A mark that opens a line or follows a "?" stays where it is, in its face.

    // Spaces between two runs of one face stay in it: words of a script
    // apart, a switch of font for each space would cost more than the words.
    const auto& faces = fonts_.faces();
    for (std::size_t i = 1; i < size; ++i) {
        if (chars_[i] != ' ' || faces_[i] != -1 || faces_[i - 1] < 0) continue;
        std::size_t j = i;
        // Characters drawn as nothing among the spaces go along.
        while (j < size && (chars_[j] == ' ' || hidden_[j]) && faces_[j] == -1) ++j;
        if (j < size && faces_[j] == faces_[i - 1] && faces[static_cast<std::size_t>(faces_[j])]->spaceGlyph >= 0) {
            const PlacedGlyph space = fonts_.simpleGlyph(faces_[j], ' ');
            for (std::size_t k = i; k < j; ++k) {
                faces_[k] = faces_[j];
                if (hidden_[k]) continue;
                codes_[k] = static_cast<std::uint16_t>(space.code);
                advances_[k] = space.advance;
            }
        }
        i = j;
    }
    // Hidden characters that open the line go with the first one drawn.
    std::size_t firstShown = 0;
    if (anyHidden) {
        while (firstShown < size && hidden_[firstShown]) ++firstShown;
        if (firstShown == size) firstShown = 0;
        for (std::size_t i = 0; i < firstShown; ++i) faces_[i] = faces_[firstShown];
    }
    levels();
    if (anyHidden && bidi_) {
        // Their levels too, which FriBidi sets by rules of its own for them.
        for (std::size_t i = 0; i < firstShown; ++i) levels_[i] = levels_[firstShown];
        for (std::size_t i = firstShown; i < size; ++i)
            if (hidden_[i] && i > 0) levels_[i] = levels_[i - 1];
    }
    if (bidi_) joinRightToLeftRuns();
}

namespace {

// What a left-to-right stretch inside a right-to-left run is made of, when
// the run's face may draw it too: a number (12, 35.50) or a Latin word
// (Linux, Wi-Fi), and the spaces between its words.
bool embeddedPart(char32_t c) {
    if (c >= 0x20 && c < 0x7F) {
        const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        return letterOrDigit || std::u32string_view(U" .,:+-/%'_").find(c) != std::u32string_view::npos;
    }
    return c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7;  // Latin letters, not the signs of multiplication and division
}

}  // namespace

void WorldLineLayout::joinRightToLeftRuns() {
    // Punctuation and spaces within or at the end of a right-to-left run (at
    // its level) go into the run's face where it has them: a reader that
    // takes each stretch of one font as a piece of text of its own (pdf.js)
    // then gets the run whole, its full stop and commas where they belong,
    // instead of pieces it puts left to right.
    const std::size_t size = chars_.size();
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t n = 1; n < size; ++n) {
            const std::size_t i = pass == 0 ? n : size - 1 - n;
            const std::size_t beside = pass == 0 ? i - 1 : i + 1;
            // A "?" standing for a missing character stays in the standard font.
            const bool standIn = chars_[i] == '?' && points_[i] != '?';
            // A number or a Latin word inside the run too, one level up.
            const bool embedded = levels_[i] % 2 == 0 && levels_[i] > 0 && embeddedPart(chars_[i]);
            if (faces_[i] != -1 || hidden_[i] || standIn || (levels_[i] % 2 == 0 && !embedded)) continue;
            if (faces_[beside] < 0) continue;
            if (levels_[beside] != levels_[i] && !(embedded && levels_[beside] + 1 == levels_[i])) continue;
            const int face = faces_[beside];
            if (!fonts_.covers(face, chars_[i])) continue;
            fonts_.putOnGrid(face, chars_[i]);
            faces_[i] = face;
            simple_[i] = 0;
            cells_[i] = 1;
            advances_[i] = fonts_.widthIn(face, chars_[i]);
        }
}

bool WorldLineLayout::classify(std::string_view text, std::span<const char32_t> wide, bool decoded, bool& anyHidden) {
    const std::size_t size = text.size();
    hidden_.assign(size, 0);
    bidi_ = false;
    anyHidden = false;
    std::size_t next = 0;
    ClusterState cluster;
    std::size_t clusterLength = 0;  // of the cluster up to i
    clustersCut_.clear();
    for (std::size_t i = 0; i < size; ++i) {
        char32_t c;
        bool standard;
        if (decoded) {
            c = points_[i];
            standard = standard_[i] != 0;
        } else {
            const auto b = static_cast<unsigned char>(text[i]);
            standard = !(b == static_cast<unsigned char>(kStandIn) && next < wide.size());
            c = !standard ? wide[next++] : b < 0x80 ? b : unicodeFromAnsi(b);
            points_[i] = c;
            joins_[i] = i > 0 && staysWithPrevious(points_[i - 1], c, cluster) ? 1 : 0;
        }
        CharacterInfo* const about = standard ? nullptr : &fonts_.character(c);
        // A joiner holds its neighbours together, a mark its base.
        if (about != nullptr) joins_[i] = joins_[i] || (about->hidden ? joinControl(c) : about->mark) ? 1 : 0;
        capCluster(i, clusterLength);
        if (!standard) {
            CharacterInfo& info = *about;
            hidden_[i] = info.hidden ? 1 : 0;
            if (info.hidden) {
                // Kept for shaping and display order, drawn as nothing, in
                // the run of the character before it (of the one after it,
                // at the start: see below) so that it parts no run.
                anyHidden = true;
                chars_[i] = c;
                faces_[i] = i > 0 ? faces_[i - 1] : -1;
                simple_[i] = 1;
                cells_[i] = 0;
                advances_[i] = 0;
                bidi_ = bidi_ || bidiControl(c);
                // A selector reaches shaping with its base, which picks the
                // face's variant of it where the face has one.
                if (selectorCharacter(c) && i > 0 && faces_[i - 1] >= 0) simple_[i - 1] = 0;
                continue;
            }
            // A mark on a base: the line is taken again, composed.
            if (info.mark && i > 0 && !decoded) return false;
            cells_[i] = info.columns;
            if (info.face < 0) {
                if (utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_CN) {
                    if (missing_.unassigned++ == 0) missing_.firstUnassigned = c;
                } else if (missing_.count - missing_.unassigned == 0) {
                    missing_.first = c;
                }
                ++missing_.count;
                chars_[i] = '?';
                faces_[i] = -1;
                simple_[i] = 1;
                advances_[i] = widths_['?'];
                continue;
            }
            chars_[i] = c;
            faces_[i] = info.face;
            simple_[i] = info.simple ? 1 : 0;
            codes_[i] = info.code;
            advances_[i] = info.width;
            if (joins_[i] && i > 0) keepTogether(i, info);
            if (info.simple && !info.recorded()) fonts_.simpleGlyph(info.face, c);
            bidi_ = bidi_ || info.rtl;
        } else {
            const auto b = static_cast<unsigned char>(composedAny_ ? bytes_[i] : text[i]);
            chars_[i] = c;
            faces_[i] = -1;
            simple_[i] = 1;
            cells_[i] = escapedInText(static_cast<char>(b)) ? 2 : 1;
            advances_[i] = widths_[b];
        }
    }
    return true;
}

void WorldLineLayout::keepTogether(std::size_t i, const CharacterInfo& info) {
    // The characters before `i` in its cluster: a base and its marks, or an
    // emoji sequence, are shaped together in one face, which places the marks
    // on the base and draws a sequence it has as one glyph. A cluster with a
    // "?" in it, or of characters drawn as nothing only, stays as it is.
    std::size_t first = i;
    while (first > 0 && joins_[first]) --first;
    bool same = true, mine = true, shown = false;
    int theirs = -2;  // the one face of those before, -3 when they are in several
    for (std::size_t k = first; k < i; ++k) {
        if (hidden_[k]) continue;
        if (faces_[k] == -1 && chars_[k] == '?' && points_[k] != '?') return;
        shown = true;
        same = same && faces_[k] == info.face;
        mine = mine && fonts_.covers(info.face, chars_[k]);
        theirs = theirs == -2 || theirs == faces_[k] ? faces_[k] : -3;
    }
    if (!shown) return;
    int face = info.face;
    if (!same && !mine) {
        // Else the character goes into the face of those before it, if that has it.
        if (theirs < 0 || !fonts_.covers(theirs, chars_[i])) return;
        face = theirs;
        faces_[i] = face;
        if (info.columns != 0) advances_[i] = fonts_.widthIn(face, chars_[i]);
    }
    simple_[i] = 0;
    for (std::size_t k = first; k < i; ++k) {
        if (faces_[k] == -1 && !hidden_[k]) fonts_.putOnGrid(face, chars_[k]);
        faces_[k] = face;
        simple_[k] = 0;
    }
}

void WorldLineLayout::levels() {
    const std::size_t size = chars_.size();
    levels_.assign(size, 0);
    if (!bidi_) return;
    std::vector<FriBidiCharType> types(size);
    std::vector<FriBidiBracketType> brackets(size);
    std::vector<FriBidiLevel> levels(size);
    const auto* text = reinterpret_cast<const FriBidiChar*>(chars_.data());
    const auto length = static_cast<FriBidiStrIndex>(size);
    fribidi_get_bidi_types(text, length, types.data());
    fribidi_get_bracket_types(text, length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) != 0)
        for (std::size_t i = 0; i < size; ++i) levels_[i] = static_cast<std::uint8_t>(levels[i]);
}

void WorldLineLayout::order(std::size_t first, std::size_t last) {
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
    for (const Run& run : runs_) {
        highest = std::max(highest, run.level);
        if (run.level % 2 == 1) lowestOdd = std::min(lowestOdd, run.level);
    }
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


void WorldLineLayout::standardRun(const Run& run) {
    const std::size_t from = bytesOut_.size();
    const bool backwards = run.level % 2 == 1;
    auto put = [&](char32_t c) {
        if (backwards) {
            // Read backwards, an opening bracket shows as the closing one.
            FriBidiChar mirrored = 0;
            if (fribidi_get_mirror_char(c, &mirrored) && ansiByte(mirrored) != 0) c = mirrored;
        }
        bytesOut_.push_back(static_cast<char>(c < 0x80 ? c : ansiByte(c)));
    };
    if (backwards) {
        for (std::size_t i = run.last; i > run.first; --i)
            if (!hidden_[i - 1]) put(chars_[i - 1]);
    } else {
        for (std::size_t i = run.first; i < run.last; ++i)
            if (!hidden_[i]) put(chars_[i]);
    }
    QuorvelWorldRun out{};
    out.kind = QUORVEL_RUN_STANDARD;
    out.face = -1;
    out.bytes = reinterpret_cast<const char*>(from);  // an offset until the line is finished
    out.byteCount = bytesOut_.size() - from;
    runsOut_.push_back(out);
}

void WorldLineLayout::fallbackRun(const Run& run) {
    QuorvelWorldRun out{};
    out.face = run.face;
    runLanguage(std::span<const char32_t>(chars_).subspan(run.first, run.last - run.first), out.language);
    const std::size_t codesFrom = codesOut_.size();
    const bool rtl = run.level % 2 == 1;
    if (simpleRun(run)) {
        for (std::size_t i = run.first; i < run.last; ++i)
            if (!hidden_[i]) codesOut_.push_back(codes_[i]);
        out.kind = QUORVEL_RUN_CODES;
        out.codes = reinterpret_cast<const std::uint16_t*>(codesFrom);
        out.codeCount = codesOut_.size() - codesFrom;
        runsOut_.push_back(out);
        return;
    }
    glyphs_.clear();
    lead_.clear();
    trail_.clear();
    const auto hiddenFirst = hidden_.begin() + static_cast<std::ptrdiff_t>(run.first);
    const auto hiddenLast = hidden_.begin() + static_cast<std::ptrdiff_t>(run.last);
    const bool anyHidden = std::find(hiddenFirst, hiddenLast, std::uint8_t{1}) != hiddenLast;
    shapeRun(run, rtl, anyHidden);
    // Shaped glyphs come in the order they are drawn, a vowel sign before
    // its consonant, and some stand for several characters: the run's own
    // text goes beside them for readers that take it (Poppler does). Not for
    // right-to-left runs, which Poppler would then read backwards.
    // A number or a Latin word inside a right-to-left run has its glyphs in
    // the order of its text and no need of the text beside it; pdf.js would
    // take the marked stretch as a piece of its own and put the run's pieces
    // left to right.
    bool embedded = run.level > 0;
    for (std::size_t i = run.first; i < run.last && embedded; ++i) embedded = embeddedPart(chars_[i]);
    const std::size_t textFrom = textsOut_.size();
    if (!rtl && !embedded) {
        out.marked = 1;
        for (std::size_t i = run.first; i < run.last; ++i) {
            const char32_t c = chars_[i];
            // ZWJ, ZWNJ and selectors are part of the text that was shaped; the others only steered its order.
            if (hidden_[i] && !joinControl(c) && !selectorCharacter(c)) continue;
            textsOut_.push_back(static_cast<std::uint32_t>(c));
        }
    }
    const FallbackFace& face = *fonts_.faces()[static_cast<std::size_t>(run.face)];
    // Where shaping moves a glyph or its successor off the font's own widths,
    // the shown text carries the difference in thousandths of an em. A glyph
    // set on Courier's grid (a space) keeps its cell, shaping's moves added.
    const std::size_t adjustmentsFrom = adjustmentsOut_.size();
    if (fonts_.cell() > 0) centreInCells(run, face);
    std::int32_t pending = 0;
    for (std::size_t n = 0; n < glyphs_.size(); ++n) {
        const PlacedGlyph& g = glyphs_[n];
        pending -= g.offset;
        if (!lead_.empty()) pending -= lead_[n];
        adjustmentsOut_.push_back(pending);
        pending = 0;
        codesOut_.push_back(static_cast<std::uint16_t>(g.code));
        pending += face.naturalWidth(g.glyph) + g.offset - g.advance;
        if (!trail_.empty()) pending -= trail_[n];
    }
    adjustmentsOut_.push_back(pending);
    out.kind = QUORVEL_RUN_GLYPHS;
    out.codes = reinterpret_cast<const std::uint16_t*>(codesFrom);
    out.codeCount = codesOut_.size() - codesFrom;
    out.adjustments = reinterpret_cast<const std::int32_t*>(adjustmentsFrom);
    out.text = reinterpret_cast<const std::uint32_t*>(textFrom);
    out.textCount = textsOut_.size() - textFrom;
    runsOut_.push_back(out);
}

bool WorldLineLayout::simpleRun(const Run& run) const {
    bool simple = run.level % 2 == 0;
    for (std::size_t i = run.first; i < run.last && simple; ++i) simple = simple_[i];
    return simple;
}

bool WorldLineLayout::spaceAt(std::size_t i) const { return chars_[i] == ' ' || chars_[i] == 0x00A0; }

void WorldLineLayout::centreInCells(const Run& run, const FallbackFace& face) {
    // On Courier's grid a word of shaped text (a stretch without spaces),
    // whatever face draws it, takes whole cells: as many as its glyphs'
    // widths come nearest to. The room left over, or the squeeze, goes to
    // its ends that stand by a space or the line's end; where neither does,
    // it is shared evenly before, between and after its clusters (those
    // shaping drew as one: a conjunct, a reph), and the word takes as many
    // cells as leave no more than a quarter of one: a gap between two
    // letters wider than a tenth of an em reads as a space to pdf.js (MuPDF:
    // three twentieths). The Courier text after it stays on its columns.
    const std::size_t count = glyphs_.size();
    lead_.assign(count, 0);
    trail_.assign(count, 0);
    const std::int32_t cell = fonts_.cell();
    auto isSpace = [this](std::size_t i) { return spaceAt(i); };
    auto characterOf = [&](std::size_t n) {
        return std::clamp<std::size_t>(glyphs_[n].cluster, run.first, run.last - 1);
    };
    // Beside the run, on the left and on the right as drawn: a space or the piece's end.
    const bool rtl = run.level % 2 == 1;
    const bool openBefore = run.first == pieceFirst_ || isSpace(run.first - 1);
    const bool openAfter = run.last == pieceLast_ || isSpace(run.last);
    const bool runOpenLeft = rtl ? openAfter : openBefore, runOpenRight = rtl ? openBefore : openAfter;
    for (std::size_t n = 0; n < count;) {
        // The word's glyphs [n, end), its clusters' first glyphs in `starts`.
        const bool space = isSpace(characterOf(n));
        std::size_t end = n;
        std::int32_t drawn = 0;
        std::vector<std::size_t>& starts = unitStarts_;
        starts.clear();
        for (; end < count && isSpace(characterOf(end)) == space; ++end) {
            if (end == n || glyphs_[end].cluster != glyphs_[end - 1].cluster) starts.push_back(end);
            drawn += face.width(glyphs_[end].glyph) - face.naturalWidth(glyphs_[end].glyph) + glyphs_[end].advance;
            if (space) {
                ++end;
                break;
            }
        }
        const bool openLeft = n > 0 || runOpenLeft, openRight = end < count || runOpenRight;
        // The part of a word that the run before drew counts in with it; a
        // part that the next run goes on with takes no room of its own.
        if (n == 0) drawn += carried_;
        if (end == count && !space && continued_) {
            carried_ = drawn;
            break;
        }
        carried_ = 0;
        const std::int32_t cells =
            std::max<std::int32_t>(1, (drawn + (openLeft || openRight ? cell / 2 : cell / 4)) / cell);
        const std::int64_t room = std::int64_t{cells} * cell - drawn;
        if (openLeft || openRight) {
            const std::int64_t left = openLeft && openRight ? room / 2 : openLeft ? room : 0;
            lead_[n] += static_cast<std::int32_t>(left);
            trail_[end - 1] += static_cast<std::int32_t>(room - left);
        } else {
            const auto gaps = static_cast<std::int64_t>(starts.size()) + 1;
            std::int64_t given = 0;
            for (std::size_t k = 0; k < starts.size(); ++k) {
                const std::int64_t upTo = room * static_cast<std::int64_t>(k + 1) / gaps;
                lead_[starts[k]] += static_cast<std::int32_t>(upTo - given);
                given = upTo;
            }
            trail_[end - 1] += static_cast<std::int32_t>(room - given);
        }
        n = end;
    }
}

QuorvelWorldLine WorldLineLayout::finishLine() {
    // The stores stop growing here, with the 16 readable bytes the content
    // writer may read past a run: offsets become places.
    bytesOut_.append(16, '\0');
    codesOut_.insert(codesOut_.end(), 8, 0);
    for (QuorvelWorldRun& run : runsOut_) {
        if (run.kind == QUORVEL_RUN_STANDARD) {
            run.bytes = bytesOut_.data() + reinterpret_cast<std::uintptr_t>(run.bytes);
            continue;
        }
        run.codes = codesOut_.data() + reinterpret_cast<std::uintptr_t>(run.codes);
        if (run.kind == QUORVEL_RUN_GLYPHS) {
            run.adjustments = adjustmentsOut_.data() + reinterpret_cast<std::uintptr_t>(run.adjustments);
            run.text = textsOut_.data() + reinterpret_cast<std::uintptr_t>(run.text);
        }
    }
    QuorvelWorldLine line{};
    line.runs = runsOut_.data();
    line.count = runsOut_.size();
    return line;
}

QuorvelWorldLine WorldLineLayout::layOut(std::size_t first, std::size_t last) {
    pieceFirst_ = first;
    pieceLast_ = last;
    order(first, last);
    runsOut_.clear();
    bytesOut_.clear();
    codesOut_.clear();
    adjustmentsOut_.clear();
    textsOut_.clear();
    carried_ = 0;
    for (std::size_t k = 0; k < runs_.size(); ++k) {
        const Run& run = runs_[k];
        // A word that goes on in the next run, shaped in another face (Lao
        // letters that DejaVu Sans Mono lacks), is set in its cells as one.
        continued_ = k + 1 < runs_.size() && runs_[k + 1].face >= 0 && !simpleRun(runs_[k + 1]) &&
                     !spaceAt(run.level % 2 == 1 ? run.first : run.last - 1) &&
                     !spaceAt(runs_[k + 1].level % 2 == 1 ? runs_[k + 1].last - 1 : runs_[k + 1].first);
        if (run.face < 0) standardRun(run);
        else fallbackRun(run);
        if (run.face < 0 || simpleRun(run)) carried_ = 0;
    }
    return finishLine();
}

[[gnu::always_inline]] inline const CharacterInfo* WorldLineLayout::plainInfo(char32_t c) {
    const CharacterInfo& info = fonts_.character(c);
    return info.plainFace >= 0 ? &info : nullptr;
}

// Inlined into layOutWhole, which keeps the line's state in registers.
[[gnu::always_inline]] inline bool WorldLineLayout::takeStandardRun(WholeLine& w) {
    // In the standard font: bytes as they are, three of them escaped.
    const char* const from = w.p;
    bool escaped = false;
    for (;;) {
        w.p += plainBytes(w.p, static_cast<std::size_t>(w.end - w.p));
        if (w.p == w.end) break;
        const auto b = static_cast<unsigned char>(*w.p);
        const std::uint8_t kind = kByteClasses[b];
        if (kind == kWideByte) break;
        if (kind == kOddByte) return false;
        if (kind == kEscapeByte) {
            ++w.extraColumns;
            escaped = true;
        } else {
            w.highWidth += widths_[b];  // the engine adds only bytes below 128
        }
        ++w.p;
    }
    *w.run++ = {QUORVEL_RUN_STANDARD, -1, 0, !escaped, from, static_cast<std::size_t>(w.p - from), nullptr, 0,
                nullptr, nullptr, 0, {}};
    return true;
}

[[gnu::always_inline]] inline bool WorldLineLayout::takeFallbackRun(WholeLine& w) {
    // Characters of one fallback face, with the spaces between them.
    if (w.nextWide == w.lastWide) return false;
    const CharacterInfo* info = plainInfo(*w.nextWide);
    if (info == nullptr) return false;
    const int face = info->face;
    const std::uint16_t* const codesFrom = w.code;
    const char32_t* const wideFrom = w.nextWide;
    const FallbackFonts::Block* const blocks = fonts_.basicBlocks();
    std::uint8_t flags = CharacterInfo::kRecorded | CharacterInfo::kPlainCode;
    for (;;) {
        *w.code++ = info->code;
        w.measure += info->measure;
        flags &= info->flags;
        ++w.nextWide;
        if (++w.p == w.end) break;
        if (*w.p == kStandIn) {
            if (w.nextWide == w.lastWide) return false;
            // Most often the next letter of the word: straight from the table.
            const char32_t c = *w.nextWide;
            if (c < 0x10000) {
                const CharacterInfo* const block = blocks[c >> 8].get();
                if (block != nullptr && block[c & 0xFF].plainFace == face) {
                    info = &block[c & 0xFF];
                    continue;
                }
            }
            info = plainInfo(c);
            if (info == nullptr) return false;
            if (info->face == face) continue;
            break;
        }
        if (*w.p != ' ') break;
        info = takeSpacesInFace(w, face, flags);
        if (info == nullptr) break;
    }
    w.allRecorded &= (flags & CharacterInfo::kRecorded) != 0;
    *w.run++ = {QUORVEL_RUN_CODES, face, 0, (flags & CharacterInfo::kPlainCode) != 0, nullptr, 0, codesFrom,
                static_cast<std::size_t>(w.code - codesFrom), nullptr, nullptr, 0, {}};
    runLanguage(std::span<const char32_t>(wideFrom, w.nextWide), (w.run - 1)->language);
    return true;
}

[[gnu::always_inline]] inline const CharacterInfo* WorldLineLayout::takeSpacesInFace(WholeLine& w, int face, std::uint8_t& flags) {
    // Spaces stay in the face when a character of it follows them.
    const char* after = w.p + 1;
    while (after < w.end && *after == ' ') ++after;
    if (after == w.end || *after != kStandIn || w.nextWide == w.lastWide) return nullptr;
    const CharacterInfo* const info = plainInfo(*w.nextWide);
    // A character that cannot be drawn plainly sends the line the general way anyway.
    if (info == nullptr || info->face != face) return nullptr;
    const FallbackFace& f = *fonts_.faces()[static_cast<std::size_t>(face)];
    if (f.spaceGlyph < 0) return nullptr;
    // Its code is settled when it is first drawn: see keepWhole.
    w.spaceUnsettled |= !f.spaceShown;
    const auto spaces = static_cast<std::size_t>(after - w.p);
    const auto spaceCode = static_cast<std::uint16_t>(f.spaceCodeNumber);
    w.code = std::fill_n(w.code, spaces, spaceCode);
    if (!quorvel_plain_code(spaceCode)) flags &= static_cast<std::uint8_t>(~CharacterInfo::kPlainCode);
    w.width += static_cast<std::int64_t>(spaces) * f.spaceWidth;
    w.movedSpaces += spaces;
    if (spaceRecorded_.size() <= static_cast<std::size_t>(face)) spaceRecorded_.resize(static_cast<std::size_t>(face) + 1, 0);
    if (!spaceRecorded_[static_cast<std::size_t>(face)]) spaceFaces_.push_back(face);
    w.p = after;
    return info;
}

bool WorldLineLayout::layOutWhole(std::string_view text, std::span<const char32_t> wide, QuorvelWorldLine& line) {
    spaceFaces_.clear();
    // A run and a code a character at most, and 16 readable bytes after the codes.
    if (runsOut_.size() < text.size()) runsOut_.resize(text.size());
    if (codesOut_.size() < text.size() + 8) codesOut_.resize(text.size() + 8);
    WholeLine w;
    w.code = codesOut_.data();
    w.run = runsOut_.data();
    w.p = text.data();
    w.end = w.p + text.size();
    w.nextWide = wide.data();
    w.lastWide = w.nextWide + wide.size();
    for (;;) {
        if (w.p < w.end && *w.p != kStandIn && !takeStandardRun(w)) return false;
        if (w.p == w.end) break;
        if (!takeFallbackRun(w)) return false;
    }
    whole_ = w;
    wholeWide_ = wide;
    line = {};
    line.runs = runsOut_.data();
    line.count = static_cast<std::size_t>(w.run - runsOut_.data());
    // Each character outside Windows-1252 took its columns where the text's length took one.
    // Widths are small enough by far not to reach the columns' bits: a
    // line's are bounded by its budget.
    const std::int64_t half = std::int64_t{1} << (CharacterInfo::kColumnsShift - 1);
    const auto wideColumns = static_cast<std::size_t>((w.measure + half) >> CharacterInfo::kColumnsShift);
    const std::int64_t wideWidth = w.measure - (static_cast<std::int64_t>(wideColumns) << CharacterInfo::kColumnsShift);
    line.columns = text.size() + w.extraColumns + wideColumns - wide.size();
    // Spaces drawn in a fallback face count there, not among the bytes below 128.
    line.width = w.highWidth + wideWidth + w.width - static_cast<std::int64_t>(w.movedSpaces) * widths_[' '];
    line.kept = w.allRecorded && spaceFaces_.empty() ? 1 : 0;
    return true;
}

bool WorldLineLayout::keepWhole() {
    if (whole_.spaceUnsettled) {
        // A face's space first drawn: laid out with the glyph's own number,
        // which is its code unless a character of the line took the glyph
        // first for its own text; then the general way lays the line out.
        bool settled = true;
        for (const int face : spaceFaces_) {
            const PlacedGlyph space = fonts_.simpleGlyph(face, ' ');
            spaceRecorded_[static_cast<std::size_t>(face)] = true;
            settled = settled && space.code == space.glyph;
        }
        if (!settled) return false;
    }
    if (!whole_.allRecorded)
        for (const char32_t c : wholeWide_) {
            const CharacterInfo& info = fonts_.character(c);
            if (!info.recorded()) fonts_.simpleGlyph(info.face, c);
        }
    for (const int face : spaceFaces_) {
        fonts_.simpleGlyph(face, ' ');
        spaceRecorded_[static_cast<std::size_t>(face)] = true;
    }
    return true;
}

}  // namespace quorvel
