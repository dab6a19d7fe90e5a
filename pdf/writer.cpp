// The document's writer: lines, chunks to the sink, object numbers and the closing table.
#include "pdf/writer.h"

#include <libdeflate.h>

#include <limits>
#include <new>
#include <stdexcept>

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

void PdfWriter::FreeCompressor::operator()(libdeflate_compressor* compressor) const noexcept {
    libdeflate_free_compressor(compressor);
}

void PdfWriter::useCompression() {
    // Level 1, the fastest: higher levels make page text a few percent
    // smaller in 1.5 to 3 times the time.
    compressor_.reset(libdeflate_alloc_compressor(1));
    if (!compressor_) throw std::bad_alloc();
}

void PdfWriter::beginCompressed() {
    if (!compressor_ || holding_) throw std::logic_error("no compressed stream can begin here");
    holding_ = true;
    heldFrom_ = pending_.size();
    flushAt_ = std::numeric_limits<std::size_t>::max();
}

void PdfWriter::endCompressed() {
    if (!holding_) throw std::logic_error("no compressed stream is open");
    const std::size_t size = pending_.size() - heldFrom_;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_.get(), size);
    // Compressed into the room after the data, then moved down over it: no
    // second buffer to keep.
    char* const out = pending_.room(bound);
    char* const data = pending_.data() + heldFrom_;
    const std::size_t written = libdeflate_zlib_compress(compressor_.get(), data, size, out, bound);
    if (written == 0) throw std::logic_error("compressed data exceeds its bound");
    std::memmove(data, out, written);
    pending_.truncate(heldFrom_ + written);
    position_ += static_cast<std::int64_t>(written) - static_cast<std::int64_t>(size);
    holding_ = false;
    flushAt_ = kFlushThreshold;
    if (pending_.size() > flushAt_) flush();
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
