// File services the conversion uses: length, delete, read, append, identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// A file operation that failed; what() is the text a message box shows.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& message, std::string reason, bool touched = false)
        : std::runtime_error(message), reason_(std::move(reason)), touched_(touched) {}
    // The system's own words for the failure, e.g. "No such file or directory".
    const std::string& reason() const { return reason_; }
    // The file was opened, so part of the data may have reached it.
    bool touched() const { return touched_; }

private:
    std::string reason_;
    bool touched_;
};

class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to `size` bytes; returns 0 at the end of the file. Throws FileError.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Goes on reading from byte `offset`. Throws FileError.
    virtual void seek(std::uint64_t offset) = 0;
};

class FileAccess {
public:
    virtual ~FileAccess() = default;
    // Size in bytes of a regular file; nothing when it cannot be had for any reason.
    virtual std::optional<std::uintmax_t> filelength(const std::string& path) = 0;
    // Removes a file; one its user may not write (read-only) is refused. Throws FileError.
    virtual void deletefile(const std::string& path) = 0;
    virtual std::unique_ptr<InputFile> openread(const std::string& path) = 0;
    // Opens for appending (creating the file), writes `data`, closes.
    virtual void append(const std::string& path, std::string_view data) = 0;
    // True when both paths exist and name one file (links and other spellings included).
    virtual bool samefile(const std::string& a, const std::string& b) = 0;
};

// The machine's own file system.
class LocalFileAccess final : public FileAccess {
public:
    std::optional<std::uintmax_t> filelength(const std::string& path) override;
    void deletefile(const std::string& path) override;
    std::unique_ptr<InputFile> openread(const std::string& path) override;
    void append(const std::string& path, std::string_view data) override;
    bool samefile(const std::string& a, const std::string& b) override;
};

}  // namespace quorvel
