// The conversion run: file checks, set-up, prologue, text, epilogue.
#include "engine/conversion.h"

#include "engine/guard.h"
#include "layout/page_metrics.h"
#include "layout/text_flow.h"
#include "pdf/epilogue.h"
#include "pdf/prologue.h"

namespace quorvel {

bool FileExists(FileAccess& files, const std::string& filename) {
    try {
        auto length = files.fileLength(filename);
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
    st.world.reset();
    st.missingCharacters = 0;
    st.firstMissing = 0;
    st.pdfMinor = 2;
    if (!FileExists(pf.files, filename)) {
        report(st, pf, "File '" + filename + "' does not exist.");
        return false;
    }
    // The document goes to a new file that takes the output's place only once
    // it is complete: a run that fails, however, leaves the output as it was.
    std::unique_ptr<OutputFile> output;
    try {
        // Nothing is written or read before the output is known not to be the input.
        if (pf.files.sameFile(filename, outputfile)) {
            report(st, pf, "Output file '" + outputfile + "' is the input file.");
            return false;
        }
        output = pf.files.createOutput(outputfile);
        setuppage(st, FontName, FontSize, Rotation, pwidth, pheight);
        st.docauthor = TextAuthor;
        st.doccreator = TextCreator;
        st.dockeywords = TextKeywords;
        st.docsubject = TextSubject;
        st.doctitle = TextTitle;
        st.infile = filename;
        st.outfile = outputfile;
        st.output = output.get();
        startpdf(st, pf);
        writeprologue(st, pf);
        writetext(st, pf);
        endpdf(st, pf);
    } catch (const TableOverflow&) {
        report(st, pf, kPageLimitMessage);
    } catch (const std::exception& e) {
        report(st, pf, e.what());
    }
    st.output = nullptr;
    if (st.status.writeFailed)
        report(st, pf, "File '" + outputfile + "' could not be written.\r" + st.status.writeReason);
    if (st.status.reported > 0) return false;
    try {
        output->commit();
    } catch (const std::exception& e) {
        report(st, pf, e.what());
        return false;
    }
    return true;
}

}  // namespace quorvel
