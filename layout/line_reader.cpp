// Chunked line reading with CR, CR LF and LF line ends.
#include "layout/line_reader.h"

#include <cstring>
#include <stdexcept>

namespace quorvel {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// memchr keeps every search at memory speed.
const char* find(const char* from, const char* end, char c) {
    const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return at != nullptr ? static_cast<const char*>(at) : end;
}

}  // namespace

LineReader::LineReader(FileAccess& files, const std::string& path, std::string_view watched)
    : file_(files.openread(path)), watched_(watched), raw_(kChunk) {
    if (watched_.size() > kMaxWatched) throw std::invalid_argument("Too many watched characters");
}

void LineReader::decide(const char* chunk, std::size_t size) {
    // Everything before this chunk was ASCII, so whether the file is UTF-8
    // depends on this chunk and the rest, looked at once ahead of the lines.
    Utf8Validator check;
    check.feed(chunk, size);
    std::vector<char> ahead(kChunk);
    for (std::size_t got; !check.broken() && (got = file_->read(ahead.data(), ahead.size())) > 0;)
        check.feed(ahead.data(), got);
    file_->seek(consumed_);
    decode_ = check.valid();
    decided_ = true;
}

bool LineReader::fill() {
    std::size_t got = file_->read(raw_.data(), raw_.size());
    if (got == 0) return false;
    consumed_ += got;
    const char* data = raw_.data();
    if (!decided_ && !isascii(data, got)) decide(data, got);
    if (atstart_) {
        atstart_ = false;
        if (decode_ && got >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
            data += 3;
            got -= 3;
        }
    }
    if (decode_) {
        decoded_.clear();
        decoder_.decode(data, got, decoded_);
        pos_ = decoded_.data();
        end_ = pos_ + decoded_.size();
    } else {
        pos_ = data;
        end_ = data + got;
    }
    nextcr_ = find(pos_, end_, '\r');
    nearestwatched_ = end_;
    for (std::size_t i = 0; i < watched_.size(); ++i) {
        nextwatched_[i] = find(pos_, end_, watched_[i]);
        if (nextwatched_[i] < nearestwatched_) nearestwatched_ = nextwatched_[i];
    }
    return true;
}

unsigned LineReader::mark(const char* end) {
    // Most lines hold none of the watched characters: one comparison tells.
    if (nearestwatched_ >= end) return 0;
    unsigned marks = 0;
    nearestwatched_ = end_;
    for (std::size_t i = 0; i < watched_.size(); ++i) {
        if (nextwatched_[i] < pos_) nextwatched_[i] = find(pos_, end_, watched_[i]);
        if (nextwatched_[i] < end) marks |= 1u << i;
        if (nextwatched_[i] < nearestwatched_) nearestwatched_ = nextwatched_[i];
    }
    return marks;
}

bool LineReader::nextline(std::string_view& line, unsigned& marks) {
    marks = 0;
    bool carried = false;
    for (;;) {
        if (pos_ == end_) {
            if (!file_ || !fill()) {
                if (carried) line = carry_;
                return carried;
            }
            continue;
        }
        if (skiplf_) {
            skiplf_ = false;
            if (*pos_ == '\n') {
                ++pos_;
                continue;
            }
        }
        if (nextcr_ < pos_) nextcr_ = find(pos_, end_, '\r');
        const char* lineend = find(pos_, nextcr_, '\n');
        marks |= mark(lineend);
        if (lineend == end_) {
            // The line goes on in the next chunk.
            if (!carried) carry_.clear();
            carry_.append(pos_, lineend);
            carried = true;
            pos_ = end_;
            continue;
        }
        if (carried) {
            carry_.append(pos_, lineend);
            line = carry_;
        } else {
            line = std::string_view(pos_, static_cast<std::size_t>(lineend - pos_));
        }
        pos_ = lineend + 1;
        if (*lineend == '\r') {
            if (pos_ < end_) {
                if (*pos_ == '\n') ++pos_;
            } else {
                skiplf_ = true;
            }
        }
        return true;
    }
}

}  // namespace quorvel
