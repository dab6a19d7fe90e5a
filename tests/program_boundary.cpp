// Built only by the test Programs.ReachOnlyThePublicHeaders, with what the two
// programs are given: an internal header of the engine must not be found.
#include "platform/error.h"

int main() { return 0; }
