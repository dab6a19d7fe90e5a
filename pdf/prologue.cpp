// Document prologue writers.
#include "pdf/prologue.h"

#include <cstdio>
#include <iterator>

#include "pdf/numbers.h"
#include "pdf/pdf_string.h"
#include "input/encoding.h"
#include "input/unicode.h"

namespace quorvel {

std::string pdfDate(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

namespace {

// PDFDocEncoding's bytes 0x80 to 0xA0, where it parts from Latin-1; 0 for the unused 0x9F.
constexpr char32_t kDocHigh[] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

// The PDFDocEncoding byte of a character of a text that is not all ASCII, or
// 0 where it has none. Controls and the accents of 0x18 to 0x1F are left to
// UTF-16, which every reader decodes alike.
unsigned char docByte(char32_t c) {
    // Printable ASCII is the same byte in PDFDocEncoding.
    if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
    // Latin-1 from 0xA1 on matches PDFDocEncoding byte for byte, except the soft hyphen 0xAD.
    if (c >= 0xA1 && c <= 0xFF && c != 0xAD) return static_cast<unsigned char>(c);
    // Table index i stands for byte 0x80 + i: U+2022 at index 0 gives 0x80, and U+20AC at index 32
    // gives 0xA0.
    for (unsigned i = 0; i < std::size(kDocHigh); ++i)
        if (kDocHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// The characters of a text: UTF-8 when it is valid UTF-8, otherwise its bytes as Windows-1252.
std::u32string characters(std::string_view text) {
    Utf8Validator check;
    check.feed(text.data(), text.size());
    std::u32string out;
    if (!check.valid()) {
        // Bytes that are not valid UTF-8 are read one character per byte through Windows-1252.
        for (char c : text) out.push_back(unicodeFromAnsi(static_cast<unsigned char>(c)));
        return out;
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The text is valid UTF-8, so a lead byte below 0xE0 that is not ASCII starts two bytes,
        // and so on.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits. For "é" (C3 A9), length 2 gives the mask
        // 0x1F and C3 & 0x1F = 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
        char32_t c = length == 1 ? char32_t{lead} : char32_t{lead} & (char32_t{0x7F} >> length);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (char32_t{static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])} & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace

std::string infoString(std::string_view text) {
    std::string bytes;
    if (isAscii(text.data(), text.size())) {
        bytes = text;
    } else {
        const std::u32string all = characters(text);
        for (char32_t c : all) {
            const unsigned char byte = docByte(c);
            // A single character with no PDFDocEncoding byte sends the whole text to UTF-16,
            // dropping the bytes gathered so far.
            if (byte == 0) {
                // UTF-16BE after its byte-order mark, in hex: no byte needs escaping.
                return "<FEFF" + utf16Hex(all) + ">";
            }
            bytes.push_back(static_cast<char>(byte));
        }
    }
    // ASCII and PDFDocEncoding bytes both end up as an escaped literal.
    return literalString(bytes);
}

DocumentObjects writePrologue(PdfWriter& writer, const PageLayout& page, const DocumentInfo& info,
                              const LocalTime& created, std::span<const std::string> faceNames,
                              const EmbeddedFont* embedded) {
    writer.writeHeader();
    DocumentObjects objects;
    // Numbers are taken before anything is written, so the Info, Font, Encoding and Resources
    // objects can name each other (and the Catalog and page tree) whatever order they are written
    // in.
    objects.info = writer.newObject();
    objects.catalog = writer.newObject();
    objects.pages = writer.newObject();
    objects.font = writer.newObject();
    const std::int32_t encoding = writer.newObject();
    objects.resources = writer.newObject();
    // A face gets a number only when its name is given, and at most three; the rest stay 0, which
    // later steps read as "no such face".
    for (std::size_t i = 0; i < faceNames.size() && i < objects.faces.size(); ++i)
        objects.faces[i] = writer.newObject();

    writer.openObject(objects.info);
    writer.writeLine("<<");
    // Each Info text goes through infoString, so non-ASCII author or title text comes out as
    // PDFDocEncoding or UTF-16BE rather than raw UTF-8.
    writer.writeLine("/Author " + infoString(info.author));
    writer.writeLine("/CreationDate (" + pdfDate(created) + ")");
    writer.writeLine("/Creator " + infoString(info.creator));
    writer.writeLine("/Producer (Quorvel PDF Converter)");
    writer.writeLine("/Title " + infoString(info.title));
    writer.writeLine("/Subject " + infoString(info.subject));
    writer.writeLine("/Keywords " + infoString(info.keywords));
    writer.writeLine(">>");
    writer.closeObject();

    // The embedded font's descriptor, program and ToUnicode objects are written here, before /F1;
    // their entries then replace the bare /BaseFont line.
    const std::string fontEntries = embedded ? writeEmbeddedFont(writer, *embedded) : std::string();
    const auto writeFont = [&](std::int32_t number, std::string_view name, const std::string& baseFont,
                               const std::string& entries) {
        writer.openObject(number);
        writer.writeLine("<<");
        writer.writeLine("/Type /Font");
        writer.writeLine("/Subtype /Type1");
        writer.writeLine("/Name /" + std::string(name));
        writer.writeLine("/Encoding " + reference(encoding));
        if (entries.empty()) writer.writeLine("/BaseFont /" + baseFont);
        else writer.writeLine(entries);
        writer.writeLine(">>");
        writer.closeObject();
    };
    writeFont(objects.font, "F1", page.fontName, fontEntries);

    writer.openObject(encoding);
    writer.writeLine("<<");
    writer.writeLine("/Type /Encoding");
    writer.writeLine("/BaseEncoding /WinAnsiEncoding");
    writer.writeLine(">>");
    writer.closeObject();

    // Resources come before the face fonts, which is why the faces were numbered early.
    writeResources(writer, objects);
    static constexpr std::string_view kFaceNames[] = {"F1B", "F1I", "F1BI"};
    for (std::size_t i = 0; i < objects.faces.size(); ++i)
        if (objects.faces[i] != 0) writeFont(objects.faces[i], kFaceNames[i], faceNames[i], {});
    return objects;
}

}  // namespace quorvel
