// Chunked line reading with CR, CR LF and LF line ends, found 32 bytes a step.
#include "input/line_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    ReplayedInput(std::unique_ptr<char[]> ahead, std::size_t size, std::unique_ptr<InputFile> rest)
        : ahead_(std::move(ahead)), size_(size), rest_(std::move(rest)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        if (done_ == size_) return rest_->read(buffer, size);
        const std::size_t got = std::min(size, size_ - done_);
        std::memcpy(buffer, ahead_.get() + done_, got);
        done_ += got;
        if (done_ == size_) {
            ahead_.reset();  // its memory is not needed again
            done_ = size_ = 0;
        }
        return got;
    }
    void seek(std::uint64_t offset) override { rest_->seek(offset); }
    bool seekable() const override { return false; }

private:
    std::unique_ptr<char[]> ahead_;
    std::size_t size_;
    std::size_t done_ = 0;
    std::unique_ptr<InputFile> rest_;
};

}  // namespace

std::size_t countStandIns(const char* begin, const char* end) {
    std::size_t count = 0;
#if defined(__SSE2__)
    // Matches count down in each byte's lane, at most 255 blocks before they are summed.
    const __m128i mark = _mm_set1_epi8(kStandIn);
    auto sum = [](__m128i lanes) {
        const __m128i halves = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), lanes), _mm_setzero_si128());
        return static_cast<std::size_t>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
    };
    while (end - begin >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int block = 0; block < 255 && end - begin >= 16; ++block, begin += 16)
            lanes = _mm_add_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin)), mark));
        count += sum(lanes);
    }
    if (begin < end) {
        alignas(16) static constexpr unsigned char kFirst[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirst + 16 - (end - begin)));
        count += sum(_mm_and_si128(first, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin)), mark)));
    }
#else
    for (; begin < end; ++begin) count += *begin == kStandIn;
#endif
    return count;
}

LineReader::LineReader(FileAccess& files, const std::string& path, bool keepWide)
    : file_(files.openRead(path)),
      keepWide_(keepWide),
      mark_(fastestMarker()),
      raw_(std::make_unique_for_overwrite<char[]>(kChunk + 1 + kMarkStep)),
      endMarks_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk / kMarkStep + 2)),
      escapeMarks_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk / kMarkStep + 2)),
      places_(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk + 2)) {}

void LineReader::decide(const char* chunk, std::size_t size) {
    // Everything before this chunk was ASCII, so whether the file is UTF-8
    // depends on this chunk and the rest, looked at once ahead of the lines.
    // A UTF-16 or UTF-32 mark opens the file: its high bytes come first.
    std::size_t markLength = 0;
    TextForm form = atStart_ ? markedForm(chunk, size, markLength) : TextForm::bytes;
    if (form == TextForm::bytes) form = TextForm::utf8;
    const bool units = form != TextForm::utf8;
    Utf8Validator utf8Check;
    UnitValidator unitCheck(units ? form : TextForm::utf16le);
    auto feed = [&](const char* data, std::size_t length) {
        if (units) unitCheck.feed(data, length);
        else utf8Check.feed(data, length);
    };
    auto broken = [&] { return units ? unitCheck.broken() : utf8Check.broken(); };
    auto valid = [&] { return units ? unitCheck.valid() : utf8Check.valid(); };
    if (units) feed(chunk + markLength, size - markLength);
    else feed(chunk, size);
    // The decision is taken on a bounded stretch, the next MiB, which is then
    // read again from memory: a file, like a stream, is read once, and a huge
    // file is not read whole before its first line. A broken sequence
    // further on stands as one '?'.
    // Not cleared first: a short file touches only the pages it fills.
    auto ahead = std::make_unique_for_overwrite<char[]>(kStreamLookAhead);
    std::size_t kept = 0;
    for (std::size_t got;
         !broken() && kept < kStreamLookAhead && (got = file_->read(ahead.get() + kept, kStreamLookAhead - kept)) > 0;) {
        feed(ahead.get() + kept, got);
        kept += got;
    }
    const bool ended = kept < kStreamLookAhead;
    decode_ = ended ? valid() : !broken();
    file_ = std::make_unique<ReplayedInput>(std::move(ahead), kept, std::move(file_));
    if (units && !decode_)
        brokenForm_ = form == TextForm::utf16le || form == TextForm::utf16be ? "UTF-16" : "UTF-32";
    if (decode_) {
        decoder_ = UnicodeToAnsi(form, keepWide_);
        skipMark_ = markLength;
    }
    decided_ = true;
}

bool LineReader::fill() {
    std::size_t got = file_->read(raw_.get(), kChunk);
    if (got == 0) return false;
    // Marking the raw chunk also tells whether it holds a byte above 127.
    if (!decode_ && markChunk(raw_.get(), got) && !decided_) decide(raw_.get(), got);
    if (decode_) {
        const char* data = raw_.get();
        if (atStart_) {
            data += skipMark_;
            got -= skipMark_;
        }
        if (!decoded_) decoded_ = std::make_unique_for_overwrite<char[]>(kChunk + 2 + kMarkStep);
        chunkWide_.clear();
        wideNext_ = 0;
        const std::size_t size = decoder_.decode(data, got, decoded_.get(), chunkWide_);
        chunkHasWideControls_ = holdsC1Controls(chunkWide_);
        markChunk(decoded_.get(), size);
    }
    atStart_ = false;
    return true;
}

bool LineReader::markChunk(char* data, std::size_t size) {
    // The sentinel ends every scan inside the buffer without a bounds test per
    // step; the marker's last step reads the zeros after it.
    data[size] = '\n';
    std::memset(data + size + 1, 0, kMarkStep);
    pos_ = data;
    end_ = data + size;
    base_ = data;
    ++chunkNumber_;
    const bool high = mark_(data, size + 1, endMarks_.get(), escapeMarks_.get());
    endWord_ = 0;
    endHits_ = endMarks_[0];
    return high;
}

}  // namespace quorvel
