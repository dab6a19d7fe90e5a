// File services on the local file system: the standard library, and the system's own calls for appending.
#include "platform/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {

namespace fs = std::filesystem;

namespace {

std::string errnotext(int err) { return std::strerror(err); }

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
        throw FileError("File '" + path_ + "' could not be read.\r" + errnotext(err), errnotext(err));
    }

    std::FILE* file_;
    std::string path_;
};

}  // namespace

std::optional<std::uintmax_t> LocalFileAccess::filelength(const std::string& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(fs::path(path), ec);
    if (ec) return std::nullopt;
    return size;
}

void LocalFileAccess::deletefile(const std::string& path) {
#ifndef _WIN32
    // Windows will not delete a read-only file; a file its user may not write
    // keeps that protection here, though the folder would allow the unlink.
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) {
        const std::string reason = errnotext(errno);
        throw FileError("File '" + path + "' could not be deleted.\r" + reason, reason);
    }
#endif
    std::error_code ec;
    fs::remove(fs::path(path), ec);
    if (ec) throw FileError("File '" + path + "' could not be deleted.\r" + ec.message(), ec.message());
}

std::unique_ptr<InputFile> LocalFileAccess::openread(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        int err = errno;
        throw FileError("File '" + path + "' could not be read.\r" + errnotext(err), errnotext(err));
    }
    return std::make_unique<LocalInputFile>(file, path);
}

void LocalFileAccess::append(const std::string& path, std::string_view data) {
#ifdef _WIN32
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        int err = errno;
        throw FileError("File '" + path + "' could not be opened.", errnotext(err));
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::size_t written = std::fwrite(data.data(), 1, data.size(), file);
    int err = written < data.size() ? errno : 0;
    if (std::fclose(file) != 0 && err == 0) err = errno;
#else
    // The system's own calls: each chunk costs one open, one write and one close.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (file < 0) {
        int err = errno;
        throw FileError("File '" + path + "' could not be opened.", errnotext(err));
    }
    int err = 0;
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t written = ::write(file, data.data() + done, data.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            err = written < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (::close(file) != 0 && err == 0) err = errno;
#endif
    if (err != 0) throw FileError("File '" + path + "' could not be written.", errnotext(err), true);
}

bool LocalFileAccess::samefile(const std::string& a, const std::string& b) {
    std::error_code ec;
    bool same = fs::equivalent(fs::path(a), fs::path(b), ec);
    return !ec && same;
}

}  // namespace quorvel
