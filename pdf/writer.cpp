// The document's writer: lines, chunks to the sink, object numbers and the closing table.
#include "pdf/writer.h"

#include <libdeflate.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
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

std::uint64_t ObjectOffsets::raw(std::size_t index) const {
    const std::uint8_t* at = blocks_[index / kBlock].get() + index % kBlock * 5;
    std::uint64_t value = 0;
    for (int i = 0; i < 5; ++i) value |= std::uint64_t{at[i]} << (8 * i);
    return value;
}

std::int64_t ObjectOffsets::operator[](std::size_t index) const {
    const std::uint64_t value = raw(index);
    return value == kUnwritten ? -1 : static_cast<std::int64_t>(value);
}

void ObjectOffsets::setPacked(std::size_t index, std::int32_t stream, std::int32_t slot) {
    const std::uint64_t value =
        kPacked | (static_cast<std::uint64_t>(stream) << 16) | static_cast<std::uint64_t>(slot & 0xFFFF);
    std::uint8_t* at = blocks_[index / kBlock].get() + index % kBlock * 5;
    for (int i = 0; i < 5; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool ObjectOffsets::packed(std::size_t index, std::int32_t& stream, std::int32_t& slot) const {
    const std::uint64_t value = raw(index);
    if (value == kUnwritten || (value & kPacked) == 0) return false;
    stream = static_cast<std::int32_t>((value & ~kPacked) >> 16);
    slot = static_cast<std::int32_t>(value & 0xFFFF);
    return true;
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

namespace {

// One compressor and what it made last.
class Compressor {
public:
    Compressor() : compressor_(libdeflate_alloc_compressor(1)) {
        // Level 1, the fastest: higher levels make page text a few percent
        // smaller in 1.5 to 3 times the time.
        if (compressor_ == nullptr) throw std::bad_alloc();
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() { libdeflate_free_compressor(compressor_); }

    // False when memory ran out; the result is then empty.
    bool compress(std::string_view data) {
        size_ = 0;
        try {
            const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, data.size());
            if (output_.size() < bound) output_.resize(bound);
            size_ = libdeflate_zlib_compress(compressor_, data.data(), data.size(), output_.data(), bound);
        } catch (const std::exception&) {
            return false;
        }
        return size_ > 0;
    }
    std::string_view result() const { return {output_.data(), size_}; }

private:
    libdeflate_compressor* const compressor_;
    std::vector<char> output_;
    std::size_t size_ = 0;
};

}  // namespace

// Compresses the pages' streams on a thread of its own where the machine has
// a second processor, two of them queued at most; a page the queue has no
// room for is compressed by the writer itself, so that both processors
// compress while the text is laid out. Each side sleeps on a condition
// until the other's word: a wait that spun took three to six times the
// processor time of the whole plain run on a busy machine.
class PdfWriter::Deflater {
public:
    Deflater() {
        if (std::thread::hardware_concurrency() <= 1) return;
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had (too little memory or too many threads):
            // the writer compresses every page itself, to the same bytes.
        }
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (thread_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                stopping_.store(true, std::memory_order_release);
            }
            changed_.notify_all();
            thread_.join();
        }
    }

    // Queues `data`, taking its text (it gets an old buffer back); false
    // when the queue is full (or there is no thread).
    bool trySubmit(std::string& data) {
        Slot& slot = slots_[submitNext_];
        if (!thread_.joinable() || slot.state.load(std::memory_order_acquire) != kIdle) return false;
        slot.input.swap(data);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slot.state.store(kSubmitted, std::memory_order_release);
        }
        changed_.notify_all();
        submitNext_ ^= 1;
        return true;
    }
    // Whether the oldest stream queued is done.
    bool ready() const { return slots_[collectNext_].state.load(std::memory_order_acquire) == kDone; }
    // The oldest stream queued, compressed, once it is; valid until the next call.
    std::string_view collect() {
        Slot& slot = slots_[collectNext_];
        await([&] { return slot.state.load(std::memory_order_acquire) == kDone; });
        collectNext_ ^= 1;
        if (!slot.fine) throw std::bad_alloc();
        collected_.assign(slot.compressor.result().begin(), slot.compressor.result().end());
        slot.state.store(kIdle, std::memory_order_release);
        return {collected_.data(), collected_.size()};
    }
    // Compresses `data` on the caller's thread; valid until the next call.
    std::string_view compressHere(std::string_view data) {
        if (!own_.compress(data)) throw std::bad_alloc();
        return own_.result();
    }

private:
    enum : int { kIdle, kSubmitted, kDone };
    struct Slot {
        std::atomic<int> state{kIdle};
        std::string input;  // the worker's while submitted
        Compressor compressor;
        bool fine = true;
    };

    template <typename Done>
    void await(Done done) {
        if (done()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, done);
    }

    void work() {
        for (int next = 0;; next ^= 1) {
            Slot& slot = slots_[next];
            await([&] {
                return slot.state.load(std::memory_order_acquire) == kSubmitted || stopping_.load(std::memory_order_acquire);
            });
            if (slot.state.load(std::memory_order_acquire) != kSubmitted) return;
            slot.fine = slot.compressor.compress(slot.input);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                slot.state.store(kDone, std::memory_order_release);
            }
            changed_.notify_all();
        }
    }

    Slot slots_[2];
    int submitNext_ = 0;   // the writer's
    int collectNext_ = 0;  // the writer's
    std::string collected_;
    Compressor own_;       // the writer's own
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

void PdfWriter::DeflaterDeleter::operator()(Deflater* deflater) const noexcept { delete deflater; }

void PdfWriter::useCompression() { deflater_.reset(new Deflater()); }

void PdfWriter::beginCompressed() {
    if (!deflater_ || holding_) throw Error(Problem::internal, "no compressed stream can begin here");
    holding_ = true;
    heldFrom_ = pending_.size();
    flushAt_ = std::numeric_limits<std::size_t>::max();
}

void PdfWriter::writeLength(std::int32_t lengthObject, std::int64_t length) {
    writeObject(lengthObject, (PdfLine() << length).view());
}

void PdfWriter::writeObject(std::int32_t number, std::string_view value) {
    openObject(number);
    writeLine(value);
    closeObject();
}

void PdfWriter::writeStream(std::int32_t number, std::string_view dictionary, std::string_view data, DataEnd ending) {
    openObject(number);
    writeLine("<<");
    if (!dictionary.empty()) writeLine(dictionary);
    writeLine((PdfLine() << "/Length " << static_cast<std::int64_t>(data.size())).view());
    writeLine(">>");
    writeStreamKeyword();
    // Data of its own line end has it inside the length; other data gets one
    // after it, outside.
    if (ending == DataEnd::own && !data.empty()) data.remove_suffix(1);
    writeLine(data);
    writeLine("endstream");
    closeObject();
}

void PdfWriter::beginContent(std::int32_t number, std::int32_t lengthObject) {
    openObject(number);
    writeLine("<<");
    writeLine((PdfLine() << "/Length " << lengthObject << " 0 R").view());
    if (compressing()) writeLine("/Filter /FlateDecode");
    writeLine(">>");
    writeStreamKeyword();
    inBody_ = true;
    contentLength_ = lengthObject;
    contentStart_ = position_;
    if (compressing()) beginCompressed();
}

void PdfWriter::endContent() {
    if (compressing()) {
        // The length is known once the stream is compressed, which may be
        // while the next page is laid out: it is written then.
        endCompressed(contentLength_);
        return;
    }
    const std::int64_t length = position_ - contentStart_;
    writeLine("endstream");
    closeObject();
    writeLength(contentLength_, length);
}

void PdfWriter::settleOldest() {
    const std::string_view data = deflater_->collect();
    Hole hole = std::move(holes_.front());
    holes_.pop_front();
    // Into its place, what was written since moved along after it.
    const std::size_t tail = pending_.size() - hole.at;
    pending_.room(data.size());
    char* const at = pending_.data() + hole.at;
    std::memmove(at + data.size(), at, tail);
    std::memcpy(at, data.data(), data.size());
    pending_.grow(data.size());
    for (Hole& later : holes_) later.at += data.size();
    const auto size = static_cast<std::int64_t>(data.size());
    position_ += size;
    for (const std::int32_t number : hole.openedAfter) {
        const auto index = static_cast<std::size_t>(number) - 1;
        offsets_.set(index, offsets_[index] + size);
    }
    // Streams come back in the order they went out.
    for (Length& length : lengths_)
        if (length.size < 0) {
            length.size = size;
            break;
        }
}

void PdfWriter::writeLengthsBut(std::size_t kept) {
    while (lengths_.size() > kept) {
        while (lengths_.front().size < 0) settleOldest();
        writeLength(lengths_.front().object, lengths_.front().size);
        lengths_.pop_front();
    }
}

void PdfWriter::sendSettled() {
    // What stands before the oldest stream still out is final.
    const std::size_t settled = holes_.empty() ? pending_.size() : holes_.front().at;
    if (settled <= kFlushThreshold) return;
    if (settled == pending_.size()) {
        flush();
        return;
    }
    flushFront(settled);
    for (Hole& hole : holes_) hole.at -= settled;
}

void PdfWriter::endCompressed(std::int32_t lengthObject) {
    if (!holding_) throw Error(Problem::internal, "no compressed stream is open");
    holding_ = false;
    // The data is taken out, so that the streams that came back meanwhile
    // go in their places before it.
    held_.assign(pending_.data() + heldFrom_, pending_.size() - heldFrom_);
    pending_.truncate(heldFrom_);
    position_ -= static_cast<std::int64_t>(held_.size());
    while (!holes_.empty() && deflater_->ready()) settleOldest();
    if (deflater_->trySubmit(held_)) {
        // Its place is kept; until it comes back, positions after it count it as empty.
        holes_.push_back({pending_.size(), {}});
        lengths_.push_back({lengthObject, -1});
    } else {
        const std::string_view data = deflater_->compressHere(held_);
        pending_.append(data);
        position_ += static_cast<std::int64_t>(data.size());
        lengths_.push_back({lengthObject, static_cast<std::int64_t>(data.size())});
    }
    // Compressed data ends anywhere: the end of line before the keyword is
    // its own, outside the length.
    writeLine("");
    writeLine("endstream");
    closeObject();
    // A stream's length object follows the object of the stream two after
    // it, wherever it was compressed and whenever it came back: the same
    // text gives the same bytes.
    writeLengthsBut(2);
    sendSettled();
    // Nothing goes out past a stream still out.
    flushAt_ = holes_.empty() ? kFlushThreshold : std::numeric_limits<std::size_t>::max();
}

void PdfWriter::finishCompressed() {
    if (!deflater_) return;
    writeLengthsBut(0);
    flushAt_ = kFlushThreshold;
    if (pending_.size() > flushAt_) flush();
}

void PdfWriter::flushFront(std::size_t count) {
    const std::size_t rest = pending_.size() - count;
    send(std::string_view(pending_.data(), count));
    std::memmove(pending_.data(), pending_.data() + count, rest);
    pending_.truncate(rest);
}

void PdfWriter::flush() {
    const std::string_view text = pending_.view();
    pending_.clear();
    send(text);
}

void PdfWriter::send(std::string_view text) {
    if (position_ > limits_.bytes)
        throw Error(Problem::formatLimit, "The document would be larger than " + grouped(limits_.bytes) +
                                              " bytes, the most that one PDF file can address.");
    // Written at once, on this thread: through the descriptor the run keeps
    // open a chunk costs little more than its copy into the system's cache.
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
    if (holding_) throw Error(Problem::internal, "object opened inside a compressed stream");
    for (Hole& hole : holes_) hole.openedAfter.push_back(number);
    if (number < 1 || static_cast<std::size_t>(number) > offsets_.size()) throw Error(Problem::internal, "object number out of range");
    if (objectOpen_) throw Error(Problem::internal, "object opened inside another");
    offsets_.set(static_cast<std::size_t>(number) - 1, position_);
    writeLine((PdfLine() << number << " 0 obj").view());
    objectOpen_ = true;
}

void PdfWriter::closeObject() {
    if (!objectOpen_) throw Error(Problem::internal, "no object is open");
    writeLine("endobj");
    objectOpen_ = false;
}

bool PdfWriter::headerPending() {
    if (!sink_.rewritable()) {
        // Sent or not, the streams still out count: with every one in place,
        // a document that never passed the threshold has sent nothing, and
        // one that did has sent its header wherever they were compressed.
        while (!holes_.empty()) settleOldest();
        if (position_ > static_cast<std::int64_t>(kFlushThreshold)) return false;
    }
    return position_ == static_cast<std::int64_t>(pending_.size()) && pending_.size() > 7;
}

void PdfWriter::settleVersion() {
    if (minor_ <= declared_) return;
    const char digit = static_cast<char>('0' + minor_);
    if (headerPending()) {
        pending_.data()[7] = digit;
    } else if (!sink_.rewritable()) {
        return;  // the catalog names it
    } else {
        try {
            sink_.overwrite(7, std::string_view(&digit, 1));
        } catch (const Error& e) {
            const std::string& reason = e.reason();
            throw Error(Problem::unwritable, "File '" + path_ + "' could not be written.\r" + reason, path_, reason);
        }
    }
    declared_ = minor_;
}

void PdfWriter::writeHeader() {
    writeLine("%PDF-1.2");
    writeLine("%\xE2\xE3\xCF\xD3");
}

namespace {

// Objects an object stream holds: small enough that a reader that wants one
// inflates little.
constexpr std::size_t kPackedPerStream = 500;

// Compressed at the fastest level, as page text is: the structure's
// objects are as large as the text, and the highest level took ten times
// the time of the whole plain conversion.
std::string_view deflateInto(std::unique_ptr<libdeflate_compressor, PdfWriter::PackerDeleter>& owner,
                             std::unique_ptr<char[]>& out, std::size_t& room, std::string_view data) {
    if (!owner) {
        owner.reset(libdeflate_alloc_compressor(1));
        if (!owner) throw std::bad_alloc();
    }
    libdeflate_compressor* const compressor = owner.get();
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, data.size());
    if (room < bound) {
        out = std::make_unique_for_overwrite<char[]>(bound);
        room = bound;
    }
    const std::size_t size = libdeflate_zlib_compress(compressor, data.data(), data.size(), out.get(), room);
    if (size == 0) throw std::bad_alloc();
    return {out.get(), size};
}

}  // namespace

void PdfWriter::PackerDeleter::operator()(libdeflate_compressor* compressor) const noexcept {
    libdeflate_free_compressor(compressor);
}

void PdfWriter::packObject(std::int32_t number, std::string_view value) {
    if (number < 1 || static_cast<std::size_t>(number) > offsets_.size())
        throw Error(Problem::internal, "object number out of range");
    packedNumbers_.push_back(number);
    packedStarts_.push_back(packedBodies_.size());
    packedBodies_.append(value);
    packedBodies_.push_back('\n');
    requireVersion(5);
    if (packedNumbers_.size() >= kPackedPerStream) writePacked();
}

void PdfWriter::writePacked() {
    if (packedNumbers_.empty()) return;
    anyPacked_ = true;
    const std::int32_t stream = newObject();
    std::string& head = packedHead_;
    head.clear();
    for (std::size_t i = 0; i < packedNumbers_.size(); ++i) {
        offsets_.setPacked(static_cast<std::size_t>(packedNumbers_[i]) - 1, stream, static_cast<std::int32_t>(i));
        head += std::to_string(packedNumbers_[i]);
        head += ' ';
        head += std::to_string(packedStarts_[i]);
        head += ' ';
    }
    const std::size_t headSize = head.size();
    head += packedBodies_;
    const std::string_view data = deflateInto(packer_, packedOut_, packedRoom_, head);
    writeStream(stream,
                "/Type /ObjStm /N " + std::to_string(packedNumbers_.size()) + " /First " +
                    std::to_string(headSize) + " /Filter /FlateDecode",
                data);
    packedNumbers_.clear();
    packedStarts_.clear();
    packedBodies_.clear();
}

void PdfWriter::writeCrossReferenceStream(std::int32_t root, std::int32_t info, std::string_view identifier) {
    const std::int32_t self = newObject();
    const std::int64_t table = position_;
    offsets_.set(static_cast<std::size_t>(self) - 1, table);
    // Each entry: its type, then five bytes (an offset, or an object
    // stream's number), then two (a generation, or a slot).
    const std::size_t count = offsets_.size() + 1;
    std::string entries(count * 8, '\0');
    entries[5] = entries[6] = '\xFF';  // object 0, free, generation 65535
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        char* at = entries.data() + (i + 1) * 8;
        std::int32_t stream = 0, slot = 0;
        std::uint64_t field = 0, second = 0;
        if (offsets_.packed(i, stream, slot)) {
            at[0] = 2;
            field = static_cast<std::uint64_t>(stream);
            second = static_cast<std::uint64_t>(slot);
        } else if (const std::int64_t offset = offsets_[i]; offset >= 0) {
            at[0] = 1;
            field = static_cast<std::uint64_t>(offset);
        } else {
            continue;  // numbered, never written: free
        }
        for (int k = 0; k < 5; ++k) at[1 + k] = static_cast<char>(field >> (8 * (4 - k)));
        at[6] = static_cast<char>(second >> 8);
        at[7] = static_cast<char>(second);
    }
    std::string dictionary = "/Type /XRef /Size " + std::to_string(count) + " /W [ 1 5 2 ] /Root " +
                             reference(root) + " /Info " + reference(info);
    if (!identifier.empty()) dictionary += " /ID " + std::string(identifier);
    dictionary += " /Filter /FlateDecode";
    writeStream(self, dictionary, deflateInto(packer_, packedOut_, packedRoom_, entries));
    writeLine("startxref");
    writeLine((PdfLine() << table).view());
    writeLine("%%EOF", true);
}

void PdfWriter::writeEnd(std::int32_t root, std::int32_t info, std::string_view identifier) {
    endBody();
    writePacked();
    if (anyPacked_) {
        writeCrossReferenceStream(root, info, identifier);
        return;
    }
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
    if (!identifier.empty()) writeLine("/ID " + std::string(identifier));
    writeLine(">>");
    writeLine("startxref");
    writeLine((PdfLine() << table).view());
    writeLine("%%EOF", true);
}

std::string reference(std::int64_t number) { return std::string((PdfLine() << number << " 0 R").view()); }

}  // namespace quorvel
