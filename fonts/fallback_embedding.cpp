// The fallback faces as the document embeds them: HarfBuzz subsets, their
// names, metrics, widths and texts, and the zlib compression of their streams.
#include "fonts/fallback_embedding.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include <cmath>
#include <stdexcept>
#include <utility>

#include "fonts/font_handles.h"
#include "input/unicode.h"

namespace quorvel {

namespace {

constexpr std::size_t kHardCompressionLimit = 64 * 1024;

// Six capitals that name the subset: the same glyphs give the same tag.
std::string subsetTag(const FallbackFace& face) {
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 16777619u;
        }
    };
    for (char c : face.postScriptName) mix(static_cast<unsigned char>(c));
    for (const auto& [glyph, text] : face.used) mix(glyph);
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag.push_back(static_cast<char>('A' + hash % 26));
        hash /= 26;
    }
    return tag;
}

// A PDF name may not hold spaces or delimiters.
std::string namePart(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c > 32 && c < 127 && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos) out.push_back(c);
    return out.empty() ? "Fallback" : out;
}

std::int32_t thousandths(std::int64_t units, unsigned unitsPerEm) {
    return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(units) * 1000.0 / unitsPerEm));
}

// The face's box and heights, or those of an ordinary em where it gives none.
void setMetrics(FontProgram& font, const FallbackFace& face) {
    font.boundingBox = {0, -200, 1000, 900};
    font.ascent = 800;
    font.descent = -200;
    font.capHeight = 700;
    const HbBlob head(hb_face_reference_table(face.face.get(), HB_TAG('h', 'e', 'a', 'd')));
    unsigned length = 0;
    const char* data = hb_blob_get_data(head.get(), &length);
    if (data != nullptr && length >= 44) {
        for (std::size_t i = 0; i < 4; ++i) {
            const auto value = static_cast<std::int16_t>((static_cast<unsigned char>(data[36 + 2 * i]) << 8) |
                                                         static_cast<unsigned char>(data[37 + 2 * i]));
            font.boundingBox[i] = thousandths(value, face.unitsPerEm);
        }
    }
    hb_font_extents_t extents;
    if (hb_font_get_h_extents(face.font.get(), &extents)) {
        font.ascent = thousandths(extents.ascender, face.unitsPerEm);
        font.descent = thousandths(extents.descender, face.unitsPerEm);
    }
    hb_position_t cap = 0;
    if (hb_ot_metrics_get_position(face.font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap))
        font.capHeight = thousandths(cap, face.unitsPerEm);
}

// True when the face's CFF table is CID-keyed (its Top DICT opens with the
// ROS operator): its charset then maps glyphs to CIDs, which a subset keeps.
bool cidKeyed(const FallbackFace& face) {
    const HbBlob table(hb_face_reference_table(face.face.get(), HB_TAG('C', 'F', 'F', ' ')));
    unsigned length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(hb_blob_get_data(table.get(), &length));
    bool found = false;
    // Skips an INDEX at `at`; false when it runs past the table.
    auto skipIndex = [&](std::size_t& at) {
        if (at + 3 > length) return false;
        const std::size_t count = std::size_t{data[at]} << 8 | data[at + 1];
        if (count == 0) {
            at += 2;
            return true;
        }
        const std::size_t offSize = data[at + 2];
        if (offSize < 1 || offSize > 4 || at + 3 + (count + 1) * offSize > length) return false;
        std::size_t last = 0;
        for (std::size_t i = 0; i < offSize; ++i) last = (last << 8) | data[at + 3 + count * offSize + i];
        at += 3 + (count + 1) * offSize + last - 1;
        return at <= length;
    };
    if (data != nullptr && length > 4) {
        std::size_t at = data[2];  // header size
        std::size_t topDict = 0;
        if (skipIndex(at)) {  // names
            topDict = at;
            const std::size_t count =
                topDict + 3 <= length ? (std::size_t{data[topDict]} << 8 | data[topDict + 1]) : std::size_t{0};
            if (count > 0) {
                const std::size_t offSize = data[topDict + 2];
                const std::size_t start = topDict + 3 + (count + 1) * offSize - 1 + 1;
                // The first operator of the first Top DICT: ROS is 12 30, after three operands.
                for (std::size_t i = start; i + 1 < length && i < start + 32; ++i) {
                    const unsigned char b = data[i];
                    if (b == 12) {
                        found = data[i + 1] == 30;
                        break;
                    }
                    if (b <= 21) break;
                    if (b == 28) i += 2;
                    else if (b == 29) i += 4;
                    else if (b >= 247 && b <= 254) i += 1;
                }
            }
        }
    }
    return found;
}

// All that the objects of `face` say but its compressed program.
FontProgram describe(const FallbackFace& face) {
    FontProgram font;
    font.baseName = subsetTag(face) + "+" + namePart(face.postScriptName);
    font.cff = face.cff;
    font.monospace = face.monospace;
    setMetrics(font, face);
    font.glyphCount = face.glyphCount;
    for (const auto& [glyph, text] : face.used) {
        font.widths.push_back({glyph, face.width(glyph)});
        font.texts.push_back({glyph, text});
    }
    for (std::size_t k = 0; k < face.extraCodes.size(); ++k) {
        const FallbackFace::ExtraCode& extra = face.extraCodes[k];
        font.extraCodes.push_back({extra.glyph, face.width(extra.glyph)});
        // The extra codes, above every glyph number.
        font.texts.push_back({face.glyphCount + static_cast<std::uint32_t>(k), extra.text});
    }
    return font;
}

}  // namespace

std::string deflateFontData(std::string_view data, bool hardest) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    // Small data, the usual subset, is compressed hardest: it costs little.
    // A subset of thousands of glyphs (East Asian text) would take tens of
    // milliseconds so, for a fraction of a percent of its size.
    const int level = hardest || data.size() <= kHardCompressionLimit ? Z_BEST_COMPRESSION : Z_BEST_SPEED;
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level) != Z_OK)
        throw Error(Problem::internal, kOutOfMemory);
    out.resize(size);
    return out;
}

std::string subsetFont(const FallbackFace& face) {
    const std::string failed =
        "The font file '" + face.path + "' that fontconfig names for the characters outside Windows-1252 cannot be subset for embedding.";
    const HbSubsetInput input(hb_subset_input_create_or_fail());
    if (input == nullptr) throw Error(Problem::fonts, failed);
    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    hb_set_add(glyphs, 0);
    for (const auto& [glyph, text] : face.used) hb_set_add(glyphs, glyph);
    // The content names glyphs by their numbers in the whole font, so the
    // subset keeps them; a CID-keyed CFF subset keeps its CIDs by itself.
    const unsigned retain = face.cff && cidKeyed(face) ? 0u : unsigned{HB_SUBSET_FLAGS_RETAIN_GIDS};
    hb_subset_input_set_flags(input.get(), retain | HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_DESUBROUTINIZE);
    hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                         HB_TAG('k', 'e', 'r', 'n'), HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'),
                         HB_TAG('M', 'A', 'T', 'H'), HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'),
                         HB_TAG('V', 'O', 'R', 'G'), HB_TAG('D', 'S', 'I', 'G'), HB_TAG('h', 'd', 'm', 'x'),
                         HB_TAG('L', 'T', 'S', 'H'), HB_TAG('V', 'D', 'M', 'X'), HB_TAG('m', 'o', 'r', 'x'),
                         HB_TAG('c', 'm', 'a', 'p')})
        hb_set_add(drop, tag);
    const HbFace subset(hb_subset_or_fail(face.face.get(), input.get()));
    if (subset == nullptr) throw Error(Problem::fonts, failed);
    const HbBlob blob(face.cff ? hb_face_reference_table(subset.get(), HB_TAG('C', 'F', 'F', ' '))
                               : hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    std::string program = data == nullptr ? std::string() : std::string(data, length);
    if (program.empty()) throw Error(Problem::fonts, failed);
    return program;
}

StandardProgram subsetStandardFont(const std::string& standardName) {
    const std::string name = standardName == "Courier"   ? "NimbusMonoPS-Regular"
                             : standardName == "Arial" || standardName == "Helvetica" ? "NimbusSans-Regular"
                                                                                      : "NimbusRoman-Regular";
    const std::string missing = "The font " + name + " (package fonts-urw-base35), which an archival document "
                                "embeds for " + standardName + ", is not installed.";
    const FcConfigOwned config(FcInitLoadConfigAndFonts());
    if (config == nullptr) throw Error(Problem::fonts, missing);
    const FcPatternOwned wanted(FcPatternCreate());
    FcPatternAddString(wanted.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    const FcObjectSetOwned objects(FcObjectSetBuild(FC_FILE, FC_FONTFORMAT, static_cast<char*>(nullptr)));
    const FcFontSetOwned listed(FcFontList(config.get(), wanted.get(), objects.get()));
    std::string path;
    for (int i = 0; listed != nullptr && i < listed->nfont; ++i) {
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        // The CFF outlines (.otf) the subset is made from, not the Type 1 file of the same face.
        if (FcPatternGetString(listed->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(listed->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch &&
            std::string_view(reinterpret_cast<const char*>(format)) == "CFF")
            path = reinterpret_cast<const char*>(file);
    }
    if (path.empty()) throw Error(Problem::fonts, missing);
    const std::string failed = "The font file '" + path + "' cannot be subset for embedding.";
    const HbBlob blob(hb_blob_create_from_file_or_fail(path.c_str()));
    if (blob == nullptr) throw Error(Problem::fonts, failed, path);
    const HbFace face(hb_face_create(blob.get(), 0));
    const HbSubsetInput input(hb_subset_input_create_or_fail());
    if (input == nullptr) throw Error(Problem::fonts, failed, path);
    hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
    for (unsigned byte = 0x20; byte <= 0xFF; ++byte) hb_set_add(unicodes, unicodeFromAnsi(static_cast<unsigned char>(byte)));
    // Glyph names stay: a simple font's codes reach its glyphs by them.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_DESUBROUTINIZE |
                                               HB_SUBSET_FLAGS_GLYPH_NAMES);
    const HbFace subset(hb_subset_or_fail(face.get(), input.get()));
    if (subset == nullptr) throw Error(Problem::fonts, failed, path);
    const HbBlob table(hb_face_reference_table(subset.get(), HB_TAG('C', 'F', 'F', ' ')));
    unsigned length = 0;
    const char* data = hb_blob_get_data(table.get(), &length);
    if (data == nullptr || length == 0) throw Error(Problem::fonts, failed, path);
    return {deflateFontData({data, length}, true), name};
}

std::vector<FontProgram> collectFontPrograms(FallbackFonts& fonts) {
    std::vector<FontProgram> programs;
    // Every subset is made before the caller writes the first font object, so
    // a face that fails leaves no half-written font behind.
    for (std::size_t number = 0; number < fonts.faces().size(); ++number) {
        const auto& face = fonts.faces()[number];
        if (face->used.empty()) continue;
        FontProgram font = describe(*face);
        font.face = static_cast<std::int32_t>(number);
        font.program = deflateFontData(subsetFont(*face), false);
        programs.push_back(std::move(font));
    }
    return programs;
}

}  // namespace quorvel
