// The caller's ends of a conversion: a source or a sink in place of a file,
// and the standard streams as a source and a sink.
#pragma once

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/converter.h"
#include "platform/file_access.h"

namespace quorvel {

// What the run calls a source it reads, in its messages.
inline constexpr const char* kInputStream = "<input stream>";

// The machine's files, with the input or the output replaced by the caller's
// source or sink when it gave one. The run asks for the input only by
// fileLength and openRead, and for the output only by createOutput. A
// failure of the caller's is thrown as an Error.
class EndFiles final : public FileAccess {
public:
    // `stop`, when given, ends the run at the next read of the input once it holds true.
    EndFiles(InputSource* source, OutputSink* sink, const std::atomic<bool>* stop = nullptr)
        : source_(source), sink_(sink), stop_(stop) {}

    std::optional<std::uintmax_t> fileLength(const std::string& path) override;
    std::unique_ptr<InputFile> openRead(const std::string& path) override;
    std::unique_ptr<OutputFile> createOutput(const std::string& path) override;
    std::optional<long long> modified(const std::string& path) override;
    // A source or a sink is never the same file as a path.
    bool sameFile(const std::string& a, const std::string& b) override;

private:
    // Reads the source's first bytes, once, to tell whether it holds anything.
    void peek();

    InputSource* source_;
    OutputSink* sink_;
    const std::atomic<bool>* stop_;
    LocalFileAccess local_;
    bool peeked_ = false;
    std::vector<char> first_;
    std::optional<Error> failed_;  // of the first read, met again at the run's first
};

// A standard stream as a source or a sink; its failures carry no words of
// the system's.
class IstreamSource final : public InputSource {
public:
    explicit IstreamSource(std::istream& in) : in_(in) {}
    std::size_t read(char* buffer, std::size_t size) override;

private:
    std::istream& in_;
};

class OstreamSink final : public OutputSink {
public:
    explicit OstreamSink(std::ostream& out) : out_(out) {}
    void write(std::string_view data) override;
    void finish() override;

private:
    std::ostream& out_;
};

}  // namespace quorvel
