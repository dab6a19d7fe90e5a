// The one kind of failure a conversion meets: a code a program can act on,
// the words a person is shown, and the file it concerns.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quorvel {

// What ended a conversion before its document was complete.
enum class ErrorCode {
    none,          // nothing: the document was completed
    options,       // the options cannot make a document; nothing was read or written
    inputMissing,  // no input, or an empty one
    sameFile,      // the output would overwrite the input
    unreadable,    // the input could not be read
    unwritable,    // the output could not be made, written or put in place
    formatLimit,   // the document outgrew what one PDF file can number or address
    arithmetic,    // the page cannot be laid out with these numbers
    fonts,         // no font could be had for characters outside Windows-1252
    internal,      // anything else: a fault of ours, or memory exhausted
    stopped,       // the caller asked the run to stop (ConversionOptions::stopRequest)
    highlighting,  // highlighting was asked for and its module or library cannot be had
};

// Thrown where a failure is found, by the engine and by a program's own
// source or sink; a conversion hands it back as its result's code, message
// and path.
class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const std::string& message, std::string path = {}, std::string reason = {})
        : std::runtime_error(message), code_(code), path_(std::move(path)), reason_(std::move(reason)) {}

    ErrorCode code() const { return code_; }
    // The same code, by the name the engine's stages give it.
    ErrorCode problem() const { return code_; }
    // The file concerned; empty when none is.
    const std::string& path() const { return path_; }
    // The system's own words for a file failure, e.g. "No such file or directory".
    const std::string& reason() const { return reason_; }

private:
    ErrorCode code_;
    std::string path_;
    std::string reason_;
};

}  // namespace quorvel
