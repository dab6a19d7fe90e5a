// A look at a loadable module before the system maps it.
#include "platform/module_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {

#ifdef __linux__
namespace {

// Reads exactly `size` bytes at `offset`; false when the file holds fewer.
bool readAt(int file, void* into, std::size_t size, std::uint64_t offset) {
    auto* to = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::pread(file, to, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

std::string moduleDamage(const std::string& path) {
    // Without waiting: a FIFO put in a module's place would hold the open
    // until something wrote to it.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0) return path + ": " + std::strerror(errno);
    struct Closer {
        int file;
        ~Closer() { ::close(file); }
    } closer{file};
    struct stat info {};
    if (::fstat(file, &info) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return path + " is not a regular file";
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::string damaged = path + " is damaged";

    ElfW(Ehdr) header{};
    if (!readAt(file, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return damaged + " (not an ELF object)";
    if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32))
        return damaged + " (built for another machine)";
    // Every table and segment must lie within the file; sums are of 64-bit
    // values far below overflow (counts are 16-bit, sizes and offsets checked as they come).
    std::uint64_t needed = sizeof header;
    const auto within = [&](std::uint64_t offset, std::uint64_t length) {
        if (offset > size || length > size) return false;
        needed = std::max(needed, offset + length);
        return offset + length <= size;
    };
    bool whole = within(header.e_phoff, std::uint64_t{header.e_phnum} * header.e_phentsize) &&
                 within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize);
    if (whole && header.e_phentsize == sizeof(ElfW(Phdr))) {
        for (unsigned i = 0; whole && i < header.e_phnum; ++i) {
            ElfW(Phdr) segment{};
            whole = readAt(file, &segment, sizeof segment, header.e_phoff + std::uint64_t{i} * sizeof segment) &&
                    within(segment.p_offset, segment.p_filesz);
        }
    }
    if (!whole) return damaged + " (" + std::to_string(size) + " bytes, fewer than its headers describe)";
    return {};
}
#else
std::string moduleDamage(const std::string&) { return {}; }
#endif

}  // namespace quorvel
