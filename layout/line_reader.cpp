// Chunked line reading with CR, CR LF and LF line ends, found 32 bytes a step.
#include "layout/line_reader.h"

#include "layout/byte_marks.h"

#include <bit>
#include <cstring>


namespace quorvel {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Buffers end in a sentinel line end and room for the marker to read past it.
constexpr std::size_t kStep = kMarkStep;

}  // namespace

LineReader::LineReader(FileAccess& files, const std::string& path)
    : file_(files.openread(path)),
      mark_(fastestmarker()),
      raw_(std::make_unique_for_overwrite<char[]>(kChunk + 1 + kStep)),
      endmarks_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk / kStep + 2)),
      escapemarks_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk / kStep + 2)),
      places_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk + 2)) {}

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
        if (!decoded_) decoded_ = std::make_unique_for_overwrite<char[]>(kChunk + 2 + kStep);
        markchunk(decoded_.get(), decoder_.decode(data, got, decoded_.get()));
    }
    atstart_ = false;
    return true;
}

bool LineReader::markchunk(char* data, std::size_t size) {
    // The sentinel ends every scan inside the buffer without a bounds test per
    // step; the marker's last step reads the zeros after it.
    data[size] = '\n';
    std::memset(data + size + 1, 0, kStep);
    pos_ = data;
    end_ = data + size;
    base_ = data;
    const bool high = mark_(data, size + 1, endmarks_.get(), escapemarks_.get());
    endword_ = 0;
    endhits_ = endmarks_[0];
    return high;
}

const char* LineReader::scan() {
    // The marks go on where the last line stopped, so each byte is looked at once.
    const char* lineend;
    for (;;) {
        while (endhits_ == 0) endhits_ = endmarks_[++endword_];
        const char* at = base_ + endword_ * kStep + static_cast<std::size_t>(std::countr_zero(endhits_));
        endhits_ &= endhits_ - 1;
        if (at < pos_) continue;  // the LF of a CR LF pair, already taken
        if (*at == '\f') {
            formfeed_ = true;
            continue;
        }
        lineend = at;
        break;
    }
    // The escapes of [pos_, lineend), from their own marks.
    const auto first = static_cast<std::size_t>(pos_ - base_);
    const auto last = static_cast<std::size_t>(lineend - base_);
    std::size_t count = placecount_;
    auto take = [&](std::size_t word, std::uint32_t bits) {
        for (; bits != 0; bits &= bits - 1)
            places_[count++] =
                static_cast<std::uint32_t>(word * kStep + static_cast<std::size_t>(std::countr_zero(bits)) - first);
    };
    const std::size_t firstword = first / kStep;
    const std::size_t lastword = last / kStep;
    const std::uint32_t fromfirst = ~0u << (first % kStep);
    const std::uint32_t beforelast = (1u << (last % kStep)) - 1;
    if (firstword == lastword) {
        take(firstword, escapemarks_[firstword] & fromfirst & beforelast);
    } else {
        take(firstword, escapemarks_[firstword] & fromfirst);
        for (std::size_t word = firstword + 1; word < lastword; ++word) take(word, escapemarks_[word]);
        take(lastword, escapemarks_[lastword] & beforelast);
    }
    placecount_ = count;
    return lineend;
}

bool LineReader::nextline(std::string_view& line) {
    formfeed_ = false;
    carried_ = false;
    placecount_ = 0;
    carriedescapes_ = 0;
    for (;;) {
        if (pos_ == end_) {
            if (!file_ || !fill()) {
                if (carried_) line = carry_;
                return carried_;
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
        const char* lineend = scan();
        if (lineend == end_) {
            // The line goes on in the next chunk; its escape places there are not kept.
            if (!carried_) carry_.clear();
            carry_.append(pos_, lineend);
            carried_ = true;
            carriedescapes_ += placecount_;
            placecount_ = 0;
            pos_ = end_;
            continue;
        }
        if (carried_) {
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
