// Document prologue writers.
#include "pdf/prologue.h"

#include <cstdio>

#include "pdf/numbers.h"
#include "input/encoding.h"

namespace quorvel {

std::string pdfDate(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string infoString(std::string_view text) {
    std::string out;
    for (char c : toAnsi(text)) {
        if (c == '\\' || c == '(' || c == ')') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

DocumentObjects writePrologue(PdfWriter& writer, const PageLayout& page, const DocumentInfo& info,
                              const LocalTime& created) {
    writer.writeHeader();
    DocumentObjects objects;
    objects.info = writer.newObject();
    objects.catalog = writer.newObject();
    objects.pages = writer.newObject();
    objects.font = writer.newObject();
    const std::int32_t encoding = writer.newObject();
    objects.resources = writer.newObject();

    writer.openObject(objects.info);
    writer.writeLine("<<");
    writer.writeLine("/Author (" + infoString(info.author) + ")");
    writer.writeLine("/CreationDate (" + pdfDate(created) + ")");
    writer.writeLine("/Creator (" + infoString(info.creator) + ")");
    writer.writeLine("/Producer (Quorvel PDF Converter)");
    writer.writeLine("/Title (" + infoString(info.title) + ")");
    writer.writeLine("/Subject (" + infoString(info.subject) + ")");
    writer.writeLine("/Keywords (" + infoString(info.keywords) + ")");
    writer.writeLine(">>");
    writer.writeLine("endobj");

    writer.openObject(objects.font);
    writer.writeLine("<<");
    writer.writeLine("/Type /Font");
    writer.writeLine("/Subtype /Type1");
    writer.writeLine("/Name /F1");
    writer.writeLine("/Encoding " + reference(encoding));
    writer.writeLine("/BaseFont /" + page.fontName);
    writer.writeLine(">>");
    writer.writeLine("endobj");

    writer.openObject(encoding);
    writer.writeLine("<<");
    writer.writeLine("/Type /Encoding");
    writer.writeLine("/BaseEncoding /WinAnsiEncoding");
    writer.writeLine(">>");
    writer.writeLine("endobj");

    writeResources(writer, objects);
    return objects;
}

}  // namespace quorvel
