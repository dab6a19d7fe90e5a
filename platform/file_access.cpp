// File services on the local file system: the standard library, and the system's own calls for the output.
#include "platform/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <random>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/interruption.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

std::string errnoText(int err) { return std::strerror(err); }

class LocalInputFile final : public InputFile {
public:
    LocalInputFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~LocalInputFile() override { std::fclose(file_); }
    LocalInputFile(const LocalInputFile&) = delete;
    LocalInputFile& operator=(const LocalInputFile&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        std::size_t got = std::fread(buffer, 1, size, file_);
        if (got < size && std::ferror(file_)) fail();
        return got;
    }

    void seek(std::uint64_t offset) override {
#ifdef _WIN32
        const int result = _fseeki64(file_, static_cast<long long>(offset), SEEK_SET);
#else
        const int result = fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
#endif
        if (result != 0) fail();
    }

private:
    [[noreturn]] void fail() {
        int err = errno;
        throw Error(Problem::unreadable, "File '" + path_ + "' could not be read.\r" + errnoText(err), path_, errnoText(err));
    }

    std::FILE* file_;
    std::string path_;
};

}  // namespace

std::optional<std::uintmax_t> LocalFileAccess::fileLength(const std::string& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(fs::path(path), ec);
    if (ec) return std::nullopt;
    return size;
}

std::optional<long long> LocalFileAccess::modified(const std::string& path) {
#ifndef _WIN32
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<long long>(status.st_mtime);
#else
    static_cast<void>(path);
    return std::nullopt;
#endif
}

std::unique_ptr<InputFile> LocalFileAccess::openRead(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        int err = errno;
        throw Error(Problem::unreadable, "File '" + path + "' could not be read.\r" + errnoText(err), path, errnoText(err));
    }
    return std::make_unique<LocalInputFile>(file, path);
}

namespace {

[[noreturn]] void notWritten(const std::string& path, const std::string& reason) {
    throw Error(Problem::unwritable, "File '" + path + "' could not be written.\r" + reason, path, reason);
}

// The new file's name: the output's own, so that one left by a power cut
// tells what it was meant to be, then a mark and six random characters.
std::string tempName(const std::string& path) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static constexpr std::string_view kMark = ".incomplete-";
    static constexpr std::size_t kNameMax = 255;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(0, nameStart);
    name += std::string_view(path).substr(nameStart, kNameMax - kMark.size() - 6);
    name += kMark;
    std::random_device random;
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

#ifdef _WIN32
class LocalOutputFile final : public OutputFile {
public:
    explicit LocalOutputFile(const std::string& path) : path_(path) {
        for (int attempt = 0; file_ == nullptr; ++attempt) {
            tempPath_ = tempName(path);
            file_ = std::fopen(tempPath_.c_str(), "wbx");
            if (file_ == nullptr && (errno != EEXIST || attempt == 100)) notWritten(path_, errnoText(errno));
        }
        std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    ~LocalOutputFile() override {
        if (file_ != nullptr) std::fclose(file_);
        std::error_code ignored;
        if (!committed_) fs::remove(tempPath_, ignored);
    }
    LocalOutputFile(const LocalOutputFile&) = delete;
    LocalOutputFile& operator=(const LocalOutputFile&) = delete;

    void write(std::string_view data) override {
        if (std::fwrite(data.data(), 1, data.size(), file_) != data.size())
            throw Error(Problem::unwritable, "File '" + path_ + "' could not be written.", path_, errnoText(errno));
    }
    bool overwrite(std::uint64_t offset, std::string_view data) override {
        const bool done = std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
                          std::fwrite(data.data(), 1, data.size(), file_) == data.size();
        if (!done || std::fseek(file_, 0, SEEK_END) != 0)
            throw Error(Problem::unwritable, "File '" + path_ + "' could not be written.", path_, errnoText(errno));
        return true;
    }
    bool rewritable() const override { return true; }
    void commit() override {
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (closed != 0) notWritten(path_, errnoText(errno));
        std::error_code ec;
        fs::rename(tempPath_, path_, ec);
        if (ec) notWritten(path_, ec.message());
        committed_ = true;
    }

private:
    std::string path_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};
#else
// Signals that end the program are held off while the new file is made and
// recorded, and while it is renamed, so it is never left unrecorded.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : endingSignals()) sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t before_;
};

// A descriptor closed with its holder, even when a constructor gives up part-way.
struct Descriptor {
    Descriptor() = default;
    ~Descriptor() {
        if (descriptor >= 0) ::close(descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    operator int() const { return descriptor; }
    int descriptor = -1;
};

// The new file is made, renamed and removed through one descriptor of the
// output's folder, opened first: should the folder's path come to name another
// folder part-way (a link swapped), the file is still put in place, or
// removed, where it was made.
class LocalOutputFile final : public OutputFile {
public:
    explicit LocalOutputFile(const std::string& path) : path_(path) {
        if (path.empty()) notWritten(path, errnoText(ENOENT));
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        name_ = slash == std::string::npos ? path : path.substr(slash + 1);
#ifdef O_PATH
        constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no right to list the folder
#else
        constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
        if (name_.empty() || name_ == "." || name_ == "..") {
            struct stat info {};
            notWritten(path_, ::stat(path_.c_str(), &info) == 0 ? "Not a regular file" : errnoText(errno));
        }
        folder_.descriptor = ::open(folder.c_str(), kFolderFlags);
        if (folder_ < 0) notWritten(path_, errnoText(errno));
        const std::optional<mode_t> kept = checkReplaceable();
        HeldSignals held;
        for (int attempt = 0; file_ < 0; ++attempt) {
            tempName_ = tempName(name_);
            // A replaced document's permissions are set before any of it is
            // written, so a private one is never readable by others meanwhile.
            file_ = ::openat(folder_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             kept ? 0600 : 0666);
            if (file_ < 0 && (errno != EEXIST || attempt == 100)) notWritten(path_, errnoText(errno));
        }
        if (kept) static_cast<void>(::fchmod(file_, *kept));  // where it fails, the file stays private
        pending_ = setPending(folder_, tempName_.c_str());
    }
    ~LocalOutputFile() override {
        if (file_ >= 0) ::close(file_);
        if (!committed_ && !tempName_.empty()) ::unlinkat(folder_, tempName_.c_str(), 0);
        if (pending_) forgetPending();
    }
    LocalOutputFile(const LocalOutputFile&) = delete;
    LocalOutputFile& operator=(const LocalOutputFile&) = delete;

    void write(std::string_view data) override { check(writeAll(file_, data)); }

    bool overwrite(std::uint64_t offset, std::string_view data) override {
        check(writeAll(file_, data, offset));
        return true;
    }
    bool rewritable() const override { return true; }

    void commit() override {
        const int closed = ::close(file_);
        file_ = -1;
        if (closed != 0) notWritten(path_, errnoText(errno));
        HeldSignals held;
        if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) notWritten(path_, errnoText(errno));
        committed_ = true;
        if (pending_) forgetPending();
        pending_ = false;
    }

private:
    // Refuses, before anything is written, an output that holds something
    // other than a file or a link to one (or to nothing), or a file its user
    // may not write. Returns the permission bits of a file being replaced.
    std::optional<mode_t> checkReplaceable() const {
        struct stat info {};
        if (::fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (S_ISLNK(info.st_mode)) {
            // The link itself is replaced, never written through; what it
            // points at decides whether a document belongs there.
            if (::fstatat(folder_, name_.c_str(), &info, 0) != 0) return std::nullopt;
        }
        // A folder, a block device (and anything not written as a stream) cannot take a document.
        if (!S_ISREG(info.st_mode)) notWritten(path_, "Not a regular file");
        // Windows will not delete a read-only file; a file its user may not
        // write keeps that protection here, though the folder would allow replacing it.
        if (::faccessat(folder_, name_.c_str(), W_OK, 0) != 0 && errno != ENOENT) {
            const std::string reason = errnoText(errno);
            throw Error(Problem::unwritable, "File '" + path_ + "' could not be deleted.\r" + reason, path_, reason);
        }
        return info.st_mode & 0777;
    }

    void check(const WriteOutcome& outcome) const {
        if (outcome.error != 0)
            throw Error(Problem::unwritable, "File '" + path_ + "' could not be written.", path_, errnoText(outcome.error));
    }

    std::string path_;
    std::string name_;      // the output's name in its folder
    std::string tempName_;  // the new file's
    Descriptor folder_;
    int file_ = -1;
    bool pending_ = false;
    bool committed_ = false;
};
#endif

}  // namespace

#ifndef _WIN32
WriteOutcome writeAll(int descriptor, std::string_view data, std::optional<std::uint64_t> offset) {
    WriteOutcome outcome;
    while (outcome.written < data.size()) {
        const char* from = data.data() + outcome.written;
        const std::size_t left = data.size() - outcome.written;
        const ssize_t written = offset ? ::pwrite(descriptor, from, left, static_cast<off_t>(*offset + outcome.written))
                                       : ::write(descriptor, from, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            outcome.error = written < 0 ? errno : EIO;
            break;
        }
        outcome.written += static_cast<std::size_t>(written);
    }
    return outcome;
}
#endif

std::unique_ptr<OutputFile> LocalFileAccess::createOutput(const std::string& path) {
#ifdef _WIN32
    std::error_code ec;
    const auto status = fs::symlink_status(fs::path(path), ec);
    if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status))
        notWritten(path, "Not a regular file");
#endif
    return std::make_unique<LocalOutputFile>(path);
}

bool LocalFileAccess::sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    bool same = fs::equivalent(fs::path(a), fs::path(b), ec);
    return !ec && same;
}

}  // namespace quorvel
