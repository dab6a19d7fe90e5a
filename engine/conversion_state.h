// The one record through which the procedures of a conversion share their data.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// Fixed point: a signed count of ten-thousandths (an exact decimal with four places).
using Fixed = std::int64_t;
inline constexpr Fixed kFixedOne = 10000;

// Storing into or reading a slot outside 1 to 5000: the document has outgrown
// what one file can number.
class TableOverflow : public std::out_of_range {
public:
    TableOverflow() : std::out_of_range("Subscript out of range") {}
};

// 5000 slots with indices 1 to 5000, allocated once with the state.
template <typename T>
class SlotTable {
public:
    static constexpr int kSlots = 5000;

    void set(std::int64_t n, T value) { slots_[index(n)] = value; }
    T get(std::int64_t n) const { return slots_[index(n)]; }

private:
    static std::size_t index(std::int64_t n) {
        if (n < 1 || n > kSlots) throw TableOverflow();
        return static_cast<std::size_t>(n - 1);
    }
    std::array<T, kSlots> slots_{};
};

// Pending output text. Appending copies bytes into memory that is kept from
// flush to flush, with none of the per-call work of a general string.
class TextBuffer {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    char* data() { return data_.get(); }
    void clear() { size_ = 0; }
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
    void reallocate(std::size_t needed) {
        std::size_t capacity = capacity_ < 65536 ? 65536 : capacity_;
        while (capacity < needed) capacity *= 2;
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// What one run has met that decides whether its document is complete.
struct RunStatus {
    int reported = 0;           // failures shown in a message box during this run
    bool writeFailed = false;   // a flush of the output did not reach the file
    std::string writeReason;    // the system's words for the first such failure
};

class OutputFile;
class WorldText;

struct ConversionState {
    // Byte position at which the next output line begins. Wider than the
    // original 32 bits so that a huge output cannot wrap around.
    std::int64_t filepos = 0;
    std::int32_t pagecount = 0;
    std::int32_t linecount = 0;
    std::int32_t pageheight = 0;
    std::int32_t pagewidth = 0;
    SlotTable<std::int64_t> objoffsets;
    SlotTable<std::int32_t> pageobjs;
    std::int32_t linesperpage = 0;
    std::int32_t objcount = 0;
    std::int32_t pagesobj = 0;
    std::int32_t encodingobj = 0;
    std::int32_t resourcesobj = 0;
    std::string docauthor;
    std::string doccreator;
    std::string dockeywords;
    std::string docsubject;
    std::string doctitle;
    std::string basefont;
    Fixed pointsize = 0;
    Fixed leading = 0;
    std::int16_t pagerotation = 0;
    std::int32_t infoobj = 0;
    std::int32_t catalogobj = 0;
    double footerx = 0;
    std::int32_t footery = 0;
    std::string infile;
    std::string outfile;
    OutputFile* output = nullptr;  // where flushed text goes, open for the whole run
    std::int32_t maxchars = 0;
    // Columns from one tab stop to the next; 0 keeps tabs as they are. Not
    // reset by a conversion: the window always uses 8, the command line its option.
    std::int32_t tabSize = 8;
    TextBuffer outbuffer;
    std::string cmdfile;

    // Characters outside Windows-1252. The caller's choices, kept from run to
    // run: a fontconfig pattern to look in first (empty: the standard font's
    // kind), or none at all, which shows them as "?".
    std::string fallbackPattern;
    bool noFallback = false;
    // Of one run: its fallback fonts and the lines using them, set up at the
    // first such character (the module that holds them is loaded then); the
    // characters no installed font covers, shown as "?"; the PDF version the
    // document's objects need (the header's "1.2" names the least).
    std::shared_ptr<WorldText> world;
    std::int64_t missingCharacters = 0;
    char32_t firstMissing = 0;
    int pdfMinor = 2;

    RunStatus status;
};

}  // namespace quorvel
