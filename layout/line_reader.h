// Reads the input text line by line in Windows-1252, a chunk at a time.
#pragma once

#include <memory>
#include <string>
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
    // Opens `path` and checks its encoding. Throws FileError.
    LineReader(FileAccess& files, const std::string& path);

    // The next line, without its terminator, into `line`; false at the end.
    bool nextline(std::string& line);
    void close() { file_.reset(); }

private:
    bool fill();

    std::unique_ptr<InputFile> file_;
    bool decode_ = false;
    bool atstart_ = true;
    bool skiplf_ = false;  // the last chunk ended with a CR; an LF opening the next belongs to it
    Utf8ToAnsi decoder_;
    std::vector<char> raw_;
    std::string decoded_;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
};

}  // namespace quorvel
