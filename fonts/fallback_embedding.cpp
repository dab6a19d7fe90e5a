// Type 0 fonts with Identity-H (or, for a face with extra codes, an embedded
// CMap that is Identity-H but for them) over CIDFontType2 (TrueType outlines) or
// CIDFontType0 (CFF outlines) descendants, each a HarfBuzz subset.
#include "fonts/fallback_embedding.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "fonts/font_handles.h"
#include "pdf/numbers.h"
#include "platform/file_access.h"

namespace quorvel {

namespace {

constexpr std::size_t kHardCompressionLimit = 64 * 1024;

std::string deflate(const std::string& data, bool hardest = false) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    // Small data, the usual subset, is compressed hardest: it costs little.
    // A subset of thousands of glyphs (East Asian text) would take tens of
    // milliseconds so, for a fraction of a percent of its size.
    const int level = hardest || data.size() <= kHardCompressionLimit ? Z_BEST_COMPRESSION : Z_BEST_SPEED;
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("Out of memory");
    out.resize(size);
    return out;
}

std::string hex4(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFF));
    return text;
}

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

std::string utf16Hex(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            out += hex4(0xD800 + ((c - 0x10000) >> 10));
            out += hex4(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += hex4(c);
        }
    }
    return out;
}

std::string toUnicode(const FallbackFace& face) {
    std::vector<std::pair<std::uint32_t, const std::u32string*>> entries;
    // A glyph that shaping adds for no character of its own (a zero-width
    // mark holder) reads as WORD JOINER: pdf.js drops it, and where a reader
    // keeps it, it is invisible and neither splits the word nor changes the
    // shaping of text pasted elsewhere. Without an entry pdf.js shows the
    // glyph's number as a letter and MuPDF a U+FFFD.
    static const std::u32string noText(1, U'\u2060');
    for (const auto& [glyph, text] : face.used) entries.emplace_back(glyph, text.empty() ? &noText : &text);
    // The extra codes, above every glyph number.
    for (std::size_t k = 0; k < face.extraCodes.size(); ++k) {
        const std::u32string& text = face.extraCodes[k].text;
        entries.emplace_back(face.glyphCount + static_cast<std::uint32_t>(k), text.empty() ? &noText : &text);
    }
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (std::size_t at = 0; at < entries.size(); at += 100) {
        const std::size_t count = std::min<std::size_t>(100, entries.size() - at);
        out += std::to_string(count) + " beginbfchar\n";
        for (std::size_t i = at; i < at + count; ++i)
            out += "<" + hex4(entries[i].first) + "> <" + utf16Hex(*entries[i].second) + ">\n";
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// The Encoding of a face with extra codes: Identity-H below the lowest of
// them, each of them to its glyph's CID. Written out whole, without usecmap,
// which not every reader follows for an embedded CMap.
std::string encodingCMap(const FallbackFace& face, const std::string& name) {
    const std::uint32_t lowest = face.glyphCount;
    std::vector<std::string> ranges;
    for (std::uint32_t from = 0; from < lowest; from += 256) {
        const std::uint32_t to = std::min(from + 255, lowest - 1);
        ranges.push_back("<" + hex4(from) + "> <" + hex4(to) + "> " + std::to_string(from));
    }
    std::string out =
        "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
        "/CMapName /" + name + " def\n/CMapType 1 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (std::size_t at = 0; at < ranges.size(); at += 100) {
        const std::size_t count = std::min<std::size_t>(100, ranges.size() - at);
        out += std::to_string(count) + " begincidrange\n";
        for (std::size_t i = at; i < at + count; ++i) out += ranges[i] + "\n";
        out += "endcidrange\n";
    }
    const std::size_t extras = face.extraCodes.size();
    for (std::size_t at = 0; at < extras; at += 100) {
        const std::size_t count = std::min<std::size_t>(100, extras - at);
        out += std::to_string(count) + " begincidchar\n";
        for (std::size_t k = at; k < at + count; ++k)
            out += "<" + hex4(lowest + static_cast<std::uint32_t>(k)) + "> " + std::to_string(face.extraCodes[k].glyph) + "\n";
        out += "endcidchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// /W: runs of consecutive glyphs, each with its widths.
std::vector<std::string> widthLines(const FallbackFace& face) {
    std::vector<std::string> lines{"/W ["};
    std::string line;
    std::int64_t previous = -2;
    for (const auto& [glyph, text] : face.used) {
        if (static_cast<std::int64_t>(glyph) != previous + 1) {
            if (!line.empty()) lines.push_back(line + "]");
            line = std::to_string(glyph) + " [";
        } else {
            line += " ";
        }
        line += std::to_string(face.width(glyph));
        previous = glyph;
    }
    if (!line.empty()) lines.push_back(line + "]");
    if (!face.cff && !face.extraCodes.empty()) {
        // The extra codes are CIDs of their own there, in one run after the glyphs.
        line = std::to_string(face.glyphCount) + " [";
        for (std::size_t k = 0; k < face.extraCodes.size(); ++k)
            line += std::to_string(face.width(face.extraCodes[k].glyph)) + (k + 1 < face.extraCodes.size() ? " " : "]");
        lines.push_back(line);
    }
    lines.push_back("]");
    return lines;
}

// The CIDToGIDMap of a TrueType face with extra codes: each glyph shown is
// its own CID, each extra code a CID of its own for its glyph, every other
// CID glyph 0. Readers that take a glyph's text by its CID (MuPDF) tell the
// extra codes apart only so.
std::string cidToGidMap(const FallbackFace& face) {
    std::string map(2 * (face.glyphCount + face.extraCodes.size()), '\0');
    auto put = [&map](std::uint32_t cid, std::uint32_t glyph) {
        map[2 * cid] = static_cast<char>(glyph >> 8);
        map[2 * cid + 1] = static_cast<char>(glyph & 0xFF);
    };
    for (const auto& [glyph, text] : face.used) put(glyph, glyph);
    for (std::size_t k = 0; k < face.extraCodes.size(); ++k)
        put(face.glyphCount + static_cast<std::uint32_t>(k), face.extraCodes[k].glyph);
    return map;
}

struct Metrics {
    std::int32_t bbox[4] = {0, -200, 1000, 900};
    std::int32_t ascent = 800, descent = -200, capHeight = 700;
};

Metrics metrics(const FallbackFace& face) {
    Metrics m;
    const HbBlob head(hb_face_reference_table(face.face.get(), HB_TAG('h', 'e', 'a', 'd')));
    unsigned length = 0;
    const char* data = hb_blob_get_data(head.get(), &length);
    if (data != nullptr && length >= 44) {
        for (int i = 0; i < 4; ++i) {
            const auto value = static_cast<std::int16_t>((static_cast<unsigned char>(data[36 + 2 * i]) << 8) |
                                                         static_cast<unsigned char>(data[37 + 2 * i]));
            m.bbox[i] = thousandths(value, face.unitsPerEm);
        }
    }
    hb_font_extents_t extents;
    if (hb_font_get_h_extents(face.font.get(), &extents)) {
        m.ascent = thousandths(extents.ascender, face.unitsPerEm);
        m.descent = thousandths(extents.descender, face.unitsPerEm);
    }
    hb_position_t cap = 0;
    if (hb_ot_metrics_get_position(face.font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap))
        m.capHeight = thousandths(cap, face.unitsPerEm);
    return m;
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

}  // namespace

std::string subsetFont(const FallbackFace& face) {
    const std::string failed =
        "The font file '" + face.path + "' that fontconfig names for the characters outside Windows-1252 cannot be subset for embedding.";
    const HbSubsetInput input(hb_subset_input_create_or_fail());
    if (input == nullptr) throw FontError(failed);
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
    if (subset == nullptr) throw FontError(failed);
    const HbBlob blob(face.cff ? hb_face_reference_table(subset.get(), HB_TAG('C', 'F', 'F', ' '))
                               : hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    std::string program = data == nullptr ? std::string() : std::string(data, length);
    if (program.empty()) throw FontError(failed);
    return program;
}

void writeFallbackFonts(PdfWriter& writer, const DocumentObjects& objects, FallbackFonts& fonts) {
    struct Embedded {
        const FallbackFace* face;
        std::string program;
    };
    std::vector<Embedded> embedded;
    // Every subset is made before the first object is written, so a face that
    // fails leaves no half-written font behind.
    for (const auto& face : fonts.faces())
        if (!face->used.empty()) embedded.push_back({face.get(), deflate(subsetFont(*face))});
    if (embedded.empty()) return;

    std::vector<std::pair<std::string, std::int32_t>> resources;
    for (const Embedded& e : embedded) {
        const FallbackFace& face = *e.face;
        const std::string basename = subsetTag(face) + "+" + namePart(face.postScriptName);
        const std::int32_t type0 = writer.newObject();
        const std::int32_t cidFont = writer.newObject(), descriptor = writer.newObject(),
                           program = writer.newObject(), cmap = writer.newObject();
        // A face with extra codes: in a TrueType face they are CIDs of their
        // own, with Identity-H still; a CFF face has no CIDToGIDMap, so an
        // Encoding takes them to their glyphs' CIDs.
        const bool extraCodes = !face.extraCodes.empty();
        const bool ownEncoding = extraCodes && face.cff;
        const std::int32_t encoding = ownEncoding ? writer.newObject() : 0;
        const std::int32_t gidMap = extraCodes && !face.cff ? writer.newObject() : 0;
        const std::string encodingName = "Quorvel-" + basename + "-H";
        resources.emplace_back(face.resource, type0);

        writer.openObject(type0);
        writer.writeLine("<<");
        writer.writeLine("/Type /Font");
        writer.writeLine("/Subtype /Type0");
        writer.writeLine("/BaseFont /" + basename);
        writer.writeLine(ownEncoding ? "/Encoding " + reference(encoding) : std::string("/Encoding /Identity-H"));
        writer.writeLine("/DescendantFonts [ " + reference(cidFont) + " ]");
        writer.writeLine("/ToUnicode " + reference(cmap));
        writer.writeLine(">>");
        writer.closeObject();

        writer.openObject(cidFont);
        writer.writeLine("<<");
        writer.writeLine("/Type /Font");
        writer.writeLine(face.cff ? "/Subtype /CIDFontType0" : "/Subtype /CIDFontType2");
        writer.writeLine("/BaseFont /" + basename);
        writer.writeLine("/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
        writer.writeLine("/FontDescriptor " + reference(descriptor));
        for (const std::string& line : widthLines(face)) writer.writeLine(line);
        if (!face.cff) writer.writeLine(gidMap != 0 ? "/CIDToGIDMap " + reference(gidMap) : std::string("/CIDToGIDMap /Identity"));
        writer.writeLine(">>");
        writer.closeObject();

        const Metrics m = metrics(face);
        writer.openObject(descriptor);
        writer.writeLine("<<");
        writer.writeLine("/Type /FontDescriptor");
        writer.writeLine("/FontName /" + basename);
        writer.writeLine(face.monospace ? "/Flags 5" : "/Flags 4");
        writer.writeLine((PdfLine() << "/FontBBox [ " << m.bbox[0] << " " << m.bbox[1] << " " << m.bbox[2] << " "
                                     << m.bbox[3] << " ]")
                              .view());
        writer.writeLine("/ItalicAngle 0");
        writer.writeLine((PdfLine() << "/Ascent " << m.ascent).view());
        writer.writeLine((PdfLine() << "/Descent " << m.descent).view());
        writer.writeLine((PdfLine() << "/CapHeight " << m.capHeight).view());
        writer.writeLine("/StemV 80");
        writer.writeLine((face.cff ? "/FontFile3 " : "/FontFile2 ") + reference(program));
        writer.writeLine(">>");
        writer.closeObject();

        writer.writeStream(program, face.cff ? "/Subtype /CIDFontType0C /Filter /FlateDecode" : "/Filter /FlateDecode",
                    e.program);

        writer.writeStream(cmap, "/Filter /FlateDecode", deflate(toUnicode(face)));
        if (gidMap != 0) {
            // Mostly zeros: compressed hardest at any size, it takes a few hundred bytes.
            writer.writeStream(gidMap, "/Filter /FlateDecode", deflate(cidToGidMap(face), true));
        }
        if (ownEncoding) {
            writer.writeStream(encoding,
                        "/Type /CMap /CMapName /" + encodingName +
                            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /WMode 0"
                            " /Filter /FlateDecode",
                        deflate(encodingCMap(face, encodingName)));
        }
        if (face.cff) writer.requireVersion(3);
    }

    // The header names the version of the newest objects used (CFF fonts
    // 1.3, marked content with ActualText 1.5).

    // The pages name the prologue's resources; the table now points them here.
    std::string extra;
    for (const auto& [name, number] : resources) extra += " /" + name + " " + reference(number);
    writeResources(writer, objects, extra);
}

}  // namespace quorvel
