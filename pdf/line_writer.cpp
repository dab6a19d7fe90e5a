// Output line writer: one CR per line, chunks of a little over 32000 characters.
#include "pdf/line_writer.h"

#include <cstring>

namespace quorvel {

void writeline(ConversionState& st, const Platform& pf, std::string_view line, bool flush) {
    const std::size_t total = line.size() + 1;
    st.filepos += static_cast<std::int64_t>(total);
    char* at = st.outbuffer.room(total);
    if (!line.empty()) std::memcpy(at, line.data(), line.size());
    at[line.size()] = '\r';
    st.outbuffer.grow(total);
    if (st.outbuffer.size() > kFlushThreshold || flush) flushoutput(st, pf);
}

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
