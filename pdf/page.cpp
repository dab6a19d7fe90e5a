// Page objects, content stream framing and the page-number footer.
#include "pdf/page.h"

#include "engine/guard.h"
#include "pdf/line_writer.h"
#include "pdf/numbers.h"
#include "pdf/objects.h"

namespace quorvel {

namespace {

std::string fontline(const ConversionState& st) { return "/F1 " + formatfixed(st.pointsize) + " Tf"; }

}  // namespace

std::string startpage(ConversionState& st, const Platform& pf) {
    std::string streamstart;
    guarded(st, pf, [&] {
        st.objcount += 1;
        const std::int32_t page = st.objcount;
        st.objoffsets.set(page, st.filepos);
        st.pagecount += 1;
        st.pageobjs.set(st.pagecount, page);
        std::string opening;
        appendint(opening, page);
        writeline(st, pf, opening + " 0 obj");
        writeline(st, pf, "<<");
        writeline(st, pf, "/Type /Page");
        writeline(st, pf, "/Parent " + reference(st.pagesobj));
        writeline(st, pf, "/Resources " + reference(st.resourcesobj));

        st.objcount += 1;
        const std::int32_t contents = st.objcount;
        writeline(st, pf, "/Contents " + reference(contents));
        std::string rotate = "/Rotate ";
        appendint(rotate, st.pagerotation);
        writeline(st, pf, rotate);
        writeline(st, pf, ">>");
        writeline(st, pf, "endobj");

        openobject(st, pf, contents);
        writeline(st, pf, "<<");
        // The length is not known yet: it becomes an object of its own, the next number.
        writeline(st, pf, "/Length " + reference(std::int64_t{contents} + 1));
        writeline(st, pf, ">>");
        writeline(st, pf, "stream");

        const std::int64_t start = st.filepos;
        writeline(st, pf, "BT");
        writeline(st, pf, fontline(st));
        std::string origin = "1 0 0 1 50 ";
        appendint(origin, std::int64_t{st.pageheight} - 40);
        writeline(st, pf, origin + " Tm");
        writeline(st, pf, formatfixed(st.leading) + " TL");
        appendint(streamstart, start);
    });
    return streamstart;
}

void writefooter(ConversionState& st, const Platform& pf) {
    std::string position = "1 0 0 1 " + formatdouble(st.footerx) + " ";
    appendint(position, st.footery);
    writeline(st, pf, position + " Tm");
    std::string number = "(";
    appendint(number, st.pagecount);
    writeline(st, pf, number + ") Tj");
    writeline(st, pf, fontline(st));
}

void endpage(ConversionState& st, const Platform& pf, const std::int64_t& streamstart) {
    guarded(st, pf, [&] {
        writeline(st, pf, "ET");
        const std::int64_t streamend = st.filepos;
        writeline(st, pf, "endstream");
        writeline(st, pf, "endobj");
        st.objcount += 1;
        openobject(st, pf, st.objcount);
        std::string length;
        appendint(length, streamend - streamstart);
        writeline(st, pf, length);
        writeline(st, pf, "endobj");
        st.linecount = 0;
    });
}

}  // namespace quorvel
