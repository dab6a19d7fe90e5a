// A look at a loadable module before the system maps it.
#pragma once

#include <string>

namespace quorvel {

// Empty when the file at `path` is a regular file, an ELF object of this
// machine's class that holds every byte its headers describe; otherwise why
// it is not (a FIFO or a device is never opened to wait on). A truncated
// module would otherwise be mapped past its end and end the program with
// SIGBUS inside dlopen.
std::string moduleDamage(const std::string& path);

}  // namespace quorvel
