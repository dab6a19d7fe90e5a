// The caller's sources and sinks as the files a run reads and writes.
#include "engine/end_files.h"

#include <algorithm>
#include <exception>
#include <istream>
#include <memory>
#include <ostream>

namespace quorvel {

namespace {

// How much of a source is read at first, to tell whether it holds anything.
constexpr std::size_t kFirstBytes = 64 * 1024;

// The failure being handled, of the caller's source, as the run's Error: one
// of ours keeps its code and path; any other is unreadable, its words the
// message.
Error sourceFailure() {
    try {
        throw;
    } catch (const Error& e) {
        return e;
    } catch (const std::exception& e) {
        return Error(Problem::unreadable, e.what(), kInputStream, e.what());
    }
}

// The reason of the sink's failure being handled: an Error's own, any other's words.
std::string sinkReason() {
    try {
        throw;
    } catch (const Error& e) {
        return e.reason();
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A source with the bytes read to see that it is not empty put back in front.
// A source that failed at once fails again at the first read, where the run
// reports it.
class SourceInput final : public InputFile {
public:
    SourceInput(InputSource& source, std::vector<char> first, std::optional<Error> failed)
        : source_(source), first_(std::move(first)), failed_(std::move(failed)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        if (failed_) throw *failed_;
        if (done_ < first_.size()) {
            const std::size_t got = std::min(size, first_.size() - done_);
            std::copy_n(first_.data() + done_, got, buffer);
            done_ += got;
            return got;
        }
        try {
            return source_.read(buffer, size);
        } catch (const std::exception&) {
            throw sourceFailure();
        }
    }
    void seek(std::uint64_t) override { throw Error(Problem::unreadable, "A stream cannot be read twice.", kInputStream); }
    bool seekable() const override { return false; }

private:
    InputSource& source_;
    std::vector<char> first_;
    std::size_t done_ = 0;
    std::optional<Error> failed_;
};

// The input, read only while the caller has not asked the run to stop.
class StoppableInput final : public InputFile {
public:
    StoppableInput(std::unique_ptr<InputFile> file, const std::atomic<bool>& stop)
        : file_(std::move(file)), stop_(stop) {}
    std::size_t read(char* buffer, std::size_t size) override {
        if (stop_.load(std::memory_order_relaxed))
            throw Error(ErrorCode::stopped, "The conversion was stopped before its document was complete.");
        return file_->read(buffer, size);
    }
    void seek(std::uint64_t offset) override { file_->seek(offset); }
    bool seekable() const override { return file_->seekable(); }

private:
    std::unique_ptr<InputFile> file_;
    const std::atomic<bool>& stop_;
};

class SinkOutput final : public OutputFile {
public:
    explicit SinkOutput(OutputSink& sink) : sink_(sink) {}
    void write(std::string_view data) override {
        try {
            sink_.write(data);
        } catch (const std::exception&) {
            // The writer words the failure from its reason.
            throw Error(Problem::unwritable, notWritten(), sink_.name(), sinkReason());
        }
    }
    void commit() override {
        try {
            sink_.finish();
        } catch (const std::exception&) {
            const std::string reason = sinkReason();
            throw Error(Problem::unwritable, reason.empty() ? notWritten() : notWritten() + "\r" + reason, sink_.name(), reason);
        }
    }

private:
    std::string notWritten() const { return "File '" + sink_.name() + "' could not be written."; }

    OutputSink& sink_;
};

}  // namespace

std::optional<std::uintmax_t> EndFiles::fileLength(const std::string& path) {
    if (source_ == nullptr) return local_.fileLength(path);
    peek();
    // A source that cannot be read is not empty: reading it says why.
    return failed_ ? 1 : first_.size();
}

std::unique_ptr<InputFile> EndFiles::openRead(const std::string& path) {
    std::unique_ptr<InputFile> file;
    if (source_ == nullptr) {
        file = local_.openRead(path);
    } else {
        peek();
        file = std::make_unique<SourceInput>(*source_, std::move(first_), failed_);
    }
    if (stop_ == nullptr) return file;
    return std::make_unique<StoppableInput>(std::move(file), *stop_);
}

std::unique_ptr<OutputFile> EndFiles::createOutput(const std::string& path) {
    if (sink_ == nullptr) return local_.createOutput(path);
    return std::make_unique<SinkOutput>(*sink_);
}

std::optional<long long> EndFiles::modified(const std::string& path) {
    if (source_ != nullptr) return std::nullopt;
    return local_.modified(path);
}

bool EndFiles::sameFile(const std::string& a, const std::string& b) {
    return source_ == nullptr && sink_ == nullptr && local_.sameFile(a, b);
}

void EndFiles::peek() {
    if (peeked_) return;
    peeked_ = true;
    first_.resize(kFirstBytes);
    try {
        first_.resize(source_->read(first_.data(), first_.size()));
    } catch (const std::exception&) {
        first_.clear();
        failed_ = sourceFailure();
    }
}

std::size_t IstreamSource::read(char* buffer, std::size_t size) {
    in_.read(buffer, static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (got == 0 && in_.bad())
        throw Error(Problem::unreadable, std::string("File '") + kInputStream + "' could not be read.", kInputStream);
    return got;
}

void OstreamSink::write(std::string_view data) {
    out_.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out_) throw Error(Problem::unwritable, "File '" + name() + "' could not be written.", name());
}

void OstreamSink::finish() {
    out_.flush();
    if (!out_) throw Error(Problem::unwritable, "File '" + name() + "' could not be written.", name());
}

}  // namespace quorvel
