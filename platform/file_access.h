// File services the conversion uses: length, read, a new output put in place, identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace quorvel {

class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to `size` bytes; returns 0 at the end of the file. Throws Error.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Goes on reading from byte `offset`. Throws Error.
    virtual void seek(std::uint64_t offset) = 0;
    // False for a stream (a pipe, a terminal): what was read cannot be read again.
    virtual bool seekable() const { return true; }
};

// A document being written. Until `commit` it lives in a file of its own, so
// whatever the output path held stays as it was; dropping an output that was
// not committed removes that file.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Adds `data` at the end. Throws Error; its reason is the system's words.
    virtual void write(std::string_view data) = 0;
    // Puts the document written so far at the output path. Throws Error.
    virtual void commit() = 0;
    // Writes `data` over bytes written before, from `offset` on; false where
    // the output cannot go back (a stream). Throws Error.
    virtual bool overwrite(std::uint64_t offset, std::string_view data) {
        static_cast<void>(offset);
        static_cast<void>(data);
        return false;
    }
    // Whether `overwrite` can go back: false for a stream.
    virtual bool rewritable() const { return false; }
};

class FileAccess {
public:
    virtual ~FileAccess() = default;
    // Size in bytes of a regular file; nothing when it cannot be had for any reason.
    virtual std::optional<std::uintmax_t> fileLength(const std::string& path) = 0;
    virtual std::unique_ptr<InputFile> openRead(const std::string& path) = 0;
    // Starts a new document for `path`, refusing before anything is written a
    // path that holds something other than a file or a link, or a file its
    // user may not write (read-only). Throws Error with the message to show.
    virtual std::unique_ptr<OutputFile> createOutput(const std::string& path) = 0;
    // True when both paths exist and name one file (links and other spellings included).
    virtual bool sameFile(const std::string& a, const std::string& b) = 0;
    // When the file was last changed, in seconds since 1970; nothing when that cannot be had.
    virtual std::optional<long long> modified(const std::string& path) {
        static_cast<void>(path);
        return std::nullopt;
    }
};

// The machine's own file system.
class LocalFileAccess final : public FileAccess {
public:
    std::optional<std::uintmax_t> fileLength(const std::string& path) override;
    std::unique_ptr<InputFile> openRead(const std::string& path) override;
    // The new document is a file beside the output, named after it, written
    // through one descriptor and renamed over the output path on commit: a
    // link there is replaced, never written through.
    std::unique_ptr<OutputFile> createOutput(const std::string& path) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    std::optional<long long> modified(const std::string& path) override;
};

#ifndef _WIN32
// What writing all of a text to a descriptor came to: how many bytes went out
// and, when not all did, the system's error number (else 0).
struct WriteOutcome {
    std::size_t written = 0;
    int error = 0;
};
// Writes all of `data` to `descriptor`, at `offset` when one is given (else
// where the descriptor stands), again after a signal cuts a call short.
WriteOutcome writeAll(int descriptor, std::string_view data, std::optional<std::uint64_t> offset = std::nullopt);
#endif

}  // namespace quorvel
