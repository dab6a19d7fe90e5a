// Object opening lines and references.
#include "pdf/objects.h"

#include "pdf/line_writer.h"
#include "pdf/numbers.h"

namespace quorvel {

std::string reference(std::int64_t number) { return std::string((PdfLine() << number << " 0 R").view()); }

void openObject(ConversionState& st, const Platform& pf, std::int32_t number) {
    // Taken before `writeline` advances `filepos`, so the recorded position is the first byte of
    // "n 0 obj".
    st.objoffsets.set(number, st.filepos);
    writeline(st, pf, (PdfLine() << number << " 0 obj").view());
}

}  // namespace quorvel
