// Standard input, output and error held open before the program opens anything.
#include "programs/standard_descriptors.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {

ClosedDescriptors holdStandardDescriptors() {
    ClosedDescriptors closed;
#ifndef _WIN32
    bool* const marks[] = {&closed.input, &closed.output, &closed.error};
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
        *marks[descriptor] = true;
        // The lowest free descriptor is the closed one: the lower ones are open by now.
        const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened != descriptor) ::_exit(127);
    }
#endif
    return closed;
}

}  // namespace quorvel
