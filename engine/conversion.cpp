// The conversion run: file checks, set-up, prologue, text, epilogue.
#include "engine/conversion.h"

#include "engine/guard.h"
#include "layout/page_metrics.h"
#include "layout/text_flow.h"
#include "pdf/chunk_writer.h"
#include "pdf/epilogue.h"
#include "pdf/prologue.h"

namespace quorvel {

namespace {

// Removes an output that cannot become a valid document. Best effort: the
// failure that led here has been reported already.
void discardoutput(FileAccess& files, const std::string& outputfile) {
    try {
        if (files.filelength(outputfile)) files.deletefile(outputfile);
    } catch (const std::exception&) {
    }
}

}  // namespace

bool FileExists(FileAccess& files, const std::string& filename) {
    try {
        auto length = files.filelength(filename);
        return length && *length > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool ConvertToPDF(ConversionState& st, const Platform& pf, const std::string& filename,
                  const std::string& outputfile, const std::string& TextAuthor, const std::string& TextCreator,
                  const std::string& TextKeywords, const std::string& TextSubject, const std::string& TextTitle,
                  const std::string& FontName, std::int16_t FontSize, std::int16_t Rotation, float pwidth,
                  float pheight) {
    st.status = RunStatus{};
    st.fallback.reset();
    st.missingcharacters = 0;
    st.firstmissing = 0;
    st.pdfminor = 2;
    if (!FileExists(pf.files, filename)) {
        report(st, pf, "File '" + filename + "' does not exist.");
        return false;
    }
    try {
        // The old output is deleted before the input is read: it must not be the input.
        if (pf.files.samefile(filename, outputfile)) {
            report(st, pf, "Output file '" + outputfile + "' is the input file.");
            return false;
        }
        if (FileExists(pf.files, outputfile)) pf.files.deletefile(outputfile);
        setuppage(st, FontName, FontSize, Rotation, pwidth, pheight);
        st.docauthor = TextAuthor;
        st.doccreator = TextCreator;
        st.dockeywords = TextKeywords;
        st.docsubject = TextSubject;
        st.doctitle = TextTitle;
        st.infile = filename;
        st.outfile = outputfile;
        // Leaving this block, however it is left, waits for the last chunk:
        // the checks below see the whole run, and nothing is written after them.
        ChunkWriter writer(st, pf);
        startpdf(st, pf);
        writeprologue(st, pf);
        writetext(st, pf);
        endpdf(st, pf);
    } catch (const TableOverflow&) {
        report(st, pf, kPageLimitMessage);
    } catch (const std::exception& e) {
        report(st, pf, e.what());
    }
    if (st.status.writefailed)
        report(st, pf, "File '" + outputfile + "' could not be written.\r" + st.status.writereason);
    if (st.status.reported == 0) return true;
    // Any failure once writing began (input unreadable part-way, a text-flow
    // failure, a write failure, too many pages) leaves a document that is cut
    // short or has missing pages: none is better than a broken one.
    if (st.status.flushedany) discardoutput(pf.files, outputfile);
    return false;
}

}  // namespace quorvel
