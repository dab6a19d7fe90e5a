// Reading standard input as it arrives and writing a document to standard output.
#include "cli/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace quorvel::cli {

namespace {

constexpr std::size_t kPeek = 64 * 1024;

std::string errnoText(int err) { return std::strerror(err); }

[[noreturn]] void unreadable(int err) {
    throw Error(Problem::unreadable, "Standard input could not be read.\r" + errnoText(err), {}, errnoText(err));
}

// One read of a descriptor, again when a signal cuts it short; -1 on failure.
ssize_t readSome(int file, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(file, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

class StandardInput final : public InputFile {
public:
    StandardInput(std::vector<char> first, int error) : first_(std::move(first)), error_(error) {}
    std::size_t read(char* buffer, std::size_t size) override {
        if (error_ != 0) unreadable(error_);
        if (done_ < first_.size()) {
            const std::size_t got = std::min(size, first_.size() - done_);
            std::memcpy(buffer, first_.data() + done_, got);
            done_ += got;
            return got;
        }
        const ssize_t got = readSome(STDIN_FILENO, buffer, size);
        if (got < 0) unreadable(errno);
        return static_cast<std::size_t>(got);
    }
    void seek(std::uint64_t) override { unreadable(ESPIPE); }
    bool seekable() const override { return false; }

private:
    std::vector<char> first_;
    std::size_t done_ = 0;
    int error_;
};

class StandardOutput final : public OutputFile {
public:
    explicit StandardOutput(bool& wrote) : wrote_(wrote) {}
    void write(std::string_view data) override {
        const WriteOutcome outcome = writeAll(STDOUT_FILENO, data);
        if (outcome.written > 0) wrote_ = true;
        if (outcome.error != 0) throw Error(Problem::unwritable, "Standard output could not be written.", {}, errnoText(outcome.error));
    }
    // Every byte is out already.
    void commit() override {}

private:
    bool& wrote_;
};

}  // namespace

void StreamFiles::peek() {
    if (peeked_) return;
    peeked_ = true;
    first_.resize(kPeek);
    const ssize_t got = readSome(STDIN_FILENO, first_.data(), first_.size());
    if (got < 0) peekError_ = errno;
    first_.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
}

std::optional<std::uintmax_t> StreamFiles::fileLength(const std::string& path) {
    if (path != kStandardStream) return files_.fileLength(path);
    peek();
    // An input that cannot be read is not empty: reading it says why.
    return peekError_ != 0 ? 1 : first_.size();
}

std::unique_ptr<InputFile> StreamFiles::openRead(const std::string& path) {
    if (path != kStandardStream) return files_.openRead(path);
    peek();
    return std::make_unique<StandardInput>(std::move(first_), peekError_);
}

std::unique_ptr<OutputFile> StreamFiles::createOutput(const std::string& path) {
    if (path != kStandardStream) return files_.createOutput(path);
    return std::make_unique<StandardOutput>(wrote_);
}

bool StreamFiles::sameFile(const std::string& a, const std::string& b) {
    if (a == kStandardStream || b == kStandardStream) return false;
    return files_.sameFile(a, b);
}

}  // namespace quorvel::cli
