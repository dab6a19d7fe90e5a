// PDF/A-2u's objects: the embedded standard font, the metadata, the output intent.
#include "pdf/archival.h"

#include <cstdio>

#include "input/encoding.h"
#include "input/unicode.h"
#include "pdf/numbers.h"
#include "pdf/pdf_string.h"

namespace quorvel {

namespace {

// The standard fonts' descriptor metrics (their AFM files'), which the
// metric-compatible faces share.
struct Metrics {
    // The values are sums of those bits: Courier's 33 is FixedPitch and Nonsymbolic, 32 is
    // Nonsymbolic alone, and 34 is Serif and Nonsymbolic.
    int flags;  // FixedPitch 1, Serif 2, Nonsymbolic 32
    // A ready PDF array of four numbers, written as it stands.
    const char* box;
    int ascent, descent, capHeight, stemV;
};

// Courier and the two sans names get their own metrics; every other name, the empty one included,
// gets the serif set.
Metrics metricsOf(std::string_view standardName) {
    if (standardName == "Courier") return {33, "[ -23 -250 715 805 ]", 629, -157, 562, 51};
    if (standardName == "Arial" || standardName == "Helvetica") return {32, "[ -166 -225 1000 931 ]", 718, -207, 718, 88};
    return {34, "[ -168 -218 1000 898 ]", 683, -217, 662, 84};
}

// 64-bit FNV-1a: each byte is XORed in before the multiply, and unsigned overflow wraps modulo
// 2^64. `hash` lets a caller start from another value.
std::uint64_t fnv(std::string_view text, std::uint64_t hash = 14695981039346656037u) {
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211u;
    }
    return hash;
}

// Six capitals that name a subset, from its program.
std::string subsetTag(std::string_view program) {
    // Takes six base-26 digits of the hash, lowest first, as letters A to Z. The same program
    // always gets the same tag, and the "+" after it in writeEmbeddedFont marks a subset font
    // name.
    std::uint64_t hash = fnv(program);
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag.push_back(static_cast<char>('A' + hash % 26));
        hash /= 26;
    }
    return tag;
}

// Gives at least four upper-case hex digits, zero-padded; every Windows-1252 character fits in
// four.
std::string hex4(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(c));
    return text;
}

// Windows-1252's characters from 32 on, each byte to its character.
std::string toUnicodeMap() {
    std::string entries;
    int count = 0;
    // A one-byte codespace from <00> to <FF>, so each byte the font shows is one code.
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    // A CMap's bfchar block holds at most 100 entries, so entries go out in full blocks of 100 and
    // a last, shorter one. An empty pending block writes nothing.
    const auto flush = [&] {
        if (count == 0) return;
        map += std::to_string(count) + " beginbfchar\n" + entries + "endbfchar\n";
        entries.clear();
        count = 0;
    };
    // Starts at 0x20, the same FirstChar the font dictionary declares.
    for (unsigned byte = 0x20; byte <= 0xFF; ++byte) {
        const char32_t c = unicodeFromAnsi(static_cast<unsigned char>(byte));
        if (c == 0 || (c >= 0x80 && c < 0xA0)) continue;  // no character there
        char code[16];
        std::snprintf(code, sizeof code, "<%02X>", byte);
        entries += std::string(code) + " <" + hex4(c) + ">\n";
        if (++count == 100) flush();
    }
    flush();
    return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// XML's five escapes.
std::string xml(std::string_view text) {
    // All five are escaped, so the result works both as element text and inside quoted attribute
    // values.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// A text as UTF-8: itself when it is UTF-8, else its bytes as Windows-1252,
// as the information dictionary takes it.
std::string utf8(std::string_view text) {
    // Input that is already valid UTF-8 is returned unchanged; anything else is read byte by byte
    // as Windows-1252.
    Utf8Validator check;
    check.feed(text.data(), text.size());
    if (check.valid()) return std::string(text);
    std::string out;
    for (const char c : text) {
        const char32_t u = unicodeFromAnsi(static_cast<unsigned char>(c));
        // Every Windows-1252 character lies below U+10000, so three bytes is the most one takes.
        // Byte 0xE9 maps to U+00E9 and becomes C3 A9.
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

}  // namespace

// The three object numbers are taken first so the descriptor can name the program and the CMap
// before they are written. The font dictionary's own entries are returned as lines for the caller
// to write.
std::string writeEmbeddedFont(PdfWriter& writer, const EmbeddedFont& font) {
    // The name depends only on the program's bytes and the PostScript name, so the same subset
    // gets the same name in every file.
    const std::string name = subsetTag(font.program) + "+" + font.postScriptName;
    const std::int32_t descriptor = writer.newObject();
    const std::int32_t program = writer.newObject();
    const std::int32_t toUnicode = writer.newObject();
    const Metrics m = metricsOf(font.standardName);
    writer.openObject(descriptor);
    writer.writeLine("<<");
    writer.writeLine("/Type /FontDescriptor");
    writer.writeLine("/FontName /" + name);
    writer.writeLine((PdfLine() << "/Flags " << std::int64_t{m.flags}).view());
    writer.writeLine(std::string("/FontBBox ") + m.box);
    writer.writeLine("/ItalicAngle 0");
    writer.writeLine((PdfLine() << "/Ascent " << std::int64_t{m.ascent} << " /Descent " << std::int64_t{m.descent})
                         .view());
    writer.writeLine((PdfLine() << "/CapHeight " << std::int64_t{m.capHeight} << " /StemV " << std::int64_t{m.stemV})
                         .view());
    writer.writeLine("/FontFile3 " + reference(program));
    writer.writeLine(">>");
    writer.closeObject();
    // Type1C declares the embedded program to be in the Compact Font Format.
    writer.writeStream(program, "/Subtype /Type1C /Filter /FlateDecode", font.program);
    writer.writeStream(toUnicode, {}, toUnicodeMap());

    // One width per byte from 32 to 255, 224 numbers in all, matching FirstChar and LastChar.
    // font.widths must point at a table of 256.
    std::string widths = "/Widths [";
    for (unsigned byte = 32; byte <= 255; ++byte) widths += " " + std::to_string((*font.widths)[byte]);
    return "/BaseFont /" + name + "\r/FirstChar 32\r/LastChar 255\r" + widths + " ]\r/FontDescriptor " +
           reference(descriptor) + "\r/ToUnicode " + reference(toUnicode);
}

std::string writeArchivalObjects(PdfWriter& writer, const DocumentInfo& info, const LocalTime& created,
                                 std::string_view language, std::string_view iccProfile) {
    // The creation time is written as local time with no zone offset.
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", created.year, created.month, created.day,
                  created.hour, created.minute, created.second);
    // The language goes into dc:language, with "x-default" when none is given. Each information
    // value below passes through utf8 before xml, so Windows-1252 bytes become characters before
    // they are escaped.
    const std::string lang = xml(language.empty() ? "x-default" : language);
    // The information dictionary's values, each in its XMP property.
    std::string xmp =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\"\n"
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
        " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"\n"
        " xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n"
        "<dc:format>application/pdf</dc:format>\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml(utf8(info.title)) + "</rdf:li></rdf:Alt></dc:title>\n"
        "<dc:creator><rdf:Seq><rdf:li>" + xml(utf8(info.author)) + "</rdf:li></rdf:Seq></dc:creator>\n"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml(utf8(info.subject)) +
        "</rdf:li></rdf:Alt></dc:description>\n"
        "<dc:language><rdf:Bag><rdf:li>" + lang + "</rdf:li></rdf:Bag></dc:language>\n"
        "<pdf:Keywords>" + xml(utf8(info.keywords)) + "</pdf:Keywords>\n"
        "<pdf:Producer>Quorvel PDF Converter</pdf:Producer>\n"
        "<xmp:CreatorTool>" + xml(utf8(info.creator)) + "</xmp:CreatorTool>\n"
        "<xmp:CreateDate>" + std::string(date) + "</xmp:CreateDate>\n"
        "<pdfaid:part>2</pdfaid:part>\n"
        "<pdfaid:conformance>U</pdfaid:conformance>\n"
        "<pdfuaid:part>1</pdfuaid:part>\n"
        "</rdf:Description>\n"
        // PDF/A-2 knows the PDF/UA schema only as an extension described here.
        "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\"\n"
        " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"\n"
        " xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
        "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
        "<pdfaSchema:schema>PDF/UA Universal Accessibility Schema</pdfaSchema:schema>\n"
        "<pdfaSchema:namespaceURI>http://www.aiim.org/pdfua/ns/id/</pdfaSchema:namespaceURI>\n"
        "<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>\n"
        "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">\n"
        "<pdfaProperty:name>part</pdfaProperty:name>\n"
        "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>\n"
        "<pdfaProperty:category>internal</pdfaProperty:category>\n"
        "<pdfaProperty:description>The part of ISO 14289 the document meets</pdfaProperty:description>\n"
        "</rdf:li></rdf:Seq></pdfaSchema:property>\n"
        "</rdf:li></rdf:Bag></pdfaExtension:schemas>\n"
        "</rdf:Description>\n"
        "</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>";
    // The metadata stream, the ICC profile and the output intent each get their own object, in
    // that order.
    const std::int32_t metadata = writer.newObject();
    writer.writeStream(metadata, "/Type /Metadata /Subtype /XML", xmp);
    const std::int32_t profile = writer.newObject();
    // /N 3 declares three colour components in the profile.
    writer.writeStream(profile, "/N 3", iccProfile);
    const std::int32_t intent = writer.newObject();
    // GTS_PDFA1 is the output-intent subtype PDF/A uses. It points at the profile just written.
    writer.writeObject(intent, "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) "
                               "/Info (sRGB IEC61966-2.1) /DestOutputProfile " + reference(profile) + " >>");
    // Returned as catalog lines, separated by carriage returns.
    return "/Metadata " + reference(metadata) + "\r/OutputIntents [ " + reference(intent) + " ]";
}

// Fields are joined with NUL bytes, so different splits of the same characters, such as "ab"+"c"
// and "a"+"bc", give different seeds.
std::string fileIdentifier(const DocumentInfo& info, const LocalTime& created, std::int64_t size,
                           std::int32_t pages) {
    std::string seed = info.title + '\0' + info.author + '\0' + info.subject + '\0' + info.keywords + '\0' +
                       info.creator + '\0' + std::to_string(size) + '\0' + std::to_string(pages) + '\0';
    char date[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d%02d%02d%02d", created.year, created.month, created.day,
                  created.hour, created.minute, created.second);
    // The creation time is included to the second, so the same content converted at another second
    // gets another identifier.
    seed += date;
    char hex[40];
    // Two 64-bit hashes of the seed, from different start values, each give 16 hex digits, making
    // 16 bytes. Both array entries are equal, as they are for a newly written file.
    std::snprintf(hex, sizeof hex, "%016llX%016llX", static_cast<unsigned long long>(fnv(seed)),
                  static_cast<unsigned long long>(fnv(seed, 0x84222325CBF29CE4u)));
    return "[ <" + std::string(hex) + "> <" + std::string(hex) + "> ]";
}

}  // namespace quorvel
