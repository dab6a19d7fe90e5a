// Page objects, content stream framing and the page-number footer.
#include "pdf/page.h"

#include "engine/guard.h"
#include "pdf/line_writer.h"
#include "pdf/numbers.h"
#include "pdf/objects.h"

namespace quorvel {

namespace {

std::string_view fontLine(PdfLine&& line, const ConversionState& st) {
    return ((line << "/F1 ").fixed(st.pointsize) << " Tf").view();
}

}  // namespace

std::string startpage(ConversionState& st, const Platform& pf) {
    std::string streamstart;
    guarded(st, pf, [&] {
        st.objcount += 1;
        const std::int32_t page = st.objcount;
        st.pagecount += 1;
        st.pageobjs.set(st.pagecount, page);
        openObject(st, pf, page);
        writeline(st, pf, "<<");
        writeline(st, pf, "/Type /Page");
        writeline(st, pf, (PdfLine() << "/Parent " << st.pagesobj << " 0 R").view());
        writeline(st, pf, (PdfLine() << "/Resources " << st.resourcesobj << " 0 R").view());

        st.objcount += 1;
        const std::int32_t contents = st.objcount;
        writeline(st, pf, (PdfLine() << "/Contents " << contents << " 0 R").view());
        writeline(st, pf, (PdfLine() << "/Rotate " << st.pagerotation).view());
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");

        openObject(st, pf, contents);
        writeline(st, pf, "<<");
        // The length is not known yet: it becomes an object of its own, the next number.
        writeline(st, pf, (PdfLine() << "/Length " << std::int64_t{contents} + 1 << " 0 R").view());
        writeline(st, pf, ">>");
        writeStreamKeyword(st, pf);

        const std::int64_t start = st.filepos;
        writeline(st, pf, "BT");
        writeline(st, pf, fontLine(PdfLine(), st));
        writeline(st, pf, (PdfLine() << "1 0 0 1 50 " << std::int64_t{st.pageheight} - 40 << " Tm").view());
        writeline(st, pf, (PdfLine().fixed(st.leading) << " TL").view());
        streamstart = std::to_string(start);
    });
    return streamstart;
}

void writeFooter(ConversionState& st, const Platform& pf) {
    writeline(st, pf, ((PdfLine() << "1 0 0 1 ").real(st.footerx) << " " << st.footery << " Tm").view());
    writeline(st, pf, (PdfLine() << "(" << st.pagecount << ") Tj").view());
    writeline(st, pf, fontLine(PdfLine(), st));
}

void endpage(ConversionState& st, const Platform& pf, const std::int64_t& streamstart) {
    guarded(st, pf, [&] {
        writeline(st, pf, "ET");
        const std::int64_t streamEnd = st.filepos;
        writeline(st, pf, "endstream");
        writeline(st, pf, "endobj");
        st.objcount += 1;
        openObject(st, pf, st.objcount);
        writeline(st, pf, (PdfLine() << streamEnd - streamstart).view());
        writeline(st, pf, "endobj");
        st.linecount = 0;
    });
}

}  // namespace quorvel
