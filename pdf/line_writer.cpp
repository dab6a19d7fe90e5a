// Output line writer: one CR per line, chunks of a little over 32000 characters.
#include "pdf/line_writer.h"

namespace quorvel {

void flushOutput(ConversionState& st, const Platform&) {
    // Written at once, on this thread: through the descriptor the run keeps
    // open a chunk costs little more than its copy into the system's cache.
    try {
        if (st.output == nullptr) throw std::logic_error("No output file is open");
        st.output->write(st.outbuffer.view());
    } catch (const FileError& e) {
        if (!st.status.writeFailed) st.status.writeReason = e.reason();
        st.status.writeFailed = true;
    } catch (const std::exception& e) {
        if (!st.status.writeFailed) st.status.writeReason = e.what();
        st.status.writeFailed = true;
    }
    st.outbuffer.clear();
}

}  // namespace quorvel
