// Type 0 fonts with Identity-H (or, for a face with extra codes, an embedded
// CMap that is Identity-H but for them) over CIDFontType2 (TrueType outlines) or
// CIDFontType0 (CFF outlines) descendants.
#include "pdf/font_objects.h"

#include <algorithm>

#include "pdf/numbers.h"
#include "pdf/pdf_string.h"

namespace quorvel {

namespace {

const char* const kIdentitySystem = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";

// Entries of a CMap section, at most a hundred a section as a CMap allows:
// "n <keyword>", the entries, "end<keyword>".
void appendSections(std::string& out, const std::vector<std::string>& entries, const std::string& keyword) {
    for (std::size_t at = 0; at < entries.size(); at += 100) {
        const std::size_t count = std::min<std::size_t>(100, entries.size() - at);
        out += std::to_string(count) + " begin" + keyword + "\n";
        for (std::size_t i = at; i < at + count; ++i) out += entries[i] + "\n";
        out += "end" + keyword + "\n";
    }
}

const char* const kCMapEnd = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

std::string toUnicode(const FontProgram& font) {
    // A code that stands for no text of its own (a zero-width mark holder
    // that shaping adds) reads as WORD JOINER: pdf.js drops it, and where a
    // reader keeps it, it is invisible and neither splits the word nor
    // changes the shaping of text pasted elsewhere. Without an entry pdf.js
    // shows the glyph's number as a letter and MuPDF a U+FFFD.
    static const std::u32string noText(1, U'\u2060');
    std::vector<std::string> entries;
    entries.reserve(font.texts.size());
    for (const FontProgram::CodeText& entry : font.texts)
        entries.push_back("<" + hex4(entry.code) + "> <" + utf16Hex(entry.text.empty() ? noText : entry.text) + ">");
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    appendSections(out, entries, "bfchar");
    return out + kCMapEnd;
}

// The Encoding of a face with extra codes: Identity-H below the lowest of
// them, each of them to its glyph's CID. Written out whole, without usecmap,
// which not every reader follows for an embedded CMap.
std::string encodingCMap(const FontProgram& font, const std::string& name) {
    const std::uint32_t lowest = font.glyphCount;
    std::vector<std::string> ranges;
    for (std::uint32_t from = 0; from < lowest; from += 256) {
        const std::uint32_t to = std::min(from + 255, lowest - 1);
        ranges.push_back("<" + hex4(from) + "> <" + hex4(to) + "> " + std::to_string(from));
    }
    std::vector<std::string> extras;
    for (std::size_t k = 0; k < font.extraCodes.size(); ++k)
        extras.push_back("<" + hex4(lowest + static_cast<std::uint32_t>(k)) + "> " +
                         std::to_string(font.extraCodes[k].glyph));
    std::string out =
        "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
        "/CMapName /" + name + " def\n/CMapType 1 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    appendSections(out, ranges, "cidrange");
    appendSections(out, extras, "cidchar");
    return out + kCMapEnd;
}

// /W: runs of consecutive glyphs, each with its widths.
std::vector<std::string> widthLines(const FontProgram& font) {
    std::vector<std::string> lines{"/W ["};
    std::string line;
    std::int64_t previous = -2;
    for (const FontProgram::GlyphWidth& shown : font.widths) {
        if (static_cast<std::int64_t>(shown.glyph) != previous + 1) {
            if (!line.empty()) lines.push_back(line + "]");
            line = std::to_string(shown.glyph) + " [";
        } else {
            line += " ";
        }
        line += std::to_string(shown.width);
        previous = shown.glyph;
    }
    if (!line.empty()) lines.push_back(line + "]");
    if (!font.cff && !font.extraCodes.empty()) {
        // The extra codes are CIDs of their own there, in one run after the glyphs.
        line = std::to_string(font.glyphCount) + " [";
        for (std::size_t k = 0; k < font.extraCodes.size(); ++k)
            line += std::to_string(font.extraCodes[k].width) + (k + 1 < font.extraCodes.size() ? " " : "]");
        lines.push_back(line);
    }
    lines.push_back("]");
    return lines;
}

// The CIDToGIDMap of a TrueType face with extra codes: each glyph shown is
// its own CID, each extra code a CID of its own for its glyph, every other
// CID glyph 0. Readers that take a glyph's text by its CID (MuPDF) tell the
// extra codes apart only so.
std::string cidToGidMap(const FontProgram& font) {
    std::string map(2 * (font.glyphCount + font.extraCodes.size()), '\0');
    auto put = [&map](std::uint32_t cid, std::uint32_t glyph) {
        map[2 * cid] = static_cast<char>(glyph >> 8);
        map[2 * cid + 1] = static_cast<char>(glyph & 0xFF);
    };
    for (const FontProgram::GlyphWidth& shown : font.widths) put(shown.glyph, shown.glyph);
    for (std::size_t k = 0; k < font.extraCodes.size(); ++k)
        put(font.glyphCount + static_cast<std::uint32_t>(k), font.extraCodes[k].glyph);
    return map;
}

// The numbers of one font's objects; 0 for one it does without.
struct FontNumbers {
    std::int32_t type0 = 0, cidFont = 0, descriptor = 0, program = 0, toUnicode = 0;
    // A face with extra codes: in a TrueType face they are CIDs of their own,
    // with Identity-H still; a CFF face has no CIDToGIDMap, so an Encoding
    // takes them to their glyphs' CIDs.
    std::int32_t encoding = 0, gidMap = 0;
};

FontNumbers numberObjects(PdfWriter& writer, const FontProgram& font) {
    FontNumbers numbers;
    numbers.type0 = writer.newObject();
    numbers.cidFont = writer.newObject();
    numbers.descriptor = writer.newObject();
    numbers.program = writer.newObject();
    numbers.toUnicode = writer.newObject();
    const bool extraCodes = !font.extraCodes.empty();
    if (extraCodes && font.cff) numbers.encoding = writer.newObject();
    if (extraCodes && !font.cff) numbers.gidMap = writer.newObject();
    return numbers;
}

void writeType0(PdfWriter& writer, const FontProgram& font, const FontNumbers& numbers) {
    writer.openObject(numbers.type0);
    writer.writeLine("<<");
    writer.writeLine("/Type /Font");
    writer.writeLine("/Subtype /Type0");
    writer.writeLine("/BaseFont /" + font.baseName);
    writer.writeLine(numbers.encoding != 0 ? "/Encoding " + reference(numbers.encoding)
                                           : std::string("/Encoding /Identity-H"));
    writer.writeLine("/DescendantFonts [ " + reference(numbers.cidFont) + " ]");
    writer.writeLine("/ToUnicode " + reference(numbers.toUnicode));
    writer.writeLine(">>");
    writer.closeObject();
}

void writeCidFont(PdfWriter& writer, const FontProgram& font, const FontNumbers& numbers) {
    writer.openObject(numbers.cidFont);
    writer.writeLine("<<");
    writer.writeLine("/Type /Font");
    writer.writeLine(font.cff ? "/Subtype /CIDFontType0" : "/Subtype /CIDFontType2");
    writer.writeLine("/BaseFont /" + font.baseName);
    writer.writeLine(kIdentitySystem);
    writer.writeLine("/FontDescriptor " + reference(numbers.descriptor));
    for (const std::string& line : widthLines(font)) writer.writeLine(line);
    if (!font.cff)
        writer.writeLine(numbers.gidMap != 0 ? "/CIDToGIDMap " + reference(numbers.gidMap)
                                             : std::string("/CIDToGIDMap /Identity"));
    writer.writeLine(">>");
    writer.closeObject();
}

void writeDescriptor(PdfWriter& writer, const FontProgram& font, const FontNumbers& numbers) {
    const auto& box = font.boundingBox;
    writer.openObject(numbers.descriptor);
    writer.writeLine("<<");
    writer.writeLine("/Type /FontDescriptor");
    writer.writeLine("/FontName /" + font.baseName);
    writer.writeLine(font.monospace ? "/Flags 5" : "/Flags 4");
    writer.writeLine(
        (PdfLine() << "/FontBBox [ " << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << " ]").view());
    writer.writeLine("/ItalicAngle 0");
    writer.writeLine((PdfLine() << "/Ascent " << font.ascent).view());
    writer.writeLine((PdfLine() << "/Descent " << font.descent).view());
    writer.writeLine((PdfLine() << "/CapHeight " << font.capHeight).view());
    writer.writeLine("/StemV 80");
    writer.writeLine((font.cff ? "/FontFile3 " : "/FontFile2 ") + reference(numbers.program));
    writer.writeLine(">>");
    writer.closeObject();
}

void writeStreams(PdfWriter& writer, const FontProgram& font, const FontNumbers& numbers,
                  const StreamCompressor& compress) {
    writer.writeStream(numbers.program,
                      font.cff ? "/Subtype /CIDFontType0C /Filter /FlateDecode" : "/Filter /FlateDecode", font.program);
    writer.writeStream(numbers.toUnicode, "/Filter /FlateDecode", compress(toUnicode(font), false));
    if (numbers.gidMap != 0)
        // Mostly zeros: compressed hardest at any size, it takes a few hundred bytes.
        writer.writeStream(numbers.gidMap, "/Filter /FlateDecode", compress(cidToGidMap(font), true));
    if (numbers.encoding != 0) {
        const std::string name = "Quorvel-" + font.baseName + "-H";
        writer.writeStream(numbers.encoding,
                          "/Type /CMap /CMapName /" + name + " " + kIdentitySystem + " /WMode 0 /Filter /FlateDecode",
                          compress(encodingCMap(font, name), false));
    }
}

}  // namespace

void writeFontObjects(PdfWriter& writer, const DocumentObjects& objects, const std::vector<FontProgram>& fonts,
                      const StreamCompressor& compress) {
    if (fonts.empty()) return;
    std::string named;
    for (const FontProgram& font : fonts) {
        const FontNumbers numbers = numberObjects(writer, font);
        named += " /" + font.resource + " " + reference(numbers.type0);
        writeType0(writer, font, numbers);
        writeCidFont(writer, font, numbers);
        writeDescriptor(writer, font, numbers);
        writeStreams(writer, font, numbers, compress);
        if (font.cff) writer.requireVersion(3);
    }
    // The pages name the prologue's resources; the table now points them here.
    writeResources(writer, objects, named);
}

}  // namespace quorvel
