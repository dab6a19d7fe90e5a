// Reporting a caught failure.
#include "engine/guard.h"

namespace quorvel {

void report(ConversionState& st, const Platform& pf, const std::string& prompt) {
    ++st.status.reported;
    pf.messages.msgbox(prompt, MB_OK);
}

}  // namespace quorvel
