// Output line writer: one CR per line, chunks of a little over 32000 characters.
#include "pdf/line_writer.h"

namespace quorvel {

void flushoutput(ConversionState& st, const Platform& pf) {
    try {
        pf.files.append(st.outfile, st.outbuffer.view());
        st.status.flushedany = true;
    } catch (const FileError& e) {
        // Skipped without a word here; the run reports it once at its end.
        if (!st.status.writefailed) st.status.writereason = e.reason();
        st.status.writefailed = true;
        if (e.touched()) st.status.flushedany = true;
    } catch (const std::exception& e) {
        if (!st.status.writefailed) st.status.writereason = e.what();
        st.status.writefailed = true;
    }
    st.outbuffer.clear();
}

}  // namespace quorvel
