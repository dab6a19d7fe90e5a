// Fallback faces: a fontconfig search in the order of the standard font's
// kind, glyphs and widths from HarfBuzz, cached character by character.
#include "fonts/fallback_fonts.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <utf8proc.h>

#include <algorithm>
#include <cmath>

#include "input/unicode.h"
#include "quorvel/fonts.h"
#include "quorvel/version.h"
#include <cstdlib>
#include <dlfcn.h>
#include <cstdio>

namespace quorvel {

namespace {

// Shapes `size` characters of `text` with `font` in `buffer`, which it
// empties first; returns the glyphs and their `count`.
// `continued`: the text goes on a cluster begun before it, so it gets no dotted circle.
const hb_glyph_info_t* shapeInto(hb_buffer_t* buffer, hb_font_t* font, const char32_t* text, std::size_t size,
                                 bool rtl, unsigned& count, bool dropIgnorables = false, bool continued = false) {
    hb_buffer_clear_contents(buffer);
    unsigned flags = dropIgnorables ? HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES : HB_BUFFER_FLAG_DEFAULT;
    if (continued) flags |= HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE;
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(flags));
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text), static_cast<int>(size), 0,
                        static_cast<int>(size));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    return hb_buffer_get_glyph_infos(buffer, &count);
}

std::int32_t thousandths(std::int64_t units, unsigned unitsPerEm) {
    return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(units) * 1000.0 / unitsPerEm));
}

std::string kindOf(const std::string& basefont) {
    const std::string_view standard = canonicalFontName(basefont);
    if (standard == "Courier") return "monospace";
    if (standard == "Arial") return "sans-serif";
    return "serif";
}

bool monospaced(FcPattern* pattern) {
    int spacing = 0;
    return FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_MONO;
}

std::string patternString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) return {};
    return reinterpret_cast<const char*>(value);
}

// The OpenType script whose letters join, for characters that need a face
// with joining forms (a face without them shows every letter alone); 0 for others.
hb_tag_t joiningScript(char32_t c) {
    if ((c >= 0x0600 && c < 0x0700) || (c >= 0x0750 && c < 0x0780) || (c >= 0x08A0 && c < 0x0900))
        return HB_TAG('a', 'r', 'a', 'b');
    if (c >= 0x0700 && c < 0x0750) return HB_TAG('s', 'y', 'r', 'c');
    if (c >= 0x07C0 && c < 0x0800) return HB_TAG('n', 'k', 'o', ' ');
    return 0;
}

// Whether a face has the punctuation that right-to-left text borrows from
// Latin: drawn in the same face as the letters beside it, a line is one piece
// of text to a reader, which then gives it back in reading order.
bool hasCommonPunctuation(FcCharSet* charset) {
    for (const char c : std::string_view(".,:;!?()-"))
        if (!FcCharSetHasChar(charset, static_cast<FcChar32>(c))) return false;
    return true;
}

// Whether the face at `path` has substitutions for `script`.
bool joins(const std::string& path, int index, hb_tag_t script) {
    const HbBlob blob(hb_blob_create_from_file_or_fail(path.c_str()));
    if (blob == nullptr) return false;
    const HbFace face(hb_face_create(blob.get(), static_cast<unsigned>(index)));
    unsigned found = 0;
    return hb_ot_layout_table_find_script(face.get(), HB_OT_TAG_GSUB, script, &found);
}

// Takes `c` out of `rest`: the character itself, or its part of a vowel
// that the face draws as the glyphs of its canonical parts (Bengali \u09CB
// as \u09C7 and \u09BE, Tamil \u0BCA as \u0BC6 and \u0BBE).
// False when `rest` holds neither.
bool takeCharacter(std::u32string& rest, char32_t c) {
    if (const std::size_t at = rest.find(c); at != std::u32string::npos) {
        rest.erase(at, 1);
        return true;
    }
    hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
    for (std::size_t at = 0; at < rest.size(); ++at) {
        hb_codepoint_t a = 0, b = 0;
        // Shaping splits the Thai and Lao vowel AM too, though Unicode keeps
        // it whole but for compatibility.
        if (rest[at] == 0x0E33 || rest[at] == 0x0EB3) {
            a = rest[at] + 0x1A;
            b = rest[at] - 1;
        } else if (!hb_unicode_decompose(funcs, rest[at], &a, &b)) {
            continue;
        }
        if (a == c || b == c) {
            const hb_codepoint_t other = a == c ? b : a;
            if (other == 0) rest.erase(at, 1);
            else rest[at] = other;
            return true;
        }
    }
    return false;
}

// `text` with each character split into its canonical parts, as a face
// draws them (Bengali \u09CB as \u09C7 and \u09BE), Thai and Lao AM too.
std::u32string drawnParts(const std::u32string& text) {
    hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
    std::u32string parts;
    auto split = [&](auto& self, char32_t c) -> void {
        hb_codepoint_t a = 0, b = 0;
        if (c == 0x0E33 || c == 0x0EB3) {
            parts.push_back(c + 0x1A);  // NIKHAHIT (NIGGAHITA), then AA
            parts.push_back(c - 1);
        } else if (hb_unicode_decompose(funcs, c, &a, &b)) {
            self(self, static_cast<char32_t>(a));
            if (b != 0) self(self, static_cast<char32_t>(b));
        } else {
            parts.push_back(c);
        }
    };
    for (const char32_t c : text) split(split, c);
    return parts;
}

// Readers that do not take the ActualText (MuPDF, pdf.js) read a cluster's
// glyphs in the order they are drawn. The cluster's text (as the face draws
// it: Bengali \u09CB as \u09C7 and \u09BE) is cut into one piece a glyph,
// the pieces in the order of the text handed to the glyphs in the order
// drawn: read as drawn, the cluster reads as its text, whatever shaping
// moved (a vowel sign before its consonant, a reph after it or joined to a
// vowel sign, a split vowel around it, Myanmar's E before its medials). Of
// the ways to cut it, the one where most characters stay with the glyph
// that is theirs (`texts`, letters counting twice), and where no glyph of
// some width begins with a mark that takes none: pdf.js takes such a glyph
// for a mark and finds a space after it. `texts` holds each glyph's own
// text, in drawing order; left as it is when a text is not the cluster's.
// The texts of `texts` (each glyph's, in drawing order) handed out again in
// the order of their first characters in the text; false, left as they
// are, when a first character is not the cluster's.
bool permuteInReadingOrder(const std::u32string& parts, std::vector<std::u32string>& texts) {
    std::vector<char> used(parts.size(), 0);
    std::vector<std::size_t> at(texts.size(), 0), movable;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (texts[k].empty()) continue;  // a glyph that stands for no text stays where it is
        const std::u32string first = drawnParts(texts[k].substr(0, 1));
        std::size_t found = parts.size();
        for (std::size_t i = 0; i < parts.size() && found == parts.size(); ++i)
            if (!used[i] && parts[i] == first[0]) found = i;
        if (found == parts.size()) return false;
        used[found] = 1;
        at[k] = found;
        movable.push_back(k);
    }
    std::vector<std::size_t> order = movable;
    std::stable_sort(order.begin(), order.end(), [&at](std::size_t a, std::size_t b) { return at[a] < at[b]; });
    std::vector<std::u32string> given(texts.size());
    for (std::size_t n = 0; n < movable.size(); ++n) given[movable[n]] = texts[order[n]];
    for (const std::size_t k : movable) texts[k] = std::move(given[k]);
    return true;
}

void putInReadingOrder(const std::u32string& text, std::vector<std::u32string>& texts, const std::vector<char>& spacing) {
    // Thai and Lao AM that a glyph draws whole (see joinVowelAm) stays whole.
    std::u32string wholeAm;
    for (const char32_t am : {char32_t{0x0E33}, char32_t{0x0EB3}})
        for (const std::u32string& own : texts)
            if (own.find(am) != std::u32string::npos) wholeAm.push_back(am);
    // Format characters and selectors (a joiner, the WORD JOINERs that stand
    // where marks were composed, an emoji's VS16) are no glyph's text: left out.
    auto partsOf = [&wholeAm](const std::u32string& whole) {
        std::u32string parts = drawnParts(whole);
        std::erase_if(parts, [](char32_t c) { return formatCharacter(c) || selectorCharacter(c); });
        for (const char32_t am : wholeAm)
            for (std::size_t at; (at = parts.find(std::u32string{am + 0x1A, am - 1})) != std::u32string::npos;)
                parts.replace(at, 2, 1, am);
        return parts;
    };
    const std::u32string parts = partsOf(text);
    const std::size_t m = parts.size(), n = texts.size();
    if (n < 2) return;
    // Most clusters read right with each glyph's own text put in the order
    // of the text (\u093F before its consonant): kept so.
    std::vector<std::u32string> permuted = texts;
    if (permuteInReadingOrder(parts, permuted)) {
        std::u32string read;
        for (const std::u32string& piece : permuted) read += piece;
        if (partsOf(read) == parts && std::find(permuted.begin(), permuted.end(), std::u32string()) == permuted.end()) {
            texts = std::move(permuted);
            return;
        }
    }
    // A glyph that took no text (the second of the two that Khmer's OE is
    // drawn as) may stay without, where the cluster has fewer characters.
    std::vector<char> mayBeEmpty(n, 0);
    for (std::size_t k = 0; k < n; ++k) mayBeEmpty[k] = texts[k].empty() && m < n ? 1 : 0;
    std::vector<std::size_t> owner(m, n);
    for (std::size_t k = 0; k < n; ++k)
        for (const char32_t c : partsOf(texts[k])) {
            std::size_t i = 0;
            while (i < m && !(owner[i] == n && parts[i] == c)) ++i;
            if (i == m) return;
            owner[i] = k;
        }
    auto score = [&](std::size_t k, std::size_t from, std::size_t to) {
        if (from == to) return -1;
        int sum = spacing[k] && nonspacingMark(parts[from]) ? -4 : 0;
        for (std::size_t i = from; i < to; ++i)
            if (owner[i] == k) sum += combiningMark(parts[i]) ? 1 : 2;
        return sum;
    };
    // best[k][i]: the most that glyphs [0, k) make of parts [0, i); cut[k][i] where the last piece begins.
    constexpr int kNone = -1000000;
    std::vector<int> best((n + 1) * (m + 1), kNone);
    std::vector<std::size_t> cut((n + 1) * (m + 1), 0);
    auto at = [m](std::size_t k, std::size_t i) { return k * (m + 1) + i; };
    best[at(0, 0)] = 0;
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i <= m; ++i) {
            if (best[at(k, i)] == kNone) continue;
            for (std::size_t j = mayBeEmpty[k] ? i : i + 1; j <= m; ++j) {
                const int value = best[at(k, i)] + score(k, i, j);
                if (value > best[at(k + 1, j)]) {
                    best[at(k + 1, j)] = value;
                    cut[at(k + 1, j)] = i;
                }
            }
        }
    if (best[at(n, m)] == kNone) return;
    for (std::size_t k = n, j = m; k > 0; --k) {
        const std::size_t i = cut[at(k, j)];
        texts[k - 1] = parts.substr(i, j - i);
        j = i;
    }
}

// Shaping draws Thai and Lao AM as NIKHAHIT (NIGGAHITA) and AA, and a
// reader that reads glyphs would give those two back, which a search for the
// word does not find: the first glyph stands for AM, the second for no text.
void keepVowelAmWhole(const std::u32string& text, std::vector<std::u32string>& texts) {
    for (const char32_t am : {char32_t{0x0E33}, char32_t{0x0EB3}}) {
        const char32_t nikhahit = am + 0x1A, aa = am - 1;
        if (text.find(am) == std::u32string::npos || text.find(nikhahit) != std::u32string::npos ||
            text.find(aa) != std::u32string::npos)
            continue;
        const auto first = std::find(texts.begin(), texts.end(), std::u32string(1, nikhahit));
        const auto second = std::find(texts.begin(), texts.end(), std::u32string(1, aa));
        if (first == texts.end() || second == texts.end() || second < first) continue;
        *first = std::u32string(1, am);
        second->clear();
    }
}

// The face's own glyph for `c` when it is empty and of no width (a joiner,
// ZERO WIDTH SPACE); Noto faces draw a visible sign for a joiner.
bool emptyGlyph(const FallbackFace& f, char32_t c, hb_codepoint_t& glyph) {
    hb_glyph_extents_t ink{};
    return hb_font_get_nominal_glyph(f.font.get(), c, &glyph) && f.naturalWidth(glyph) == 0 &&
           hb_font_get_glyph_extents(f.font.get(), glyph, &ink) && ink.width == 0 && ink.height == 0;
}

// Shaping draws Thai and Lao AM as NIKHAHIT (NIGGAHITA) and AA, a tone mark
// between them; a reader that reads glyphs would give back two characters
// the text does not hold, or the second as nothing. Where the face's own AM
// glyph is as wide as its AA it draws both in one, after the tone mark, and
// reads as AM. The glyphs of `buffer` are changed in place, `count` with them.
void joinVowelAm(const FallbackFace& f, hb_buffer_t* buffer, const char32_t* text, std::size_t size, unsigned& count) {
    for (const char32_t am : {char32_t{0x0E33}, char32_t{0x0EB3}}) {
        hb_codepoint_t whole = 0, nikhahit = 0, aa = 0;
        if (!hb_font_get_nominal_glyph(f.font.get(), am, &whole) ||
            !hb_font_get_nominal_glyph(f.font.get(), am + 0x1A, &nikhahit) ||
            !hb_font_get_nominal_glyph(f.font.get(), am - 1, &aa) || f.naturalWidth(whole) != f.naturalWidth(aa))
            continue;
        hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        unsigned kept = 0;
        for (unsigned i = 0; i < count; ++i) {
            unsigned j = i + 1;
            if (infos[i].codepoint == nikhahit) {
                while (j < count && infos[j].cluster == infos[i].cluster && infos[j].codepoint != aa &&
                       positions[j].x_advance == 0)
                    ++j;
                // Only for an AM of the text, not for the two typed apart.
                std::size_t end = size;  // of the cluster's text
                for (unsigned k = i + 1; k < count; ++k)
                    if (infos[k].cluster > infos[i].cluster) {
                        end = std::min<std::size_t>(end, infos[k].cluster);
                        break;
                    }
                const char32_t* const first = text + infos[i].cluster;
                const char32_t* const last = text + std::min(end, size);
                const bool joined = j < count && infos[j].codepoint == aa && infos[j].cluster == infos[i].cluster &&
                                    std::find(first, last, am) != last && std::find(first, last, am + 0x1A) == last;
                if (joined) {
                    for (unsigned k = i + 1; k < j; ++k) {
                        infos[kept] = infos[k];
                        positions[kept++] = positions[k];
                    }
                    infos[kept] = infos[j];
                    infos[kept].codepoint = whole;
                    positions[kept++] = positions[j];
                    i = j;
                    continue;
                }
            }
            infos[kept] = infos[i];
            positions[kept++] = positions[i];
        }
        if (kept < count) {
            hb_buffer_set_length(buffer, kept);
            count = kept;
        }
    }
}

void makeNominal(FallbackFace& f) {
    f.nominalMade = true;
    if (hb_codepoint_t carrier = 0; emptyGlyph(f, 0x200B, carrier)) f.carrierGlyph = carrier;
    const HbSet codes(hb_set_create());
    hb_face_collect_unicodes(f.face.get(), codes.get());
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(codes.get(), &c);) {
        hb_codepoint_t glyph = 0;
        // Codes come in rising order: the lowest one keeps a shared glyph.
        if (hb_font_get_nominal_glyph(f.font.get(), c, &glyph) && glyph != 0) f.nominal.try_emplace(glyph, c);
    }
}

}  // namespace

bool simpleCharacter(char32_t c) {
    return (c >= 0x0020 && c < 0x007F) || (c >= 0x00A0 && c < 0x0300) || (c >= 0x0370 && c < 0x0483) || (c >= 0x048A && c < 0x0530) ||
           (c >= 0x1E00 && c < 0x2000) || (c >= 0x2000 && c < 0x20D0) || (c >= 0x2100 && c < 0x2C00) ||
           (c >= 0x2E80 && c < 0x302A) || (c >= 0x3030 && c < 0x3099) || (c >= 0x309B && c < 0xA000) ||
           (c >= 0xAC00 && c < 0xD7A4) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFFF0) ||
           (c >= 0x1F000 && c < 0x1FB00) || (c >= 0x20000 && c < 0x3FFFE);
}

bool rightToLeft(char32_t c) {
    return (c >= 0x0590 && c < 0x0900) || (c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE70 && c < 0xFF00) ||
           (c >= 0x10800 && c < 0x11000) || (c >= 0x1E800 && c < 0x1F000);
}

bool combiningMark(char32_t c) {
    if (c < 0x0300) return false;
    const auto category = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

bool nonspacingMark(char32_t c) {
    if (c < 0x0300) return false;
    const auto category = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

bool clusterFollower(char32_t c) {
    if (c < 0x0300) return false;
    switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass) {
        case UTF8PROC_BOUNDCLASS_EXTEND:
        case UTF8PROC_BOUNDCLASS_SPACINGMARK:
        case UTF8PROC_BOUNDCLASS_ZWJ:
        case UTF8PROC_BOUNDCLASS_E_ZWG:
        case UTF8PROC_BOUNDCLASS_V:
        case UTF8PROC_BOUNDCLASS_T:
        case UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR:
        case UTF8PROC_BOUNDCLASS_E_MODIFIER:
        case UTF8PROC_BOUNDCLASS_PREPEND:
            return true;
        default:
            return false;
    }
}

bool selectorCharacter(char32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0xE0020 && c <= 0xE007F);
}

bool joinControl(char32_t c) { return c == 0x200C || c == 0x200D; }

bool bidiControl(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool formatCharacter(char32_t c) { return joinControl(c) || bidiControl(c) || c == 0x2060; }

std::int32_t FallbackFace::naturalWidth(std::uint32_t glyph) const {
    return thousandths(hb_font_get_glyph_h_advance(font.get(), glyph), unitsPerEm);
}

std::uint32_t FallbackFace::codeFor(std::uint32_t glyph, const std::u32string& text) {
    const auto [first, fresh] = used.try_emplace(glyph, text);
    if (fresh || first->second == text) return glyph;
    const auto [extra, made] = extraCodeOf.try_emplace({glyph, text}, 0);
    if (!made) return extra->second;
    const std::uint32_t code = glyphCount + static_cast<std::uint32_t>(extraCodes.size());
    if (code > 0xFFFF) {
        // No code is left above the glyph numbers: the text reads as the glyph's first.
        extra->second = glyph;
        return glyph;
    }
    extraCodes.push_back({glyph, text});
    extra->second = code;
    return code;
}

std::int32_t FallbackFace::width(std::uint32_t glyph) const {
    if (!gridWidths.empty())
        if (const auto found = gridWidths.find(glyph); found != gridWidths.end()) return found->second;
    return naturalWidth(glyph);
}

namespace {

// Han, kana, Hangul and their punctuation, whose faces differ by language.
bool eastAsian(char32_t c) {
    return (c >= 0x1100 && c < 0x1200) || (c >= 0x2E80 && c < 0xA000) || (c >= 0xA960 && c < 0xA980) ||
           (c >= 0xAC00 && c < 0xD7B0) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFE30 && c < 0xFE50) ||
           (c >= 0xFF00 && c < 0xFFF0) || (c >= 0x20000 && c < 0x40000);
}

// How many characters of the block of 256 that holds `c` the face has.
int blockCount(FcCharSet* charset, char32_t c) {
    int count = 0;
    const char32_t first = c & ~char32_t{0xFF};
    for (char32_t k = first; k < first + 256; ++k) count += FcCharSetHasChar(charset, k) ? 1 : 0;
    return count;
}

// Fontconfig adds the locale's languages to every pattern, so the rules for
// the locale's language bring in their families beside those of the language
// asked for, and may put theirs first. The families that the language asked
// for brings forward (those earlier than in `plain`, the pattern substituted
// without it, or missing there) are moved to the front and bound strongly, as
// the locale's may be; the others keep their bindings.
void preferLanguageFamilies(FcPattern* pattern, const FcPattern* plain) {
    auto families = [](const FcPattern* p) {
        std::vector<std::pair<std::string, FcValueBinding>> all;
        FcValue value;
        FcValueBinding binding;
        for (int i = 0; FcPatternGetWithBinding(p, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
            if (value.type == FcTypeString) all.emplace_back(reinterpret_cast<const char*>(value.u.s), binding);
        return all;
    };
    auto all = families(pattern);
    const auto before = families(plain);
    std::vector<bool> forward;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto was = std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.first == all[i].first; });
        forward.push_back(was == before.end() || static_cast<std::size_t>(was - before.begin()) > i);
    }
    std::vector<std::pair<std::string, FcValueBinding>> ordered;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < all.size(); ++i)
            if (forward[i] == (pass == 0))
                ordered.emplace_back(all[i].first, pass == 0 ? FcValueBindingStrong : all[i].second);
    all = std::move(ordered);
    FcPatternDel(pattern, FC_FAMILY);
    for (const auto& [name, binding] : all) {
        FcValue value;
        value.type = FcTypeString;
        value.u.s = reinterpret_cast<const FcChar8*>(name.c_str());
        if (binding == FcValueBindingWeak) FcPatternAddWeak(pattern, FC_FAMILY, value, FcTrue);
        else FcPatternAdd(pattern, FC_FAMILY, value, FcTrue);
    }
}

}  // namespace

FamilyVerdict checkFamily(const std::string& pattern, std::string& family) {
    family.clear();
    const FcPatternOwned parsed(FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str())));
    // Text that fontconfig reads as nothing at all (":::=bad=:::") names no font either.
    if (parsed == nullptr || FcPatternObjectCount(parsed.get()) == 0) return FamilyVerdict::notPattern;
    const FcConfigOwned config(FcInitLoadConfigAndFonts());
    if (config == nullptr) return FamilyVerdict::unknown;
    // The generic names fontconfig's own rules stand for installed faces.
    static constexpr std::string_view kGeneric[] = {"serif", "sans-serif", "sans", "monospace", "mono",
                                                    "cursive", "fantasy", "emoji", "math", "system-ui"};
    FcChar8* named = nullptr;
    for (int i = 0; FcPatternGetString(parsed.get(), FC_FAMILY, i, &named) == FcResultMatch; ++i) {
        const std::string name = reinterpret_cast<const char*>(named);
        if (i == 0) family = name;
        std::string lower = name;
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (std::find(std::begin(kGeneric), std::end(kGeneric), lower) != std::end(kGeneric))
            return FamilyVerdict::installed;
        // Listed by the family alone, as fontconfig compares families: in any
        // letter case, other styles and sizes of the pattern aside.
        const FcPatternOwned wanted(FcPatternCreate());
        FcPatternAddString(wanted.get(), FC_FAMILY, named);
        const FcObjectSetOwned objects(FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr)));
        const FcFontSetOwned listed(FcFontList(config.get(), wanted.get(), objects.get()));
        if (listed != nullptr && listed->nfont > 0) return FamilyVerdict::installed;
    }
    return family.empty() ? FamilyVerdict::installed : FamilyVerdict::missing;
}

namespace {

// All that steers fontconfig's choice of faces but files: the versions, the
// options, and the environment fontconfig reads. It names the cache file.
std::string decisionIdentity(const std::string& kind, const std::string& pattern, const std::string& language) {
    std::string identity = "module " QUORVEL_VERSION "\nfontconfig " + std::to_string(FcGetVersion()) + "\nkind " +
                           kind + "\npattern " + pattern + "\nlanguage " + language + '\n';
    // The file that holds this code, as it is: a build of the same version
    // that chooses otherwise does not take this one's decisions.
    Dl_info self{};
    if (::dladdr(reinterpret_cast<const void*>(&decisionIdentity), &self) != 0 && self.dli_fname != nullptr) {
        const WatchedPath code = watchPath(self.dli_fname);
        identity += "code " + std::string(self.dli_fname) + ' ' + std::to_string(code.size) + ' ' +
                    std::to_string(code.modified) + '\n';
    }
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG", "LC_ALL",
                             "LC_CTYPE", "LANG", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(name);
        identity += std::string(name) + (value == nullptr ? std::string(" unset") : "=" + std::string(value)) + '\n';
    }
    return identity;
}

std::string homeFolder(const char* variable, const char* underHome) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + underHome : std::string();
}

// What fontconfig's answers rest on: the configuration files and folders it
// read, the font folders it scanned, its caches, and the user's places that
// would be read if they were made.
std::vector<std::string> configurationPaths(FcConfig* config) {
    std::vector<std::string> paths;
    for (FcStrList* list : {FcConfigGetConfigFiles(config), FcConfigGetConfigDirs(config),
                            FcConfigGetFontDirs(config), FcConfigGetCacheDirs(config)}) {
        if (list == nullptr) continue;
        while (const FcChar8* path = FcStrListNext(list)) paths.emplace_back(reinterpret_cast<const char*>(path));
        FcStrListDone(list);
    }
    if (const std::string settings = homeFolder("XDG_CONFIG_HOME", "/.config"); !settings.empty())
        for (const char* below : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
            paths.push_back(settings + below);
    if (const std::string data = homeFolder("XDG_DATA_HOME", "/.local/share"); !data.empty()) paths.push_back(data + "/fonts");
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        for (const char* below : {"/.fonts", "/.fonts.conf", "/.fonts.conf.d"}) paths.push_back(home + std::string(below));
    if (const char* file = std::getenv("FONTCONFIG_FILE"); file != nullptr && *file != '\0') paths.emplace_back(file);
    return paths;
}

}  // namespace

FallbackFonts::FallbackFonts(std::string basefont, std::string pattern, std::string language, std::string cacheFolder)
    : kind_(kindOf(basefont)),
      pattern_(std::move(pattern)),
      cell_(canonicalFontName(basefont) == "Courier" ? 600 : 0),
      language_(std::move(language)),
      decisions_(std::move(cacheFolder), decisionIdentity(kind_, pattern_, language_)) {}

void FallbackFonts::setup() {
    setup_ = true;
    config_.reset(FcInitLoadConfigAndFonts());
    if (config_ == nullptr) throw Error(Problem::fonts, "Fontconfig could not be set up, so no font can be found for the characters outside Windows-1252.");
    if (decisions_.enabled()) decisions_.watch(configurationPaths(config_.get()));
    sort(order_, {});
}

std::optional<FallbackFonts::Cached> FallbackFonts::decided(char32_t c) {
    if (!decisions_.load()) return std::nullopt;
    const std::optional<int> known = decisions_.find(c);
    if (!known) return std::nullopt;
    if (*known < 0) {
        Cached none;
        none.face = -1;
        return none;
    }
    const DecidedFace& chosen = decisions_.face(*known);
    try {
        int face = loadedFace(chosen.path, chosen.index);
        if (face < 0)
            face = loadFace(chosen.path, chosen.index, chosen.postScriptName, chosen.family, chosen.cff, chosen.monospace);
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(faces_[static_cast<std::size_t>(face)]->font.get(), c, &glyph))
            return foundIn(face, glyph);
    } catch (const Error&) {
        // Fontconfig decides again, and tells what is wrong if anything is.
    }
    decisions_.forget();
    return std::nullopt;
}

void FallbackFonts::recordChoice(char32_t c, int face) {
    if (!decisions_.enabled()) return;
    const FallbackFace& f = *faces_[static_cast<std::size_t>(face)];
    const DecidedFace chosen{f.path, f.index, f.postScriptName, f.family, f.cff, f.monospace};
    decisions_.record(c, &chosen);
}

void FallbackFonts::sort(FaceOrder& order, const std::string& language) {
    const std::string wanted = pattern_.empty() ? kind_ : pattern_;
    auto substituted = [&](const std::string& lang) {
        FcPatternOwned pattern(FcNameParse(reinterpret_cast<const FcChar8*>(wanted.c_str())));
        if (pattern == nullptr) throw Error(Problem::fonts, "The font pattern '" + wanted + "' is not a fontconfig pattern.");
        // Set before the configuration's rules, which pick the language's faces from it.
        if (!lang.empty()) FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
        FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
        return pattern;
    };
    const FcPatternOwned pattern = substituted(language);
    if (!language.empty()) preferLanguageFamilies(pattern.get(), substituted({}).get());
    FcDefaultSubstitute(pattern.get());
    FcResult result;
    order.sorted.reset(FcFontSort(config_.get(), pattern.get(), FcFalse, nullptr, &result));
    // Each lookup goes down the list: its character sets are taken out once.
    if (order.sorted != nullptr)
        for (int k = 0; k < order.sorted->nfont; ++k) {
            FcCharSet* charset = nullptr;
            FcPatternGetCharSet(order.sorted->fonts[k], FC_CHARSET, 0, &charset);
            order.charsets.push_back(charset);
        }
}

int FallbackFonts::loadFace(const std::string& path, int index, const std::string& postScriptName,
                            const std::string& family, bool cff, bool monospace) {
    const std::string unreadable =
        "The font file '" + path + "' that fontconfig names for the characters outside Windows-1252 cannot be read.";
    auto face = std::make_unique<FallbackFace>();
    face->path = path;
    face->index = index;
    face->postScriptName = postScriptName.empty() ? "Fallback" : postScriptName;
    face->family = family;
    face->cff = cff;
    face->monospace = monospace;
    face->blob.reset(hb_blob_create_from_file_or_fail(path.c_str()));
    if (face->blob == nullptr) throw Error(Problem::fonts, unreadable);
    face->face.reset(hb_face_create(face->blob.get(), static_cast<unsigned>(index)));
    face->font.reset(hb_font_create(face->face.get()));
    if (hb_face_get_glyph_count(face->face.get()) == 0) throw Error(Problem::fonts, unreadable);
    face->unitsPerEm = hb_face_get_upem(face->face.get());
    face->glyphCount = hb_face_get_glyph_count(face->face.get());
    hb_codepoint_t space = 0;
    if (hb_font_get_nominal_glyph(face->font.get(), ' ', &space)) {
        if (cell_ > 0) face->gridWidths.emplace(space, cell_);
        face->spaceGlyph = space;
        face->spaceWidth = face->width(space);
        // Its own number until it is first drawn: simpleGlyph() settles it.
        face->spaceCodeNumber = space;
    }
    faces_.push_back(std::move(face));
    return static_cast<int>(faces_.size() - 1);
}

FallbackFonts::Cached FallbackFonts::lookup(char32_t c) {
    Cached none;
    none.face = -1;
    // Controls and unassigned codes have no glyph anywhere: no search needed.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF) return none;
    if (decisions_.enabled())
        if (auto known = decided(c)) return *known;
    if (!setup_) setup();
    const FaceOrder& order = orderFor(c);
    if (order.sorted == nullptr) return none;
    const FaceChoice choice = chooseFace(c, order);
    if (choice.loaded >= 0) {
        recordChoice(c, choice.loaded);
        return foundIn(choice.loaded, choice.glyph);
    }
    if (choice.chosen == nullptr) {
        decisions_.record(c, nullptr);
        return none;
    }
    int index = 0;
    FcPatternGetInteger(choice.chosen, FC_INDEX, 0, &index);
    const int face = loadFace(patternString(choice.chosen, FC_FILE), index & 0xFFFF,
                              patternString(choice.chosen, FC_POSTSCRIPT_NAME), patternString(choice.chosen, FC_FAMILY),
                              choice.cff, monospaced(choice.chosen));
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(faces_[static_cast<std::size_t>(face)]->font.get(), c, &glyph))
        throw Error(Problem::fonts, "The font file '" + faces_[static_cast<std::size_t>(face)]->path +
                        "' that fontconfig names for the characters outside Windows-1252 cannot be read.");
    recordChoice(c, face);
    return foundIn(face, glyph);
}

FallbackFonts::Cached FallbackFonts::foundIn(int face, std::uint32_t glyph) const {
    Cached entry;
    entry.face = face;
    entry.glyph = glyph;
    entry.width = faces_[static_cast<std::size_t>(face)]->width(glyph);
    return entry;
}

const FallbackFonts::FaceOrder& FallbackFonts::orderFor(char32_t c) {
    // Han characters are drawn differently in China, Taiwan, Hong Kong, Japan
    // and Korea: East Asian text takes the faces of the language, when one is known.
    if (language_.empty() || !eastAsian(c)) return order_;
    if (!languageSorted_) {
        languageSorted_ = true;
        sort(languageOrder_, language_);
    }
    return languageOrder_;
}

FallbackFonts::FaceChoice FallbackFonts::chooseFace(char32_t c, const FaceOrder& order) {
    // The first face in the kind's order that covers the character. A face
    // with CFF outlines gives way to a later one with TrueType outlines that
    // covers about as much of the character's block: those keep the document
    // at its PDF version. A pattern the caller names is taken at its word.
    FaceChoice choice;
    int chosenCount = 0;
    const hb_tag_t script = joiningScript(c);
    const LookupPasses passes = passesFor(c);
    for (std::size_t pass = 0; pass < passes.count && choice.chosen == nullptr; ++pass) {
        for (int k = 0; k < order.sorted->nfont; ++k) {
            Candidate candidate;
            if (!usable(order, k, c, passes.passes[pass], script, candidate)) continue;
            const int loaded = loadedFace(candidate.path, candidate.index);
            const bool better = choice.chosen == nullptr ||
                                (candidate.format == "TrueType" && 4 * blockCount(candidate.charset, c) >= 3 * chosenCount);
            // A face of the document already is taken where it comes in the order.
            if (loaded >= 0 && better &&
                hb_font_get_nominal_glyph(faces_[static_cast<std::size_t>(loaded)]->font.get(), c, &choice.glyph)) {
                choice.loaded = loaded;
                return choice;
            }
            if (loaded >= 0) continue;
            if (choice.chosen == nullptr) {
                choice.chosen = candidate.pattern;
                choice.cff = candidate.format == "CFF";
                if (!choice.cff || !pattern_.empty()) break;
                chosenCount = blockCount(candidate.charset, c);
            } else if (better) {
                choice.chosen = candidate.pattern;
                choice.cff = false;
                break;
            }
        }
    }
    return choice;
}

FallbackFonts::LookupPasses FallbackFonts::passesFor(char32_t c) const {
    // A serif or sans-serif text takes a monospaced face only when no other
    // has the character: with few fonts installed fontconfig may put one
    // first for any kind (DejaVu Sans Mono for "serif").
    const bool proportional = pattern_.empty() && kind_ != "monospace";
    // A right-to-left character (a Hebrew point too, which then takes its
    // letter's face) takes, first, a face that also has the common
    // punctuation; then any.
    const bool wantPunctuation = pattern_.empty() && rightToLeft(c);
    LookupPasses passes;
    // Courier's text takes a monospaced face first wherever one has the
    // character, lower in the order as it may be: its glyphs fit the grid's
    // cells (Liberation Mono's Hebrew, where DejaVu Sans comes first).
    if (pattern_.empty() && kind_ == "monospace") {
        if (wantPunctuation) passes.passes[passes.count++] = {true, false, true};
        passes.passes[passes.count++] = {false, false, true};
    }
    if (wantPunctuation) passes.passes[passes.count++] = {true, proportional};
    if (proportional) passes.passes[passes.count++] = {false, true};
    passes.passes[passes.count++] = {false, false};
    return passes;
}

bool FallbackFonts::usable(const FaceOrder& order, int k, char32_t c, LookupPass pass, hb_tag_t script,
                           Candidate& candidate) const {
    FcPattern* pattern = order.sorted->fonts[k];
    FcCharSet* charset = order.charsets[static_cast<std::size_t>(k)];
    if (charset == nullptr || !FcCharSetHasChar(charset, c)) return false;
    if (pass.punctuation && !hasCommonPunctuation(charset)) return false;
    if (pass.proportional && monospaced(pattern)) return false;
    if (pass.monospaced && !monospaced(pattern)) return false;
    candidate.format = patternString(pattern, FC_FONTFORMAT);
    if (candidate.format != "TrueType" && candidate.format != "CFF") return false;
    // A face of bitmaps only (Noto Color Emoji) would embed as glyphs that draw nothing.
    FcBool outline = FcTrue;
    if (FcPatternGetBool(pattern, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) return false;
    candidate.path = patternString(pattern, FC_FILE);
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    candidate.index = index & 0xFFFF;
    if (script != 0 && pattern_.empty() && !joins(candidate.path, candidate.index, script)) return false;
    candidate.pattern = pattern;
    candidate.charset = charset;
    return true;
}

int FallbackFonts::loadedFace(const std::string& path, int index) const {
    int loaded = -1;
    for (std::size_t i = 0; i < faces_.size(); ++i)
        if (faces_[i]->path == path && faces_[i]->index == index) loaded = static_cast<int>(i);
    return loaded;
}

FallbackFonts::Cached& FallbackFonts::miss(char32_t c) {
    auto fill = [c, this](Cached& entry) {
        if (formatCharacter(c) || selectorCharacter(c)) {
            // Never looked up: no face is loaded for what is not drawn.
            entry = Cached{};
            entry.face = -1;
            entry.columns = 0;
            entry.hidden = true;
            entry.settleMeasure();
            return;
        }
        entry = lookup(c);
        entry.simple = simpleCharacter(c);
        entry.mark = combiningMark(c);
        entry.rtl = rightToLeft(c);
        // A mark over or under its base takes none of the budget: the base's cell holds both.
        entry.columns = isWideCharacter(c) ? 2 : entry.mark && nonspacingMark(c) ? 0 : 1;
        if (entry.columns == 0) entry.width = 0;
        // A character that may make a cluster with its neighbour is shaped with it: not plainly.
        entry.plainFace =
            entry.face >= 0 && entry.simple && !entry.mark && !entry.rtl && !clusterFollower(c) ? entry.face : -1;
        entry.setCode(entry.glyph, false);
        if (cell_ > 0 && entry.face >= 0 && entry.simple) {
            // On the grid, unless shaping has drawn the glyph at its own
            // width already: a glyph keeps one width in a document.
            FallbackFace& f = *faces_[static_cast<std::size_t>(entry.face)];
            if (f.used.count(entry.glyph) == 0)
                f.gridWidths.try_emplace(entry.glyph, f.naturalWidth(entry.glyph) == 0 ? 0 : cell_ * entry.columns);
            entry.width = f.width(entry.glyph);
        }
        if (entry.face >= 0 && entry.simple && c != ' ') {
            // Its code is settled here, for the page text is written before
            // the glyph is recorded. Every such character looked up is drawn;
            // the space only for its face, and is settled where it is drawn.
            FallbackFace& f = *faces_[static_cast<std::size_t>(entry.face)];
            entry.setCode(f.codeFor(entry.glyph, c), true);
        }
        entry.settleMeasure();
    };
    if (c < 0x10000) {
        Block& block = basic_[c >> 8];
        if (!block) block = std::make_unique<Cached[]>(256);
        Cached& entry = block[c & 0xFF];
        if (entry.face == -2) fill(entry);
        return entry;
    }
    auto [it, inserted] = others_.try_emplace(c);
    if (inserted) fill(it->second);
    return it->second;
}

bool FallbackFonts::covers(int face, char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(faces_[static_cast<std::size_t>(face)]->font.get(), c, &glyph);
}

std::int32_t FallbackFonts::widthIn(int face, char32_t c) const {
    const FallbackFace& f = *faces_[static_cast<std::size_t>(face)];
    hb_codepoint_t glyph = 0;
    hb_font_get_nominal_glyph(f.font.get(), c, &glyph);
    return f.width(glyph);
}

void FallbackFonts::putOnGrid(int face, char32_t c) {
    if (cell_ == 0 || !simpleCharacter(c)) return;
    FallbackFace& f = *faces_[static_cast<std::size_t>(face)];
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(f.font.get(), c, &glyph) || f.used.count(glyph) != 0) return;
    f.gridWidths.try_emplace(glyph, f.naturalWidth(glyph) == 0 ? 0 : cell_ * (isWideCharacter(c) ? 2 : 1));
}

PlacedGlyph FallbackFonts::simpleGlyph(int face, char32_t c) {
    Cached& entry = cached(c);
    FallbackFace& f = *faces_[static_cast<std::size_t>(face)];
    if (entry.face != face || c == ' ') {
        // A space, of its own face or one that joined a run of another face.
        const auto glyph = static_cast<std::uint32_t>(f.spaceGlyph);
        if (!f.spaceShown) {
            f.spaceShown = true;
            f.spaceCodeNumber = f.codeFor(glyph, U' ');
        }
        return {glyph, f.spaceWidth, 0, f.spaceCodeNumber};
    }
    if (!entry.recorded()) entry.setCode(f.codeFor(entry.glyph, c), true);
    return {entry.glyph, entry.width, 0, f.codeFor(entry.glyph, c)};
}

namespace {

// The texts that a cluster's glyphs stand for, by glyph, in the order the
// glyphs were met.
using GlyphTexts = std::vector<std::pair<std::uint32_t, std::u32string>>;

std::u32string* textOf(GlyphTexts& texts, std::uint32_t glyph) {
    for (auto& [known, meant] : texts)
        if (known == glyph) return &meant;
    return nullptr;
}

// Gives each glyph that is the face's own glyph for a character of the
// cluster (or of a canonical part of one) that character, and takes the text
// of a glyph met again off `rest` once more; the glyphs that take no text
// this way go to `fresh`, in the order met.
void takeOwnTexts(const FallbackFace& f, const std::vector<std::uint32_t>& glyphs, std::u32string& rest,
                  GlyphTexts& texts, std::vector<std::uint32_t>& fresh) {
    for (const std::uint32_t glyph : glyphs) {
        if (std::find(fresh.begin(), fresh.end(), glyph) != fresh.end()) continue;
        const std::u32string* known = textOf(texts, glyph);
        if (known == nullptr) {
            const auto own = f.nominal.find(glyph);
            if (own == f.nominal.end() || !takeCharacter(rest, own->second)) {
                fresh.push_back(glyph);
                continue;
            }
            texts.emplace_back(glyph, std::u32string(1, own->second));
            continue;
        }
        const std::u32string& taken = *known;
        if (taken.size() == 1) takeCharacter(rest, taken[0]);
        else if (const std::size_t at = taken.empty() ? std::u32string::npos : rest.find(taken); at != std::u32string::npos)
            rest.erase(at, taken.size());
    }
}

// For each of `glyphs`, the length of the shortest start of the cluster's
// `text` that, shaped alone, shows it; the text's whole length for none.
std::vector<std::size_t> shownByStarts(const FallbackFace& f, const std::u32string& text, bool rtl,
                                       const std::vector<std::uint32_t>& glyphs) {
    std::vector<std::size_t> shownBy(glyphs.size(), text.size());
    const HbBuffer part(hb_buffer_create());
    for (std::size_t length = 1; length < text.size(); ++length) {
        unsigned count = 0;
        const hb_glyph_info_t* infos = shapeInto(part.get(), f.font.get(), text.data(), length, rtl, count);
        for (std::size_t k = 0; k < glyphs.size(); ++k)
            for (unsigned j = 0; j < count && shownBy[k] == text.size(); ++j)
                if (infos[j].codepoint == glyphs[k]) shownBy[k] = length;
    }
    return shownBy;
}

// Hands what is left of the cluster's text to the glyphs that took none: to
// one, all of it; to several, each the characters up to the shortest start of
// the cluster that, shaped alone, shows it (\u0924\u094D\u0930 the conjunct,
// the vowel sign after it the rest).
void shareRest(const FallbackFace& f, const std::u32string& text, bool rtl, const std::vector<std::uint32_t>& fresh,
               std::u32string& rest, GlyphTexts& texts) {
    if (fresh.empty()) return;
    if (fresh.size() == 1) {
        texts.emplace_back(fresh[0], rest);
        return;
    }
    const std::vector<std::size_t> shownBy = shownByStarts(f, text, rtl, fresh);
    std::vector<std::size_t> order(fresh.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return shownBy[a] < shownBy[b]; });
    std::size_t from = 0;
    for (std::size_t n = 0; n < order.size(); ++n) {
        const std::size_t k = order[n];
        std::u32string piece;
        for (; from < shownBy[k]; ++from)
            if (const std::size_t at = rest.find(text[from]); at != std::u32string::npos) {
                piece.push_back(text[from]);
                rest.erase(at, 1);
            }
        if (n + 1 == order.size()) piece += rest;
        texts.emplace_back(fresh[k], piece);
    }
}

// The text of each of `glyphs`, in drawing order, handed out again in reading
// order where the cluster's glyphs are drawn out of it.
std::vector<std::u32string> textsAsRead(const FallbackFace& f, const std::u32string& text,
                                        const std::vector<std::uint32_t>& glyphs, GlyphTexts& texts, bool rtl) {
    std::vector<std::u32string> meant;
    std::vector<char> spacing;
    for (const std::uint32_t glyph : glyphs) {
        meant.push_back(*textOf(texts, glyph));
        spacing.push_back(f.naturalWidth(glyph) > 0 ? 1 : 0);
    }
    // Right to left, where each glyph has a text of its own the glyphs are
    // in reading order already: readers turn the run around as a whole.
    if (!rtl || std::find(meant.begin(), meant.end(), std::u32string()) != meant.end())
        putInReadingOrder(text, meant, spacing);
    keepVowelAmWhole(text, meant);
    return meant;
}

// The code of each of `glyphs` standing for its text in `meant`, and the
// carriers of the marks split off those texts, in `codes`.
void settleCodes(FallbackFace& f, const std::vector<std::uint32_t>& glyphs, std::vector<std::u32string>& meant,
                 bool rtl, FallbackFace::ClusterCodes& codes) {
    // Recorded in the order the glyphs were met, as a glyph's first text is.
    // A right-to-left run is drawn in display order, and readers turn it back
    // into reading order character by character; a glyph that stands for
    // several characters (lam-alef) gives them in display order too, or they
    // would come back reversed. A format character that would then end the
    // text (a non-joiner before the letter) is left out: pdf.js drops a glyph
    // whose text ends in one, letter and all.
    codes.codes.clear();
    codes.carriers.clear();
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        if (rtl) {
            std::reverse(meant[k].begin(), meant[k].end());
            while (meant[k].size() > 1 && formatCharacter(meant[k].back())) meant[k].pop_back();
        }
        // pdf.js takes a glyph whose text holds a nonspacing mark for a mark
        // of no width, and then finds a space after it where there is none
        // (दु निया): a letter's glyph keeps the text up to its first mark,
        // and an empty glyph of no width after it carries the rest.
        std::size_t mark = 1;
        while (mark < meant[k].size() && !nonspacingMark(meant[k][mark])) ++mark;
        if (!rtl && f.carrierGlyph >= 0 && mark < meant[k].size() && !nonspacingMark(meant[k][0]) &&
            f.naturalWidth(glyphs[k]) > 0) {
            const auto carrier = static_cast<std::uint32_t>(f.carrierGlyph);
            codes.carriers.emplace_back(k, f.codeFor(carrier, meant[k].substr(mark)));
            meant[k].resize(mark);
        }
        codes.codes.push_back(f.codeFor(glyphs[k], meant[k]));
    }
}

}  // namespace

void FallbackFonts::recordCluster(FallbackFace& f, const std::u32string& text, const std::vector<std::uint32_t>& glyphs,
                                  bool rtl, FallbackFace::ClusterCodes& codes) {
    // A glyph that is the face's own glyph for a character of the cluster
    // (or of a canonical part of one) stands for that character; a glyph met
    // twice in the cluster, for the same text both times. Both take their
    // text off the cluster's, and what is left goes to the other glyphs:
    // conjuncts, ligatures, contextual forms (an Arabic letter's joining form
    // is the face's glyph for a presentation form, which is not the text).
    // What the glyphs stood for elsewhere does not count: each gets the code
    // of its text here.
    std::u32string rest = text;
    GlyphTexts texts;
    std::vector<std::uint32_t> fresh;
    takeOwnTexts(f, glyphs, rest, texts, fresh);
    shareRest(f, text, rtl, fresh, rest, texts);
    std::vector<std::u32string> meant = textsAsRead(f, text, glyphs, texts, rtl);
    settleCodes(f, glyphs, meant, rtl, codes);
}

void FallbackFonts::shape(int face, const char32_t* text, std::size_t size, bool rtl, std::vector<PlacedGlyph>& out,
                          bool dropFormat, bool continued) {
    FallbackFace& f = *faces_[static_cast<std::size_t>(face)];
    if (buffer_ == nullptr) buffer_.reset(hb_buffer_create());
    unsigned count = 0;
    shapeInto(buffer_.get(), f.font.get(), text, size, rtl, count, dropFormat, continued);
    if (!rtl) joinVowelAm(f, buffer_.get(), text, size, count);
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer_.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer_.get(), &count);
    if (!f.nominalMade) makeNominal(f);
    if (cell_ > 0 && f.monospace) putShapedOnGrid(f, infos, positions, count);
    codeClusters(f, text, size, rtl, dropFormat, infos, count);
    placeGlyphs(f, infos, positions, count, rtl, out);
}

void FallbackFonts::putShapedOnGrid(FallbackFace& f, const hb_glyph_info_t* infos, const hb_glyph_position_t* positions,
                                    unsigned count) {
    // On Courier's grid a monospaced face's shaped glyphs (Arabic joining
    // forms, ligatures) take whole cells too, as its characters do: else
    // DejaVu Sans Mono's 602 thousandths drift off the columns. Only a
    // glyph that advances by its own width, and that no line drew yet.
    for (unsigned i = 0; i < count; ++i) {
        const hb_codepoint_t glyph = infos[i].codepoint;
        const std::int32_t own = f.naturalWidth(glyph);
        if (own <= 0 || thousandths(positions[i].x_advance, f.unitsPerEm) != own || f.used.count(glyph) != 0) continue;
        f.gridWidths.try_emplace(glyph, std::max<std::int32_t>(1, (own + cell_ / 2) / cell_) * cell_);
    }
}

void FallbackFonts::codeClusters(FallbackFace& f, const char32_t* text, std::size_t size, bool rtl, bool dropFormat,
                                 const hb_glyph_info_t* infos, unsigned count) {
    glyphCodes_.assign(count, 0);
    joinersDrawn_.clear();
    for (unsigned i = 0; i < count;) {
        std::size_t first = infos[i].cluster;
        unsigned end = i + 1;
        while (end < count && infos[end].cluster == first) ++end;
        // A cluster's text runs from its first character to the next cluster's.
        std::size_t next = size;
        if (!rtl && end < count) next = infos[end].cluster;
        if (rtl && i > 0) next = infos[i - 1].cluster;
        if (rtl && dropFormat && next > first + 1) drawJoinersApart(f, text, i, end, first, next);
        const FallbackFace::ClusterCodes& codes =
            clusterCodesFor(f, std::u32string_view(text + first, next - first), {infos + i, end - i}, rtl);
        for (unsigned k = i; k < end; ++k) glyphCodes_[rtl ? end - 1 - (k - i) : k] = codes.codes[k - i];
        for (const auto& [k, code] : codes.carriers)
            joinersDrawn_.push_back({static_cast<int>(i + k), static_cast<std::uint32_t>(f.carrierGlyph), code});
        i = end;
    }
}

void FallbackFonts::drawJoinersApart(FallbackFace& f, const char32_t* text, unsigned i, unsigned end, std::size_t& first,
                                     std::size_t& next) {
    // Right to left, a joiner or non-joiner that shaping took out (its text
    // gone into a letter's cluster) is drawn as the face's own empty glyph
    // for it, beside that letter where it stood: in a letter's text it would
    // end the text as read in display order, and pdf.js drops such a glyph
    // with its letter. Where the face has no such glyph it stays in the text.
    hb_codepoint_t joiner = 0;
    // The text's first character stands at the cluster's right, its last at its left.
    if (joinControl(text[first]) && emptyGlyph(f, text[first], joiner)) {
        joinersDrawn_.push_back({static_cast<int>(end) - 1, joiner, f.codeFor(joiner, text[first])});
        ++first;
    }
    if (next > first + 1 && joinControl(text[next - 1]) && emptyGlyph(f, text[next - 1], joiner)) {
        joinersDrawn_.push_back({static_cast<int>(i) - 1, joiner, f.codeFor(joiner, text[next - 1])});
        --next;
    }
}

const FallbackFace::ClusterCodes& FallbackFonts::clusterCodesFor(FallbackFace& f, std::u32string_view text,
                                                                 std::span<const hb_glyph_info_t> cluster, bool rtl) {
    std::vector<std::uint32_t>& glyphs = clusterGlyphs_;
    glyphs.clear();
    for (std::size_t k = 0; k < cluster.size(); ++k)
        glyphs.push_back(cluster[rtl ? cluster.size() - 1 - k : k].codepoint);
    if (glyphs.size() == 1 && text.size() == 1) {
        // Most clusters: one character, one glyph, which stands for it.
        clusterCodes_.codes.assign(1, f.codeFor(glyphs[0], text[0]));
        clusterCodes_.carriers.clear();
        return clusterCodes_;
    }
    std::u32string& key = clusterKey_;
    key.assign(text);
    key.push_back(0xFFFFFFFF);  // no character: parts the text from the glyphs
    for (const std::uint32_t glyph : glyphs) key.push_back(glyph);
    const auto [cached, made] = f.clusterCodes.try_emplace(key);
    if (made) recordCluster(f, std::u32string(text), glyphs, rtl, cached->second);
    return cached->second;
}

void FallbackFonts::placeGlyphs(const FallbackFace& f, const hb_glyph_info_t* infos,
                                const hb_glyph_position_t* positions, unsigned count, bool rtl,
                                std::vector<PlacedGlyph>& out) {
    // The empty glyphs in the order of the glyphs they follow: one pass puts them in.
    std::stable_sort(joinersDrawn_.begin(), joinersDrawn_.end(),
                     [](const JoinerDrawn& a, const JoinerDrawn& b) { return a.after < b.after; });
    std::size_t nextJoiner = 0;
    const std::size_t first = out.size();  // of this text's glyphs
    auto putJoinersAfter = [&](int glyphIndex) {
        for (; nextJoiner < joinersDrawn_.size() && joinersDrawn_[nextJoiner].after == glyphIndex; ++nextJoiner)
            out.push_back({joinersDrawn_[nextJoiner].glyph, 0, 0, joinersDrawn_[nextJoiner].code,
                           count == 0 ? 0u : infos[glyphIndex < 0 ? 0u : static_cast<unsigned>(glyphIndex)].cluster});
    };
    putJoinersAfter(-1);
    for (unsigned i = 0; i < count; ++i) {
        PlacedGlyph placed{infos[i].codepoint, thousandths(positions[i].x_advance, f.unitsPerEm),
                           thousandths(positions[i].x_offset, f.unitsPerEm), glyphCodes_[i], infos[i].cluster};
        if (!rtl && i > 0 && placed.advance == 0 && placed.offset == 0 && positions[i].y_offset == 0 &&
            infos[i].cluster == infos[i - 1].cluster) {
            // A mark that shaping left where its base ends, its advance taken
            // away but no anchor found for this base: a face that draws marks
            // in a cell of their own (a monospaced one) would show it over the
            // next letter. It goes over the middle of its base.
            const std::int32_t own = f.naturalWidth(placed.glyph);
            std::size_t base = out.size();
            while (base > first && out[base - 1].advance == 0) --base;
            if (own > 0 && base > first) placed.offset = -(out[base - 1].advance + own) / 2;
        }
        out.push_back(placed);
        putJoinersAfter(static_cast<int>(i));
    }
}

}  // namespace quorvel
