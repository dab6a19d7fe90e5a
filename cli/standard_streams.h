// Standard input and output as the files named "-", for pipelines.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_access.h"

namespace quorvel::cli {

inline constexpr const char* kStandardStream = "-";

// The machine's files, with "-" standing for standard input when read and for
// standard output when written. Standard input is read as it arrives, never
// stored; a document for standard output goes out chunk by chunk as it is
// written, so a failed run may have sent part of one.
class StreamFiles final : public FileAccess {
public:
    explicit StreamFiles(FileAccess& files) : files_(files) {}

    // For "-": the size of what has arrived so far, after waiting for the
    // first bytes; 0 when standard input is empty.
    std::optional<std::uintmax_t> fileLength(const std::string& path) override;
    std::unique_ptr<InputFile> openRead(const std::string& path) override;
    std::unique_ptr<OutputFile> createOutput(const std::string& path) override;
    // A stream is never the same file as a path.
    bool sameFile(const std::string& a, const std::string& b) override;

    // True once part of a document went to standard output.
    bool wroteStandardOutput() const { return wrote_; }

private:
    void peek();

    FileAccess& files_;
    bool peeked_ = false;
    std::vector<char> first_;  // the first bytes of standard input, read to see that there are any
    int peekError_ = 0;
    bool wrote_ = false;
};

}  // namespace quorvel::cli
