// Standard input and output as the files named "-", for pipelines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/converter.h>

namespace quorvel::cli {

inline constexpr const char* kStandardStream = "-";

// Standard input, read as it arrives, never stored. Its first bytes are read
// ahead to tell an empty input, and handed out again before the rest.
class StandardInput final : public InputSource {
public:
    // True when standard input ended before its first byte. An input that
    // cannot be read is not empty: reading it says why.
    bool empty();
    std::size_t read(char* buffer, std::size_t size) override;

private:
    void peek();

    bool peeked_ = false;
    std::vector<char> first_;
    std::size_t done_ = 0;
    int peekError_ = 0;
};

// Standard output, or another stream the output names (a pipe, a terminal,
// a device): each chunk of the document goes out as it is written, so a
// failed run may have sent part of one.
class StandardOutput final : public OutputSink {
public:
    StandardOutput() = default;
    // Writes to `descriptor`, which this takes over, under `name` in messages.
    StandardOutput(int descriptor, std::string name) : descriptor_(descriptor), owned_(true), name_(std::move(name)) {}
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    void write(std::string_view data) override;
    std::string name() const override { return name_; }

    // True once part of a document went out.
    bool wroteSomething() const { return wrote_; }

private:
    int descriptor_ = 1;
    bool owned_ = false;
    std::string name_ = kStandardStream;
    bool wrote_ = false;
};

}  // namespace quorvel::cli
