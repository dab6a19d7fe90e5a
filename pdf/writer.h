// The document's one writer: every byte goes through it, so it alone knows
// the byte count, numbers the objects, records where each begins, and keeps
// the version the header names.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/file_access.h"

struct libdeflate_compressor;

namespace quorvel {

// Pending output text. Appending copies bytes into memory that is kept from
// flush to flush, with none of the per-call work of a general string.
class TextBuffer {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    char* data() { return data_.get(); }
    void clear() { size_ = 0; }
    // Drops everything from `size` on.
    void truncate(std::size_t size) { size_ = size; }
    // Room for `extra` more characters; returns where they go. Commit them with `grow`.
    char* room(std::size_t extra) {
        if (capacity_ - size_ < extra) reallocate(size_ + extra);
        return data_.get() + size_;
    }
    void grow(std::size_t added) { size_ += added; }
    void append(std::string_view text) {
        if (!text.empty()) std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
    }

private:
    void reallocate(std::size_t needed);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Pending text above this many characters is appended to the output file.
inline constexpr std::size_t kFlushThreshold = 32000;

// What one PDF file can hold: object numbers up to 8,388,607, and offsets of
// ten digits in the cross-reference table. Tests lower them.
struct FileLimits {
    std::int64_t objects = 8'388'607;
    std::int64_t bytes = 9'999'999'999;
};

// Where each object begins, five bytes an offset (ten digits fit in 40 bits),
// in blocks that are never moved: a hundred thousand pages cost about 1.5 MB.
class ObjectOffsets {
public:
    std::size_t size() const { return size_; }
    void push(std::int64_t offset);
    void set(std::size_t index, std::int64_t offset);
    // -1 for an object numbered but not written.
    std::int64_t operator[](std::size_t index) const;
    // An object packed into object stream `stream` as its `slot`th; which
    // stream and slot, where one is.
    void setPacked(std::size_t index, std::int32_t stream, std::int32_t slot);
    bool packed(std::size_t index, std::int32_t& stream, std::int32_t& slot) const;

private:
    static constexpr std::size_t kBlock = 65536;  // offsets a block
    static constexpr std::uint64_t kUnwritten = 0xFF'FFFF'FFFF;
    // Above every offset: a packed object's stream number and slot below it.
    static constexpr std::uint64_t kPacked = std::uint64_t{1} << 39;
    std::uint64_t raw(std::size_t index) const;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t size_ = 0;
};

class PdfWriter {
public:
    // `sink` takes the document a chunk at a time; `path` names it in messages.
    PdfWriter(OutputFile& sink, std::string path, FileLimits limits = {})
        : sink_(sink), path_(std::move(path)), limits_(limits) {}
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Bytes of the document so far, those still pending included: where the
    // next line begins.
    std::int64_t position() const { return position_; }

    // Adds `text` and a CR. Past the threshold, or with `flush`, the pending
    // text goes to the sink; a sink that fails throws Error(unwritable).
    void writeLine(std::string_view text, bool flush = false) {
        const std::size_t total = text.size() + 1;
        char* at = startLine(total);
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        endLine(at + text.size(), total, flush);
    }

    // A line made of a fixed head, a text and a fixed tail: the form of every
    // page text line, kept inline because it runs once per input line.
    template <std::size_t HeadSize, std::size_t TailSize>
    void writeLine(const char (&head)[HeadSize], std::string_view text, const char (&tail)[TailSize]) {
        constexpr std::size_t headLength = HeadSize - 1;
        constexpr std::size_t tailLength = TailSize - 1;
        const std::size_t total = headLength + text.size() + tailLength + 1;
        char* at = startLine(total);
        std::memcpy(at, head, headLength);
        if (!text.empty()) std::memcpy(at + headLength, text.data(), text.size());
        std::memcpy(at + headLength + text.size(), tail, tailLength);
        endLine(at + total - 1, total);
    }

    // Counts a line of `total` bytes, its CR included, and returns where it
    // goes in the pending output, with `slack` more bytes that may be
    // scribbled on. Its maker fills it in and ends it with endLine.
    char* startLine(std::size_t total, std::size_t slack = 0) {
        position_ += static_cast<std::int64_t>(total);
        return pending_.room(total + slack);
    }
    // Ends the line that startLine placed, `at` being its last byte: its CR.
    void endLine(char* at, std::size_t total, bool flush = false) {
        *at = '\r';
        pending_.grow(total);
        if (pending_.size() > flushAt_ || flush) this->flush();
    }

    // Room for a line whose length is known only once it is made: `room`
    // bytes at most. Nothing is counted until countLine ends it.
    char* lineRoom(std::size_t room) { return pending_.room(room); }
    // Counts and ends the line made at lineRoom, `at` being its last byte.
    void countLine(char* at, std::size_t total) {
        position_ += static_cast<std::int64_t>(total);
        endLine(at, total);
    }

    // From now on the data of the content streams (beginContent to
    // endContent) is compressed with Flate, on a thread of its own while the
    // next page is laid out.
    void useCompression();
    bool compressing() const { return deflater_ != nullptr; }

    // Object `number`, a stream of data known whole: its dictionary's other
    // entries (a line, or empty), its /Length, the data. `ending`: whether an
    // end of line follows the data outside its length, or the data's own
    // last byte, a CR, ends its line. Closes the object.
    enum class DataEnd { separate, own };
    void writeStream(std::int32_t number, std::string_view dictionary, std::string_view data,
                     DataEnd ending = DataEnd::separate);
    // Object `number`, a stream whose data is written next, line by line, up
    // to endContent; its length, counted as it is written (compressed, where
    // asked), goes into object `lengthObject`, written after it.
    void beginContent(std::int32_t number, std::int32_t lengthObject);
    // Ends the stream begun last and its object. A compressed stream's data is
    // compressed here or handed to the compressing thread, its place kept:
    // until it comes back, positions after it count it as empty, and the
    // objects opened there are set right then. Its length object follows the
    // object of the stream two after it (or the last stream's), so that where
    // it stands does not depend on timing.
    void endContent();
    // Waits for the streams still out and puts them in their places.
    void finishCompressed();

    // Sends the pending text to the sink now. Throws Error(formatLimit) once
    // the document is past the largest file the table can address.
    void flush();

    // The next object number, for an object written now or later. Throws
    // Error(formatLimit) past the most objects a file can number.
    std::int32_t newObject();
    // Records the position as where object `number` begins and writes its
    // "n 0 obj" line. An object written again takes the later place. Never
    // inside a stream.
    void openObject(std::int32_t number);
    // Ends the object opened last.
    void closeObject();
    // Object `number` of one line, `value`.
    void writeObject(std::int32_t number, std::string_view value);
    std::int32_t objectCount() const { return static_cast<std::int32_t>(offsets_.size()); }

    // The document needs at least PDF 1.`minor`; the version only goes up.
    // It goes into the header line written at the start, in the pending
    // output while that still holds the header, else in the sink: at once
    // when it is needed before the first page, else when the body ends. A
    // document streamed out whose header is gone by then names the version
    // in its catalog instead (catalogVersion).
    void requireVersion(int minor) {
        if (minor <= minor_) return;
        minor_ = minor;
        if (!inBody_) settleVersion();
    }
    int version() const { return minor_; }
    // The version the catalog must name, as its header says less; 0 when
    // the header names the document's version.
    int catalogVersion() const { return minor_ > declared_ ? minor_ : 0; }
    // The pages and all they use are written: the version they need goes
    // into the header now.
    void endBody() {
        if (inBody_) settleVersion();
        inBody_ = false;
    }

    // Object `number`, whose body is `value`, packed with the next ones into
    // a compressed object stream (PDF 1.5) instead of standing on its own:
    // the many small objects of a structure tree. A document with packed
    // objects ends in a cross-reference stream.
    void packObject(std::int32_t number, std::string_view value);

    // "%PDF-1.2" and a line of high bytes that marks the file as binary.
    void writeHeader();
    // The cross-reference table of every object, the trailer naming `root`
    // and `info` (and `identifier`, two hexadecimal strings, where given),
    // and "%%EOF", whose line sends out all pending text. After packed
    // objects, a cross-reference stream holds the table and the trailer.
    void writeEnd(std::int32_t root, std::int32_t info, std::string_view identifier = {});

private:
    // The line that opens a stream's data. It ends in CR LF, not the lone CR
    // of every other line: a reader must not take a CR alone there as the end
    // of the keyword.
    void writeStreamKeyword();
    void settleVersion();
    // Whether the header is still in the pending output, unsent, for certain:
    // for a stream, decided by the document's length alone, so that whether
    // it was sent never depends on how fast the compressed pages came back.
    bool headerPending();
    void beginCompressed();
    void endCompressed(std::int32_t lengthObject);
    // The object `lengthObject` holding a stream's `length`.
    void writeLength(std::int32_t lengthObject, std::int64_t length);

    class Deflater;
    struct DeflaterDeleter {
        void operator()(Deflater* deflater) const noexcept;
    };
    // A stream out being compressed: where in the pending text it goes, its
    // length object, and the objects opened after it, whose offsets count it
    // as empty until it is back.
    struct Hole {
        std::size_t at = 0;
        std::vector<std::int32_t> openedAfter;
    };
    // Puts the oldest stream out in its place and notes its size.
    void settleOldest();
    // Sends what stands before the oldest stream out once it is enough.
    void sendSettled();
    // Writes the length objects of the compressed streams but the last
    // `kept`, in order, once their sizes are known.
    void writeLengthsBut(std::size_t kept);
    // Sends the first `count` pending bytes.
    void flushFront(std::size_t count);
    void send(std::string_view text);

    // Writes the objects packed so far as one object stream.
    void writePacked();
    void writeCrossReferenceStream(std::int32_t root, std::int32_t info, std::string_view identifier);

    OutputFile& sink_;
    std::string path_;
    // Objects waiting to be packed: their numbers, and their bodies one after another.
    std::vector<std::int32_t> packedNumbers_;
    std::vector<std::size_t> packedStarts_;
    std::string packedBodies_;
    std::string packedHead_;
    bool anyPacked_ = false;
public:
    struct PackerDeleter {
        void operator()(libdeflate_compressor* compressor) const noexcept;
    };

private:
    std::unique_ptr<libdeflate_compressor, PackerDeleter> packer_;  // made at the first object stream
    std::unique_ptr<char[]> packedOut_;
    std::size_t packedRoom_ = 0;
    std::int64_t position_ = 0;
    TextBuffer pending_;
    // Past this many pending characters they go to the sink: never while a
    // compressed stream is held, as it is compressed whole.
    std::size_t flushAt_ = kFlushThreshold;
    std::unique_ptr<Deflater, DeflaterDeleter> deflater_;
    bool holding_ = false;      // between beginCompressed and endCompressed
    std::size_t heldFrom_ = 0;  // where in the pending text the held data starts
    std::deque<Hole> holes_;  // oldest first
    std::string held_;        // the stream's data on its way to be compressed
    // The compressed streams whose length objects are still to be written,
    // oldest first, each with its size once known (-1 while it is out).
    struct Length {
        std::int32_t object = 0;
        std::int64_t size = -1;
    };
    std::deque<Length> lengths_;
    FileLimits limits_;
    ObjectOffsets offsets_;  // of objects 1, 2, ...
    bool objectOpen_ = false;
    bool inBody_ = false;  // a page's content has begun, and the body has not ended
    // Of the content stream being written.
    std::int32_t contentLength_ = 0;  // its length object
    std::int64_t contentStart_ = 0;   // where its data begins
    int minor_ = 2;
    int declared_ = 2;  // the version the header names
};

// "n 0 R"
std::string reference(std::int64_t number);

}  // namespace quorvel
