// A module of another build: its table names a version and an interface that
// the test sets, and it draws nothing.
#include "fonts/world_abi.h"

namespace {

const QuorvelWorldInterface kTable = {OTHER_INTERFACE, OTHER_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QuorvelWorldInterface* quorvel_world_interface() {
    return &kTable;
}
