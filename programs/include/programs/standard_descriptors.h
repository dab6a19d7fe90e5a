// Standard input, output and error held open before the program opens anything.
#pragma once

namespace quorvel {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program
// started with one closed would otherwise get it back from its next open, and
// a library's message to standard error would land in a document. Call first,
// before anything opens a file. Ends the program (status 127) when one cannot
// be opened, as nothing safe can follow.
// Returns which were closed: a document meant for a closed standard output
// has nowhere to go, and the program says so instead of writing it to /dev/null.
struct ClosedDescriptors {
    bool input = false;
    bool output = false;
    bool error = false;
};
ClosedDescriptors holdStandardDescriptors();

}  // namespace quorvel
