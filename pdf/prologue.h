// Document prologue: the header, the Info dictionary and the shared font objects.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdf/page_layout.h"
#include "pdf/writer.h"
#include "platform/clock.h"

namespace quorvel {

// The document information dictionary's texts, UTF-8.
struct DocumentInfo {
    std::string author;
    std::string creator;
    std::string keywords;
    std::string subject;
    std::string title;
};

// The numbers of the objects that every page and the epilogue name.
struct DocumentObjects {
    std::int32_t info = 0;
    std::int32_t catalog = 0;
    std::int32_t pages = 0;
    std::int32_t font = 0;       // the standard font, /F1
    // Its bold, italic and bold italic faces (/F1B, /F1I, /F1BI), written
    // only for a document with styled text; 0: none.
    std::array<std::int32_t, 3> faces{};
    std::int32_t resources = 0;
};

// "D:" and the 14 digits YYYYMMDDHHNNSS of `t`, without a time zone.
std::string pdfDate(const LocalTime& t);

// A text as a PDF string that every reader decodes back to it: a literal of
// PDFDocEncoding bytes ("\", "(" and ")" escaped by a backslash) when each of
// its characters has one, otherwise UTF-16BE with its byte-order mark. ASCII
// stays as it is.
std::string infoString(std::string_view text);

// The standard font as an archival document embeds it.
struct EmbeddedFont {
    std::string program;         // bare CFF, compressed with Flate
    std::string postScriptName;  // of the face it comes from: "NimbusRoman-Regular"
    std::string_view standardName;  // the font laid out with: "Courier", "Times-Roman" or "Arial"
    const std::array<std::uint16_t, 256>* widths = nullptr;  // the widths laid out with
};

// The standard font's entries beyond its type, name and encoding
// (/BaseFont, /Widths, /FontDescriptor, /ToUnicode), as lines; writes the
// descriptor, program and ToUnicode objects.
std::string writeEmbeddedFont(PdfWriter& writer, const EmbeddedFont& font);

// The header, then the Info, Font, Encoding and Resources objects; numbers
// the Catalog and the page tree, which are written last but named first.
// `faceNames`, when given, are the base fonts of the standard font's bold,
// italic and bold italic faces, written after the resources that name them.
// With `embedded`, the standard font is that program, its descriptor and
// ToUnicode map written after them.
DocumentObjects writePrologue(PdfWriter& writer, const PageLayout& page, const DocumentInfo& info,
                              const LocalTime& created, std::span<const std::string> faceNames = {},
                              const EmbeddedFont* embedded = nullptr);

// The document's resources: the standard font as /F1 and `extra` font
// resources after it ("/Name n 0 R" each, with a leading space).
void writeResources(PdfWriter& writer, const DocumentObjects& objects, std::string_view extra = {});

}  // namespace quorvel
