// quorvel-txt2pdf: converts text files to PDF without a window, for scripts.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <quorvel/converter.h>
#include <quorvel/interruptions.h>

#include "options.h"
#include "standard_streams.h"
#include "programs/standard_descriptors.h"

namespace {

using namespace quorvel;

std::string identity(const struct stat& info) {
    return "#" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// What a path stands for, as a key that two names of one file share: an
// existing file's device and inode (links and other spellings included), else
// the path made absolute with its links resolved. The folders of paths that
// do not exist yet are resolved once each: many outputs share one.
class Identities {
public:
    std::string operator()(const std::string& path) {
        namespace fs = std::filesystem;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) return identity(info);
        std::error_code failed;
        const fs::path absolute = fs::absolute(path, failed);
        if (failed) return "=" + path;
        const fs::path name = absolute.filename();
        if (name.empty() || name == "." || name == "..") return resolved(absolute);
        auto [folder, fresh] = folders_.try_emplace(absolute.parent_path().string());
        if (fresh) folder->second = resolved(absolute.parent_path());
        return folder->second + "/" + name.string();
    }

private:
    static std::string resolved(const std::filesystem::path& absolute) {
        std::error_code failed;
        const auto canonical = std::filesystem::weakly_canonical(absolute, failed);
        return failed ? "=" + absolute.string() : "/" + canonical.string();
    }

    std::unordered_map<std::string, std::string> folders_;  // a folder and its resolved form
};

// The identity of an open descriptor that is a regular file; nothing otherwise.
std::optional<std::string> regularFileOn(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return identity(info);
}

// Refuses (Error(ErrorCode::options)) inputs that do not each have an output
// of their own that is none of the other inputs. Checked before anything is
// converted, so that no run overwrites another's document or an input still
// to come. Each path is looked at once, so thousands of inputs take no longer
// than reading their names.
void checkOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Readers {
        std::size_t first = kNone, second = kNone;  // the first two inputs that are this file
    };
    Identities identity;
    std::unordered_map<std::string, Readers> readers;
    for (std::size_t j = 0; j < inputs.size(); ++j) {
        if (inputs[j] == cli::kStandardStream) continue;
        Readers& found = readers[identity(inputs[j])];
        if (found.first == kNone)
            found.first = j;
        else if (found.second == kNone)
            found.second = j;
    }
    std::unordered_map<std::string, std::size_t> writers;  // an output and the first input written there
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (outputs[i] == cli::kStandardStream) continue;
        const std::string key = identity(outputs[i]);
        const auto [writer, first] = writers.emplace(key, i);
        const std::size_t sharing = first ? kNone : writer->second;
        std::size_t reading = kNone;
        if (const auto found = readers.find(key); found != readers.end())
            reading = found->second.first != i ? found->second.first : found->second.second;
        // The earliest other input decides the message, a shared output first.
        if (sharing != kNone && sharing <= reading)
            throw Error(ErrorCode::options, "'" + inputs[sharing] + "' and '" + inputs[i] +
                                                "' would both be written to '" + outputs[i] + "'.");
        if (reading != kNone)
            throw Error(ErrorCode::options,
                        "'" + inputs[i] + "' would be written to '" + outputs[i] + "', which is also an input.");
    }
}

// Refuses (Error(ErrorCode::options)) a standard output that is a file the run
// reads: written while it is read, it would feed the document back into
// itself or overwrite text not yet read. Refused before anything is written,
// as cat refuses it.
void checkStandardOutputApart(const cli::Options& o, const std::vector<std::string>& outputs) {
    const auto written = regularFileOn(STDOUT_FILENO);
    if (!written) return;
    Identities identity;
    bool writesThere = !o.quiet;  // the reports of finished documents go there
    for (const auto& output : outputs)
        writesThere = writesThere || output == cli::kStandardStream || identity(output) == *written;
    if (!writesThere) return;
    for (const auto& input : o.inputs) {
        if (input == cli::kStandardStream) {
            if (regularFileOn(STDIN_FILENO) == written)
                throw Error(ErrorCode::options, "standard input and standard output are one file, which would be "
                                                "written while it is read.");
        } else if (identity(input) == *written) {
            throw Error(ErrorCode::options,
                        "'" + input + "' is also standard output, so it would be written while it is read.");
        }
    }
}

// How a document reaches its output path.
enum class Delivery {
    file,            // a new file put in place when complete
    standardOutput,  // the path is standard output under another name (/dev/stdout, /dev/fd/1)
    stream,          // a pipe, a socket or a device: written as it is made, as standard output is
};

struct Destination {
    Delivery delivery = Delivery::file;
    bool throughLink = false;  // the path the user gave is a link to it
};

Destination destinationOf(const std::string& output) {
    if (output == cli::kStandardStream) return {Delivery::standardOutput};
    Destination found;
    struct stat info {};
    if (::lstat(output.c_str(), &info) != 0) return found;
    found.throughLink = S_ISLNK(info.st_mode);
    if (found.throughLink && ::stat(output.c_str(), &info) != 0) return found;
    struct stat standard {};
    if (::fstat(STDOUT_FILENO, &standard) == 0 && standard.st_dev == info.st_dev && standard.st_ino == info.st_ino)
        found.delivery = Delivery::standardOutput;
    else if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode))
        found.delivery = Delivery::stream;
    return found;  // a folder or a block device is refused as a file
}

// Opens an output that is a stream as cat's output would be: not created,
// not emptied, and a pipe's open waits for its reader. A link is followed
// only where the user gave one, and what was opened is looked at again, so
// a path swapped meanwhile for a link to a file, or for a file, is never
// written into. Returns the descriptor, or -1 with `reason` set.
int openStream(const std::string& output, const Destination& destination, std::string& reason) {
    const int follow = destination.throughLink ? 0 : O_NOFOLLOW;
    const int descriptor = ::open(output.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | follow);
    if (descriptor < 0) {
        reason = errno == ELOOP && follow != 0 ? "It was replaced by a link while it was being opened."
                                               : std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 ||
        !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode))) {
        ::close(descriptor);
        reason = "It was replaced by a file while it was being opened.";
        return -1;
    }
    return descriptor;
}

// Why standard input gave nothing, once it did: closed, a file the system
// makes up as it is read (/proc/self/maps opened by the shell describes the
// shell, gone once the program starts), or empty.
std::string emptyInputMessage(const ClosedDescriptors& closed) {
    if (closed.input) return "Standard input is closed.";
    struct statfs where {};
    constexpr long kProc = 0x9fa0, kSys = 0x62656572;
    if (::fstatfs(STDIN_FILENO, &where) == 0 && (where.f_type == kProc || where.f_type == kSys)) {
        std::error_code failed;
        const auto name = std::filesystem::read_symlink("/proc/self/fd/0", failed);
        return "Standard input" + (failed ? std::string() : " (" + name.string() + ")") +
               " gave nothing to read: the system makes that file up as it is read, and it held nothing for "
               "this program.";
    }
    return "Standard input is empty.";
}

// A message on standard error, after the program's name as other tools put
// theirs; the lines after the first are the same message's (the system's reason).
void say(const std::string& message) { std::cerr << cli::kProgramName << ": " << message << std::endl; }

void reportDone(const cli::Options& o, const std::string& output, bool onStandardOutput, const ConversionResult& result) {
    // Standard output carries the document itself.
    if (!o.quiet && !onStandardOutput)
        std::cout << "Wrote '" << output << "' (" << result.pages << (result.pages == 1 ? " page" : " pages") << ")."
                  << std::endl;
    // Each line of the notice is a note of its own; -q keeps them back too.
    if (o.quiet) return;
    std::size_t start = 0;
    while (start < result.notice.size()) {
        std::size_t end = result.notice.find('\n', start);
        if (end == std::string::npos) end = result.notice.size();
        say("'" + output + "': " + result.notice.substr(start, end - start));
        start = end + 1;
    }
}

// Standard input and output are read and written as they arrive, through the
// tool's own descriptors; so is an output that is a stream.
bool convertOne(const cli::Options& o, const std::string& input, const std::string& output,
                const ClosedDescriptors& closed, cli::StandardInput& standardInput,
                cli::StandardOutput& standardOutput) {
    const bool fromStandardInput = input == cli::kStandardStream;
    if (fromStandardInput && standardInput.empty()) {
        say(emptyInputMessage(closed));
        return false;
    }
    const Destination destination = destinationOf(output);
    if (destination.delivery == Delivery::standardOutput && closed.output) {
        // Held open on /dev/null, it would take the document and lose it.
        say("File '" + output + "' could not be written: standard output is closed.");
        return false;
    }
    std::unique_ptr<cli::StandardOutput> stream;
    if (destination.delivery == Delivery::stream) {
        std::string reason;
        const int descriptor = openStream(output, destination, reason);
        if (descriptor < 0) {
            say("File '" + output + "' could not be written.\n" + reason);
            return false;
        }
        stream = std::make_unique<cli::StandardOutput>(descriptor, output);
    }
    const ConversionInput from = fromStandardInput ? ConversionInput(standardInput) : ConversionInput(input);
    const ConversionOutput to = destination.delivery == Delivery::standardOutput ? ConversionOutput(standardOutput)
                                : stream ? ConversionOutput(*stream)
                                         : ConversionOutput(output);
    const ConversionResult result = convert(from, to, o.conversion);
    if (!result.completed) {
        say(result.message);
        if (stream && stream->wroteSomething()) say("The document written to '" + output + "' is incomplete.");
        return false;
    }
    reportDone(o, output, destination.delivery == Delivery::standardOutput, result);
    return true;
}

// Converts each input in turn; true when all were.
bool convertAll(const cli::Options& o, const std::vector<std::string>& outputs, const ClosedDescriptors& closed) {
    handleInterruptions();
    cli::StandardInput standardInput;
    cli::StandardOutput standardOutput;
    bool allConverted = true;
    for (std::size_t i = 0; i < o.inputs.size(); ++i)
        allConverted = convertOne(o, o.inputs[i], outputs[i], closed, standardInput, standardOutput) && allConverted;
    if (!allConverted && standardOutput.wroteSomething())
        say("The document on standard output is incomplete.");
    return allConverted;
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: a closed standard descriptor would be handed to the next file opened.
    const ClosedDescriptors closed = quorvel::holdStandardDescriptors();
    std::optional<cli::Options> parsed;
    std::vector<std::string> outputs;
    // Every refusal of the command line comes here, before anything is converted.
    try {
        parsed = cli::parseOptions(argc, argv);
        if (!parsed) return 0;
        for (const auto& input : parsed->inputs)
            outputs.push_back(parsed->output.empty() ? cli::defaultOutput(input) : parsed->output);
        checkOutputsApart(parsed->inputs, outputs);
        checkStandardOutputApart(*parsed, outputs);
    } catch (const Error& e) {
        return cli::usageError(e.what());
    }
    return convertAll(*parsed, outputs, closed) ? 0 : 1;
}
