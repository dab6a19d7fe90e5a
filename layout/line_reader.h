// Reads the input text line by line in Windows-1252, a chunk at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/file_access.h"

namespace quorvel {

// A line ends at CR, CR LF or a lone LF; a terminator at the very end of the
// input yields no further empty line. A file that is valid UTF-8 and holds a
// byte above 127 is decoded into Windows-1252 (a leading byte-order mark is
// dropped); any other file is taken byte for byte.
class LineReader {
public:
    static constexpr std::size_t kMaxWatched = 8;

    // Opens `path` and checks its encoding. Throws FileError. Each line comes
    // with a mark for each of the `watched` characters it holds.
    LineReader(FileAccess& files, const std::string& path, std::string_view watched = {});

    // The next line, without its terminator; false at the end of the input.
    // `line` stays valid until the next call. Bit i of `marks` is set when the
    // line holds watched character i.
    bool nextline(std::string_view& line, unsigned& marks);
    void close() { file_.reset(); }

private:
    bool fill();
    // Settles the encoding at the first chunk that holds a byte above 127.
    void decide(const char* chunk, std::size_t size);
    // Marks the watched characters in [pos_, end), the next piece of the line.
    unsigned mark(const char* end);

    std::unique_ptr<InputFile> file_;
    std::string watched_;
    bool decided_ = false;  // while undecided every byte so far was ASCII, read the same either way
    bool decode_ = false;
    std::uint64_t consumed_ = 0;  // bytes read from the file for lines
    bool atstart_ = true;
    bool skiplf_ = false;  // the last chunk ended with a CR; an LF opening the next belongs to it
    Utf8ToAnsi decoder_;
    std::vector<char> raw_;
    std::string decoded_;
    std::string carry_;  // a line that spans chunks
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    // Next place of a CR and of each watched character at or after pos_, or end_;
    // searched once per occurrence instead of once per line.
    const char* nextcr_ = nullptr;
    std::array<const char*, kMaxWatched> nextwatched_{};
    const char* nearestwatched_ = nullptr;  // the smallest of nextwatched_
};

}  // namespace quorvel
