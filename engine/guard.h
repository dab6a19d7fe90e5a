// The failure handling a procedure with a handler of its own applies.
#pragma once

#include <exception>
#include <string>

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

// Shows `prompt` with an OK button and counts it as a failure of this run.
void report(ConversionState& st, const Platform& pf, const std::string& prompt);

// Runs `body`; a failure is shown in a message box and the rest of `body` is
// abandoned. A table overflow passes on: it stops the whole conversion.
template <typename Body>
void guarded(ConversionState& st, const Platform& pf, Body&& body) {
    try {
        body();
    } catch (const TableOverflow&) {
        throw;
    } catch (const std::exception& e) {
        report(st, pf, e.what());
    }
}

}  // namespace quorvel
