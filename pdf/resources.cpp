// The document's resource dictionary: the fonts its pages use.
#include "pdf/prologue.h"

namespace quorvel {

void writeResources(PdfWriter& writer, const DocumentObjects& objects, std::string_view extra) {
    // Written again after the last page, once the fonts the pages use are.
    writer.endBody();
    writer.openObject(objects.resources);
    writer.writeLine("<<");
    std::string fonts = "  /Font << /F1 " + reference(objects.font);
    static constexpr std::string_view kFaceNames[] = {" /F1B ", " /F1I ", " /F1BI "};
    for (std::size_t i = 0; i < objects.faces.size(); ++i)
        if (objects.faces[i] != 0) (fonts += kFaceNames[i]) += reference(objects.faces[i]);
    fonts += extra;
    writer.writeLine(fonts + " >>");
    writer.writeLine("  /ProcSet [ /PDF /Text ]");
    writer.writeLine(">>");
    writer.closeObject();
}

}  // namespace quorvel
