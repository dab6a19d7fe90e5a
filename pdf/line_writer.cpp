// Output line writer: one CR per line, chunks of a little over 32000 characters.
#include "pdf/line_writer.h"

#include "pdf/chunk_writer.h"

namespace quorvel {

void flushoutput(ConversionState& st, const Platform& pf) {
    if (st.chunkwriter) {
        st.chunkwriter->endchunk();
        return;
    }
    appendchunk(st, pf, st.outbuffer.view());
    st.outbuffer.clear();
}

}  // namespace quorvel
