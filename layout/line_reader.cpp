// Chunked line reading with CR, CR LF and LF line ends, found 32 bytes a step.
#include "layout/line_reader.h"

#include <cstring>

namespace quorvel {

namespace {

// Buffers hold this much text, then a sentinel line end and kMarkMarkStep bytes
// for the marker to read past it.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

LineReader::LineReader(FileAccess& files, const std::string& path, bool keepwide)
    : file_(files.openread(path)),
      keepwide_(keepwide),
      mark_(fastestmarker()),
      raw_(std::make_unique_for_overwrite<char[]>(kChunk + 1 + kMarkStep)),
      endmarks_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk / kMarkStep + 2)),
      escapemarks_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk / kMarkStep + 2)),
      places_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk + 2)) {}

void LineReader::decide(const char* chunk, std::size_t size) {
    // Everything before this chunk was ASCII, so whether the file is UTF-8
    // depends on this chunk and the rest, looked at once ahead of the lines.
    // A UTF-16 or UTF-32 mark opens the file: its high bytes come first.
    std::size_t marklength = 0;
    TextForm form = atstart_ ? markedform(chunk, size, marklength) : TextForm::bytes;
    std::vector<char> ahead(kChunk);
    if (form != TextForm::bytes && form != TextForm::utf8) {
        UnitValidator check(form);
        check.feed(chunk + marklength, size - marklength);
        for (std::size_t got; !check.broken() && (got = file_->read(ahead.data(), ahead.size())) > 0;)
            check.feed(ahead.data(), got);
        decode_ = check.valid();
    } else {
        Utf8Validator check;
        check.feed(chunk, size);
        for (std::size_t got; !check.broken() && (got = file_->read(ahead.data(), ahead.size())) > 0;)
            check.feed(ahead.data(), got);
        decode_ = check.valid();
        form = TextForm::utf8;
    }
    file_->seek(consumed_);
    if (decode_) {
        decoder_ = UnicodeToAnsi(form, keepwide_);
        skipmark_ = marklength;
    }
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
        if (atstart_) {
            data += skipmark_;
            got -= skipmark_;
        }
        if (!decoded_) decoded_ = std::make_unique_for_overwrite<char[]>(kChunk + 2 + kMarkStep);
        chunkwide_.clear();
        wideplaces_.clear();
        widenext_ = 0;
        const std::size_t size = decoder_.decode(data, got, decoded_.get(), chunkwide_);
        if (!chunkwide_.empty()) {
            const char* text = decoded_.get();
            for (std::size_t i = 0; i < size; ++i)
                if (text[i] == kWideMark) wideplaces_.push_back(static_cast<std::uint32_t>(i));
        }
        markchunk(decoded_.get(), size);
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
