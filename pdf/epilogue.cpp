// Closing objects, the cross-reference table and the trailer.
#include "pdf/epilogue.h"

#include "engine/guard.h"
#include "pdf/line_writer.h"
#include "pdf/numbers.h"
#include "pdf/objects.h"

namespace quorvel {

// Writes the Catalog and page tree, then the table and trailer, all within guarded; the table
// reads the offsets stored for objects 1 to objcount, so each of those must already be written.
void endpdf(ConversionState& st, const Platform& pf) {
    guarded(st, pf, [&] {
        openObject(st, pf, st.catalogobj);
        writeline(st, pf, "<<");
        writeline(st, pf, "/Type /Catalog");
        writeline(st, pf, "/Pages " + reference(st.pagesobj));
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");

        openObject(st, pf, st.pagesobj);
        writeline(st, pf, "<<");
        writeline(st, pf, "/Type /Pages");
        writeline(st, pf, (PdfLine() << "/Count " << st.pagecount).view());
        writeline(st, pf, (PdfLine() << "/MediaBox [ 0 0 " << st.pagewidth << " " << st.pageheight << " ]").view());
        std::string kids = "/Kids [ ";
        // Pages 1 to pagecount are listed in order; with no pages the array is "/Kids [ ]".
        for (std::int32_t k = 1; k <= st.pagecount; ++k) kids += reference(st.pageobjs.get(k)) + " ";
        writeline(st, pf, kids + "]");
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");

        // Readers find the table through the keyword line, so startxref names it.
        const std::int64_t xref = st.filepos;
        writeline(st, pf, "xref");
        // The one subsection starts at object 0 and holds objcount + 1 entries, summed in 64 bits;
        // twelve objects give "0 13".
        writeline(st, pf, (PdfLine() << "0 " << std::int64_t{st.objcount} + 1).view());
        // Object 0 is the head of the free list, with generation 65535.
        writeline(st, pf, "0000000000 65535 f ");
        for (std::int32_t n = 1; n <= st.objcount; ++n)
            writeline(st, pf, (PdfLine().offset(st.objoffsets.get(n)) << " 00000 n ").view());

        writeline(st, pf, "trailer");
        writeline(st, pf, "<<");
        writeline(st, pf, (PdfLine() << "/Size " << std::int64_t{st.objcount} + 1).view());
        writeline(st, pf, "/Root " + reference(st.catalogobj));
        writeline(st, pf, "/Info " + reference(st.infoobj));
        writeline(st, pf, ">>");
        writeline(st, pf, "startxref");
        writeline(st, pf, (PdfLine() << xref).view());
        // Passing true makes this last line push out all text still pending, so the file ends
        // complete.
        writeline(st, pf, "%%EOF", true);
    });
}

}  // namespace quorvel
