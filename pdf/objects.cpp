// Object opening lines and references.
#include "pdf/objects.h"

#include "pdf/line_writer.h"
#include "pdf/numbers.h"

namespace quorvel {

std::string reference(std::int64_t number) {
    std::string text;
    appendint(text, number);
    return text + " 0 R";
}

void openobject(ConversionState& st, const Platform& pf, std::int32_t number) {
    st.objoffsets.set(number, st.filepos);
    std::string line;
    appendint(line, number);
    writeline(st, pf, line + " 0 obj");
}

}  // namespace quorvel
