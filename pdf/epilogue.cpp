// Closing objects, the cross-reference table and the trailer.
#include "pdf/epilogue.h"

#include "engine/guard.h"
#include "pdf/line_writer.h"
#include "pdf/numbers.h"
#include "pdf/objects.h"

namespace quorvel {

void endpdf(ConversionState& st, const Platform& pf) {
    guarded(st, pf, [&] {
        openobject(st, pf, st.catalogobj);
        writeline(st, pf, "<<");
        writeline(st, pf, "/Type /Catalog");
        writeline(st, pf, "/Pages " + reference(st.pagesobj));
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");

        openobject(st, pf, st.pagesobj);
        writeline(st, pf, "<<");
        writeline(st, pf, "/Type /Pages");
        std::string count = "/Count ";
        appendint(count, st.pagecount);
        writeline(st, pf, count);
        std::string mediabox = "/MediaBox [ 0 0 ";
        appendint(mediabox, st.pagewidth);
        mediabox += ' ';
        appendint(mediabox, st.pageheight);
        writeline(st, pf, mediabox + " ]");
        std::string kids = "/Kids [ ";
        for (std::int32_t k = 1; k <= st.pagecount; ++k) kids += reference(st.pageobjs.get(k)) + " ";
        writeline(st, pf, kids + "]");
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");

        // Readers find the table through the keyword line, so startxref names it.
        const std::int64_t xref = st.filepos;
        writeline(st, pf, "xref");
        std::string subsection = "0 ";
        appendint(subsection, std::int64_t{st.objcount} + 1);
        writeline(st, pf, subsection);
        writeline(st, pf, "0000000000 65535 f ");
        for (std::int32_t n = 1; n <= st.objcount; ++n)
            writeline(st, pf, (PdfLine().offset(st.objoffsets.get(n)) << " 00000 n ").view());

        writeline(st, pf, "trailer");
        writeline(st, pf, "<<");
        std::string size = "/Size ";
        appendint(size, std::int64_t{st.objcount} + 1);
        writeline(st, pf, size);
        writeline(st, pf, "/Root " + reference(st.catalogobj));
        writeline(st, pf, "/Info " + reference(st.infoobj));
        writeline(st, pf, ">>");
        writeline(st, pf, "startxref");
        std::string position;
        appendint(position, xref);
        writeline(st, pf, position);
        writeline(st, pf, "%%EOF", true);
    });
}

}  // namespace quorvel
