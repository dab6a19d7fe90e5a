// Output line writer: one CR per line, chunks of a little over 32000 characters.
#include "pdf/line_writer.h"

namespace quorvel {

void writeline(ConversionState& st, const Platform& pf, std::string_view line, bool flush) {
    st.filepos += static_cast<std::int64_t>(line.size()) + 1;
    st.outbuffer.append(line);
    st.outbuffer.push_back('\r');
    if (st.outbuffer.size() > kFlushThreshold || flush) {
        try {
            pf.files.append(st.outfile, st.outbuffer);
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
}

}  // namespace quorvel
