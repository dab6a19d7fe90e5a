// Reading standard input as it arrives and writing a document to standard output.
#include "standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace quorvel::cli {

namespace {

constexpr std::size_t kPeek = 64 * 1024;

std::string errnoText(int err) { return std::strerror(err); }

[[noreturn]] void unreadable(int err) {
    throw Error(ErrorCode::unreadable, "Standard input could not be read.\n" + errnoText(err), kStandardStream,
                errnoText(err));
}

// One read of a descriptor, again when a signal cuts it short; -1 on failure.
ssize_t readSome(int file, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(file, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Writes all of `data` to `file`, again when a signal cuts a call short.
// Returns how many bytes went out; `error` is the system's error number when
// not all did, else 0.
std::size_t writeAll(int file, std::string_view data, int& error) {
    std::size_t written = 0;
    error = 0;
    while (written < data.size()) {
        const ssize_t got = ::write(file, data.data() + written, data.size() - written);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(got);
    }
    return written;
}

}  // namespace

void StandardInput::peek() {
    if (peeked_) return;
    peeked_ = true;
    first_.resize(kPeek);
    const ssize_t got = readSome(STDIN_FILENO, first_.data(), first_.size());
    if (got < 0) peekError_ = errno;
    first_.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
}

bool StandardInput::empty() {
    peek();
    return peekError_ == 0 && first_.empty();
}

std::size_t StandardInput::read(char* buffer, std::size_t size) {
    peek();
    if (peekError_ != 0) unreadable(peekError_);
    if (done_ < first_.size()) {
        const std::size_t got = std::min(size, first_.size() - done_);
        std::memcpy(buffer, first_.data() + done_, got);
        done_ += got;
        if (done_ == first_.size()) {
            std::vector<char>().swap(first_);  // its memory is not needed again
            done_ = 0;
        }
        return got;
    }
    const ssize_t got = readSome(STDIN_FILENO, buffer, size);
    if (got < 0) unreadable(errno);
    return static_cast<std::size_t>(got);
}

StandardOutput::~StandardOutput() {
    if (owned_) ::close(descriptor_);
}

void StandardOutput::write(std::string_view data) {
    int error = 0;
    if (writeAll(descriptor_, data, error) > 0) wrote_ = true;
    if (error != 0)
        throw Error(ErrorCode::unwritable, "File '" + name_ + "' could not be written.", name_, errnoText(error));
}

}  // namespace quorvel::cli
