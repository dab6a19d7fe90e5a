// Chunked line reading with CR, CR LF and LF line ends, found 32 bytes a step.
#include "layout/line_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorvel {

namespace {

// Buffers hold this much text, then a sentinel line end and kMarkMarkStep bytes
// for the marker to read past it.
constexpr std::size_t kChunk = 64 * 1024;

// How far a stream is read ahead, and kept, to settle its encoding.
constexpr std::size_t kStreamLookAhead = 1024 * 1024;

// A stream with what was read ahead of it put back in front.
class ReplayedInput final : public InputFile {
public:
    ReplayedInput(std::vector<char> ahead, std::unique_ptr<InputFile> rest)
        : ahead_(std::move(ahead)), rest_(std::move(rest)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        if (done_ == ahead_.size()) return rest_->read(buffer, size);
        const std::size_t got = std::min(size, ahead_.size() - done_);
        std::memcpy(buffer, ahead_.data() + done_, got);
        done_ += got;
        if (done_ == ahead_.size()) {
            std::vector<char>().swap(ahead_);  // its memory is not needed again
            done_ = 0;
        }
        return got;
    }
    void seek(std::uint64_t offset) override { rest_->seek(offset); }
    bool seekable() const override { return false; }

private:
    std::vector<char> ahead_;
    std::size_t done_ = 0;
    std::unique_ptr<InputFile> rest_;
};

}  // namespace

LineReader::LineReader(FileAccess& files, const std::string& path)
    : file_(files.openread(path)),
      mark_(fastestmarker()),
      raw_(std::make_unique_for_overwrite<char[]>(kChunk + 1 + kMarkStep)),
      endmarks_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk / kMarkStep + 2)),
      escapemarks_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk / kMarkStep + 2)),
      places_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk + 2)) {}

void LineReader::decide(const char* chunk, std::size_t size) {
    // Everything before this chunk was ASCII, so whether the file is UTF-8
    // depends on this chunk and the rest, looked at once ahead of the lines.
    Utf8Validator check;
    check.feed(chunk, size);
    if (!file_->seekable()) {
        // A stream cannot be read twice and may not end: it is UTF-8 when
        // nothing in the next MiB says otherwise, and that MiB is read again
        // from memory. A broken sequence further on stands as one '?'.
        std::vector<char> ahead(kStreamLookAhead);
        std::size_t kept = 0;
        for (std::size_t got; !check.broken() && kept < ahead.size() &&
                              (got = file_->read(ahead.data() + kept, ahead.size() - kept)) > 0;) {
            check.feed(ahead.data() + kept, got);
            kept += got;
        }
        const bool ended = kept < ahead.size();
        decode_ = ended ? check.valid() : !check.broken();
        ahead.resize(kept);
        file_ = std::make_unique<ReplayedInput>(std::move(ahead), std::move(file_));
        decided_ = true;
        return;
    }
    std::vector<char> ahead(kChunk);
    for (std::size_t got; !check.broken() && (got = file_->read(ahead.data(), ahead.size())) > 0;)
        check.feed(ahead.data(), got);
    file_->seek(consumed_);
    decode_ = check.valid();
    decided_ = true;
}

bool LineReader::fill() {
    std::size_t got = file_->read(raw_.get(), kChunk);
    if (got == 0) return false;
    consumed_ += got;
    // Marking the raw chunk also tells whether it holds a byte above 127.
    if (!decode_ && markchunk(raw_.get(), got) && !decided_) decide(raw_.get(), got);
    if (decode_) {
        const char* data = raw_.get();
        if (atstart_ && got >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
            data += 3;
            got -= 3;
        }
        if (!decoded_) decoded_ = std::make_unique_for_overwrite<char[]>(kChunk + 2 + kMarkStep);
        markchunk(decoded_.get(), decoder_.decode(data, got, decoded_.get()));
    }
    atstart_ = false;
    return true;
}

bool LineReader::markchunk(char* data, std::size_t size) {
    // The sentinel ends every scan inside the buffer without a bounds test per
    // step; the marker's last step reads the zeros after it.
    data[size] = '\n';
    std::memset(data + size + 1, 0, kMarkStep);
    pos_ = data;
    end_ = data + size;
    base_ = data;
    const bool high = mark_(data, size + 1, endmarks_.get(), escapemarks_.get());
    endword_ = 0;
    endhits_ = endmarks_[0];
    return high;
}

}  // namespace quorvel
