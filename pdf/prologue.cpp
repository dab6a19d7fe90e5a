// Document prologue writers.
#include "pdf/prologue.h"

#include <cstdio>

#include "engine/guard.h"
#include "pdf/line_writer.h"
#include "pdf/numbers.h"
#include "pdf/objects.h"
#include "platform/encoding.h"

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

void startpdf(ConversionState& st, const Platform& pf) {
    writeline(st, pf, "%PDF-1.2");
    // High bytes mark the file as binary for transfer programs.
    writeline(st, pf, "%\xE2\xE3\xCF\xD3");
}

void writeprologue(ConversionState& st, const Platform& pf) {
    guarded(st, pf, [&] {
        const std::string date = pdfDate(pf.clock.now());

        st.objcount += 1;
        st.infoobj = st.objcount;
        openObject(st, pf, st.objcount);
        writeline(st, pf, "<<");
        writeline(st, pf, "/Author (" + infoString(st.docauthor) + ")");
        writeline(st, pf, "/CreationDate (" + date + ")");
        writeline(st, pf, "/Creator (" + infoString(st.doccreator) + ")");
        writeline(st, pf, "/Producer (Quorvel PDF Converter)");
        writeline(st, pf, "/Title (" + infoString(st.doctitle) + ")");
        writeline(st, pf, "/Subject (" + infoString(st.docsubject) + ")");
        writeline(st, pf, "/Keywords (" + infoString(st.dockeywords) + ")");
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");

        // The Catalog and the page tree are written last, but pages name their parent first.
        st.objcount += 1;
        st.catalogobj = st.objcount;
        st.objcount += 1;
        st.pagesobj = st.objcount;
        st.encodingobj = st.objcount + 2;
        st.resourcesobj = st.objcount + 3;

        st.objcount += 1;
        openObject(st, pf, st.objcount);
        writeline(st, pf, "<<");
        writeline(st, pf, "/Type /Font");
        writeline(st, pf, "/Subtype /Type1");
        writeline(st, pf, "/Name /F1");
        writeline(st, pf, "/Encoding " + reference(st.encodingobj));
        writeline(st, pf, "/BaseFont /" + st.basefont);
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");

        st.objcount += 1;
        openObject(st, pf, st.objcount);
        writeline(st, pf, "<<");
        writeline(st, pf, "/Type /Encoding");
        writeline(st, pf, "/BaseEncoding /WinAnsiEncoding");
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");

        st.objcount += 1;
        openObject(st, pf, st.objcount);
        writeline(st, pf, "<<");
        writeline(st, pf, "  /Font << /F1 " + reference(st.objcount - 2) + " >>");
        writeline(st, pf, "  /ProcSet [ /PDF /Text ]");
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");
    });
}

}  // namespace quorvel
