// Chunked line reading with CR, CR LF and LF line ends.
#include "layout/line_reader.h"

#include <cstring>

namespace quorvel {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

const char* findlineend(const char* p, const char* end) {
    while (p < end && *p != '\r' && *p != '\n') ++p;
    return p;
}

}  // namespace

LineReader::LineReader(FileAccess& files, const std::string& path)
    : file_(files.openread(path)), raw_(kChunk) {
    // The whole file decides its encoding, so look at it once before reading lines.
    Utf8Validator check;
    for (std::size_t got; (got = file_->read(raw_.data(), raw_.size())) > 0;) {
        check.feed(raw_.data(), got);
        if (check.broken()) break;
    }
    decode_ = check.valid() && check.sawhighbyte();
    file_->rewind();
}

bool LineReader::fill() {
    std::size_t got = file_->read(raw_.data(), raw_.size());
    if (got == 0) return false;
    const char* data = raw_.data();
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
    return true;
}

bool LineReader::nextline(std::string& line) {
    line.clear();
    bool started = false;
    for (;;) {
        if (pos_ == end_) {
            if (!file_ || !fill()) return started;
            continue;
        }
        if (skiplf_) {
            skiplf_ = false;
            if (*pos_ == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* lineend = findlineend(pos_, end_);
        line.append(pos_, lineend);
        if (lineend == end_) {
            pos_ = end_;
            started = true;
            continue;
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
