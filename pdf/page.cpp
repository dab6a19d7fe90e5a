// Page objects, content stream framing, the page-number footer and the document's close.
#include "pdf/page.h"

#include "pdf/numbers.h"

namespace quorvel {

void PageSequence::writeFontLine() { writer_.writeLine(((PdfLine() << "/F1 ").fixed(layout_.fontSize) << " Tf").view()); }

void PageSequence::open() {
    const std::int32_t page = writer_.newObject();
    const std::int32_t contents = writer_.newObject();
    // The length is not known yet: it becomes an object of its own, the next number.
    lengthObject_ = writer_.newObject();
    pageObjects_.push_back(page);
    writer_.openObject(page);
    writer_.writeLine("<<");
    writer_.writeLine("/Type /Page");
    writer_.writeLine((PdfLine() << "/Parent " << objects_.pages << " 0 R").view());
    writer_.writeLine((PdfLine() << "/Resources " << objects_.resources << " 0 R").view());
    writer_.writeLine((PdfLine() << "/Contents " << contents << " 0 R").view());
    writer_.writeLine((PdfLine() << "/Rotate " << layout_.rotation).view());
    writer_.writeLine(">>");
    writer_.writeLine("endobj");

    writer_.openObject(contents);
    writer_.writeLine("<<");
    writer_.writeLine((PdfLine() << "/Length " << lengthObject_ << " 0 R").view());
    if (writer_.compressing()) writer_.writeLine("/Filter /FlateDecode");
    writer_.writeLine(">>");
    writer_.writeStreamKeyword();

    streamStart_ = writer_.position();
    if (writer_.compressing()) writer_.beginCompressed();
    writer_.writeLine("BT");
    writeFontLine();
    writer_.writeLine((PdfLine() << "1 0 0 1 50 " << std::int64_t{layout_.pageHeight} - 40 << " Tm").view());
    writer_.writeLine((PdfLine().fixed(layout_.leading) << " TL").view());
}

void PageSequence::close() {
    writer_.writeLine(((PdfLine() << "1 0 0 1 ").real(layout_.footerX) << " " << layout_.footerY << " Tm").view());
    writer_.writeLine((PdfLine() << "(" << count() << ") Tj").view());
    writeFontLine();
    writer_.writeLine("ET");
    if (writer_.compressing()) writer_.endCompressed();
    const std::int64_t streamEnd = writer_.position();
    // Compressed data ends anywhere: the end of line before the keyword is
    // its own, outside the length.
    if (writer_.compressing()) writer_.writeLine("");
    writer_.writeLine("endstream");
    writer_.writeLine("endobj");
    writer_.openObject(lengthObject_);
    writer_.writeLine((PdfLine() << streamEnd - streamStart_).view());
    writer_.writeLine("endobj");
}

void writeEpilogue(PdfWriter& writer, const PageLayout& layout, const DocumentObjects& objects,
                   const PageSequence& pages) {
    writer.openObject(objects.catalog);
    writer.writeLine("<<");
    writer.writeLine("/Type /Catalog");
    writer.writeLine("/Pages " + reference(objects.pages));
    writer.writeLine(">>");
    writer.writeLine("endobj");

    writer.openObject(objects.pages);
    writer.writeLine("<<");
    writer.writeLine("/Type /Pages");
    writer.writeLine((PdfLine() << "/Count " << pages.count()).view());
    writer.writeLine((PdfLine() << "/MediaBox [ 0 0 " << layout.pageWidth << " " << layout.pageHeight << " ]").view());
    std::string kids = "/Kids [ ";
    for (const std::int32_t page : pages.pageObjects()) kids += reference(page) + " ";
    writer.writeLine(kids + "]");
    writer.writeLine(">>");
    writer.writeLine("endobj");

    writer.writeEnd(objects.catalog, objects.info);
}

}  // namespace quorvel
