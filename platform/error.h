// The one kind of failure a conversion meets: what went wrong, the words a
// person is shown, and the file it concerns. Thrown where a failure is found,
// turned into the caller's result once, at the public interface.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quorvel {

enum class Problem {
    inputMissing,   // no input, or an empty one
    sameFile,       // the output would overwrite the input
    unreadable,     // the input could not be read
    unwritable,     // the output could not be made, written or put in place
    formatLimit,    // the document outgrew what one PDF file can number or address
    arithmetic,     // the page cannot be laid out with these numbers
    fonts,          // no font could be had for characters outside Windows-1252
    internal,       // anything else: a fault of ours, or memory exhausted
};

class Error : public std::runtime_error {
public:
    Error(Problem problem, const std::string& message, std::string path = {}, std::string reason = {})
        : std::runtime_error(message), problem_(problem), path_(std::move(path)), reason_(std::move(reason)) {}

    Problem problem() const { return problem_; }
    // The file concerned; empty when none is.
    const std::string& path() const { return path_; }
    // The system's own words for a file failure, e.g. "No such file or directory".
    const std::string& reason() const { return reason_; }

private:
    Problem problem_;
    std::string path_;
    std::string reason_;
};

}  // namespace quorvel
