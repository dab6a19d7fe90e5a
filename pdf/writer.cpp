// The document's writer: lines, chunks to the sink, object numbers and the closing table.
#include "pdf/writer.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pdf/numbers.h"

namespace quorvel {

void TextBuffer::reallocate(std::size_t needed) {
    std::size_t capacity = capacity_ < 65536 ? 65536 : capacity_;
    while (capacity < needed) capacity *= 2;
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void ObjectOffsets::push(std::int64_t offset) {
    if (size_ % kBlock == 0) blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlock * 5));
    ++size_;
    set(size_ - 1, offset);
}

void ObjectOffsets::set(std::size_t index, std::int64_t offset) {
    const std::uint64_t value = offset < 0 ? kUnwritten : static_cast<std::uint64_t>(offset);
    std::uint8_t* at = blocks_[index / kBlock].get() + index % kBlock * 5;
    for (int i = 0; i < 5; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int64_t ObjectOffsets::operator[](std::size_t index) const {
    const std::uint8_t* at = blocks_[index / kBlock].get() + index % kBlock * 5;
    std::uint64_t value = 0;
    for (int i = 0; i < 5; ++i) value |= std::uint64_t{at[i]} << (8 * i);
    return value == kUnwritten ? -1 : static_cast<std::int64_t>(value);
}

namespace {

// 8388607 as "8,388,607".
std::string grouped(std::int64_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

void PdfWriter::writeStreamKeyword() {
    constexpr std::string_view line = "stream\r\n";
    std::memcpy(startLine(line.size()), line.data(), line.size());
    pending_.grow(line.size());
    if (pending_.size() > flushAt_) flush();
}

// Compresses one stream at a time, on a thread of its own where the machine
// has a second processor: a page takes about as long to lay out as to
// compress, so the two go on side by side. A page is a matter of tens of
// microseconds, less than a sleeping thread takes to wake, so each side
// looks for the other's word a while before it sleeps.
class PdfWriter::Deflater {
public:
    Deflater() : compressor_(libdeflate_alloc_compressor(1)) {
        // Level 1, the fastest: higher levels make page text a few percent
        // smaller in 1.5 to 3 times the time.
        if (compressor_ == nullptr) throw std::bad_alloc();
        if (std::thread::hardware_concurrency() > 1) thread_ = std::thread([this] { work(); });
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (thread_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                state_.store(kStopping, std::memory_order_release);
            }
            changed_.notify_all();
            thread_.join();
        }
        libdeflate_free_compressor(compressor_);
    }

    // Takes a copy of `data` to compress; the stream before must have been collected.
    void submit(std::string_view data) {
        // The buffers are this side's while the worker is idle.
        input_.assign(data);
        if (!thread_.joinable()) {
            compress();
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            state_.store(kSubmitted, std::memory_order_release);
        }
        changed_.notify_all();
    }
    // The compressed stream, once it is done; valid until the next submit.
    std::string_view collect() {
        if (thread_.joinable()) {
            awaitState(kDone);
            state_.store(kIdle, std::memory_order_relaxed);
        }
        if (failed_) throw std::bad_alloc();
        return {output_.data(), size_};
    }

private:
    enum : int { kIdle, kSubmitted, kDone, kStopping };

    void compress() {
        failed_ = false;
        size_ = 0;
        try {
            const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, input_.size());
            if (output_.size() < bound) output_.resize(bound);
            size_ = libdeflate_zlib_compress(compressor_, input_.data(), input_.size(), output_.data(), bound);
            failed_ = size_ == 0;
        } catch (const std::exception&) {
            failed_ = true;
        }
    }

    // Until the state is `wanted` (or stopping): a while awake, then asleep.
    int awaitState(int wanted) {
        for (int spin = 0; spin < 20000; ++spin) {
            const int now = state_.load(std::memory_order_acquire);
            if (now == wanted || now == kStopping) return now;
#if defined(__SSE2__)
            _mm_pause();
#endif
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
            const int now = state_.load(std::memory_order_acquire);
            return now == wanted || now == kStopping;
        });
        return state_.load(std::memory_order_acquire);
    }

    void work() {
        while (awaitState(kSubmitted) != kStopping) {
            compress();
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                // A stop asked for meanwhile stands.
                int submitted = kSubmitted;
                state_.compare_exchange_strong(submitted, kDone, std::memory_order_acq_rel);
            }
            changed_.notify_all();
        }
    }

    libdeflate_compressor* const compressor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<int> state_{kIdle};
    // The worker's while a stream is submitted, the writer's otherwise.
    bool failed_ = false;
    std::string input_;
    std::vector<char> output_;
    std::size_t size_ = 0;
    std::thread thread_;
};

void PdfWriter::DeflaterDeleter::operator()(Deflater* deflater) const noexcept { delete deflater; }

void PdfWriter::useCompression() { deflater_.reset(new Deflater()); }

void PdfWriter::beginCompressed() {
    if (!deflater_ || holding_) throw std::logic_error("no compressed stream can begin here");
    holding_ = true;
    heldFrom_ = pending_.size();
    flushAt_ = std::numeric_limits<std::size_t>::max();
}

std::int64_t PdfWriter::settleCompressed() {
    if (!out_) return -1;
    const std::string_view data = deflater_->collect();
    // Into its place, what was written since moved along after it.
    const std::size_t tail = pending_.size() - outAt_;
    pending_.room(data.size());
    char* const at = pending_.data() + outAt_;
    std::memmove(at + data.size(), at, tail);
    std::memcpy(at, data.data(), data.size());
    pending_.grow(data.size());
    const auto size = static_cast<std::int64_t>(data.size());
    position_ += size;
    for (const std::int32_t number : openedAfterOut_) {
        const auto index = static_cast<std::size_t>(number) - 1;
        offsets_.set(index, offsets_[index] + size);
    }
    openedAfterOut_.clear();
    out_ = false;
    return size;
}

std::int64_t PdfWriter::endCompressed() {
    if (!holding_) throw std::logic_error("no compressed stream is open");
    // The stream that is out comes back into its place first; the held
    // data, at the end after it, then goes out in its turn.
    const std::size_t size = pending_.size() - heldFrom_;
    const std::int64_t previous = settleCompressed();
    const std::size_t start = pending_.size() - size;
    deflater_->submit(std::string_view(pending_.data() + start, size));
    pending_.truncate(start);
    position_ -= static_cast<std::int64_t>(size);
    holding_ = false;
    flushAt_ = kFlushThreshold;
    // Nothing is out now but the stream just handed over, at the end.
    if (pending_.size() > flushAt_) flush();
    out_ = true;
    outAt_ = pending_.size();
    flushAt_ = std::numeric_limits<std::size_t>::max();
    return previous;
}

std::int64_t PdfWriter::finishCompressed() {
    const std::int64_t size = settleCompressed();
    flushAt_ = kFlushThreshold;
    if (pending_.size() > flushAt_) flush();
    return size;
}

void PdfWriter::flush() {
    if (position_ > limits_.bytes)
        throw Error(Problem::formatLimit, "The document would be larger than " + grouped(limits_.bytes) +
                                              " bytes, the most that one PDF file can address.");
    // Written at once, on this thread: through the descriptor the run keeps
    // open a chunk costs little more than its copy into the system's cache.
    const std::string_view text = pending_.view();
    pending_.clear();
    try {
        sink_.write(text);
    } catch (const Error& e) {
        const std::string& reason = e.reason();
        throw Error(Problem::unwritable, "File '" + path_ + "' could not be written.\r" + reason, path_, reason);
    } catch (const std::exception& e) {
        throw Error(Problem::unwritable, "File '" + path_ + "' could not be written.\r" + e.what(), path_, e.what());
    }
}

std::int32_t PdfWriter::newObject() {
    if (static_cast<std::int64_t>(offsets_.size()) >= limits_.objects)
        throw Error(Problem::formatLimit, "The document needs more than " + grouped(limits_.objects) +
                                              " objects, the most that one PDF file can number.");
    offsets_.push(-1);
    return objectCount();
}

void PdfWriter::openObject(std::int32_t number) {
    if (holding_) throw std::logic_error("object opened inside a compressed stream");
    if (out_) openedAfterOut_.push_back(number);
    if (number < 1 || static_cast<std::size_t>(number) > offsets_.size()) throw std::out_of_range("object number");
    offsets_.set(static_cast<std::size_t>(number) - 1, position_);
    writeLine((PdfLine() << number << " 0 obj").view());
}

void PdfWriter::settleVersion() {
    if (minor_ <= 2) return;
    const char digit = static_cast<char>('0' + minor_);
    if (position_ == static_cast<std::int64_t>(pending_.size()) && pending_.size() > 7)
        pending_.data()[7] = digit;
    else
        sink_.overwrite(7, std::string_view(&digit, 1));
}

void PdfWriter::writeHeader() {
    writeLine("%PDF-1.2");
    writeLine("%\xE2\xE3\xCF\xD3");
}

void PdfWriter::writeEnd(std::int32_t root, std::int32_t info) {
    // Readers find the table through the keyword line, so startxref names it.
    const std::int64_t table = position_;
    writeLine("xref");
    writeLine((PdfLine() << "0 " << std::int64_t{objectCount()} + 1).view());
    writeLine("0000000000 65535 f ");
    for (std::size_t i = 0; i < offsets_.size(); ++i)
        writeLine((PdfLine().offset(offsets_[i]) << " 00000 n ").view());

    writeLine("trailer");
    writeLine("<<");
    writeLine((PdfLine() << "/Size " << std::int64_t{objectCount()} + 1).view());
    writeLine("/Root " + reference(root));
    writeLine("/Info " + reference(info));
    writeLine(">>");
    writeLine("startxref");
    writeLine((PdfLine() << table).view());
    writeLine("%%EOF", true);
}

std::string reference(std::int64_t number) { return std::string((PdfLine() << number << " 0 R").view()); }

}  // namespace quorvel
