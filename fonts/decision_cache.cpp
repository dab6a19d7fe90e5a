// The file of font decisions: read, checked against what it depends on, and
// written whole under a temporary name that is then renamed over the old one.
#include "fonts/decision_cache.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// The first line every file must begin with; parse refuses any file that does not start with
// exactly these bytes, so a file of another layout is passed over rather than misread.
constexpr std::string_view kMagic = "quorvel font decisions 1\n";
// Larger than any honest file: a text meeting every character of Unicode
// writes a few megabytes at most.
constexpr std::size_t kLargest = 16u << 20;

// Xors each byte into the hash and then multiplies, so every byte and its position change the
// result; the unsigned multiplication wraps modulo 2^64.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Always 16 lowercase digits, zero-padded (17 bytes with the terminator), which parse relies on
// when it measures the check line as "check " plus 16 digits plus a newline.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A file descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Moving takes the descriptor and leaves the source at -1, so only one owner ever closes it;
    // copies are deleted for the same reason.
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor out without closing it, so save can close it itself and see whether the
    // close failed.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// The cache folder, opened without following a link in its own name, and
// only when it is the user's own; made (mode 700) when `make` and missing.
Descriptor openFolder(const std::string& folder, bool make) {
    // For example "/home/u/.cache/quorvel" splits into parent "/home/u/.cache" and name "quorvel",
    // and "/x" into "/" and "x"; a path with no slash or ending in one yields no folder.
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash + 1 >= folder.size()) return Descriptor();
    const std::string parent = slash == 0 ? std::string("/") : folder.substr(0, slash);
    const std::string name = folder.substr(slash + 1);
    // Only the parent itself is made, not its own ancestors; an existing parent counts as success.
    if (make && ::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return Descriptor();
    const Descriptor above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above.valid()) return Descriptor();
    if (make && ::mkdirat(above.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return Descriptor();
    // Opened relative to the parent's descriptor, and O_NOFOLLOW refuses the folder when its last
    // part is a link.
    Descriptor own(::openat(above.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!own.valid() || ::fstat(own.get(), &status) != 0 || status.st_uid != ::geteuid()) return Descriptor();
    return own;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so a descriptor that takes nothing cannot loop
        // forever; a partial write just advances.
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Reads the fields of the file's lines; any surprise makes it fail.
class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}
    bool done() const { return rest_.empty(); }
    bool word(std::string_view expected) {
        // Matches only an exact prefix and consumes nothing on a mismatch.
        if (rest_.substr(0, expected.size()) != expected) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    template <typename Number>
    bool number(Number& value, int base = 10) {
        // from_chars takes no leading spaces or '+', and fails on '-' for unsigned targets, so
        // such fields make the file fail.
        const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value, base);
        if (error != std::errc() || end == rest_.data()) return false;
        rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
        return true;
    }
    // A string as its length, a colon and its bytes: any byte may be in it.
    bool string(std::string& value) {
        std::size_t size = 0;
        // For example "5:hello" gives "hello"; a length larger than what remains fails, which
        // catches a string cut short.
        if (!number(size) || !word(":") || size > rest_.size()) return false;
        value.assign(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return true;
    }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

// Writes what Reader::string reads: decimal length, a colon, then the raw bytes.
void putString(std::string& out, const std::string& value) {
    out += std::to_string(value.size());
    out += ':';
    out += value;
}

bool sameState(const WatchedPath& a, const WatchedPath& b) {
    return a.path == b.path && a.present == b.present && a.size == b.size && a.modified == b.modified &&
           a.inode == b.inode;
}

}  // namespace

WatchedPath watchPath(const std::string& path) {
    WatchedPath watched;
    watched.path = path;
    struct stat status {};
    // stat follows links; a path that cannot be stat'ed is recorded as absent with zero size, time
    // and inode, so two absences compare equal.
    if (::stat(path.c_str(), &status) != 0) return watched;
    watched.present = true;
    watched.size = static_cast<std::uint64_t>(status.st_size);
    watched.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    watched.inode = static_cast<std::uint64_t>(status.st_ino);
    return watched;
}

DecisionCache::DecisionCache(std::string folder, std::string identity)
    : folder_(std::move(folder)), identity_(std::move(identity)) {}

// Each identity gets its own file; two identities hashing alike still cannot share decisions,
// since parse compares the stored identity.
std::string DecisionCache::fileName() const { return "fonts-" + hex(fnv1a(identity_)); }

bool DecisionCache::load() {
    // A second call returns the first call's verdict; loaded_ is set before any failure, so a
    // failed read is not retried within the run.
    if (loaded_ || !enabled()) return trusted_;
    loaded_ = true;
    const Descriptor folder = openFolder(folder_, false);
    if (!folder.valid()) return false;
    const Descriptor file(::openat(folder.get(), fileName().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    // Only a regular file no larger than kLargest is read; O_NOFOLLOW refuses a link in its place.
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > kLargest)
        return false;
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A file that shrank since fstat ends early, and the load fails.
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    if (!parse(text)) {
        // parse may have filled faces and decisions before failing; forget drops them so nothing
        // half-read is used.
        forget();
        return false;
    }
    trusted_ = true;
    return true;
}

bool DecisionCache::parse(const std::string& text) {
    // The last line sums all before it: a file cut short or changed fails.
    const auto checkAt = text.rfind("check ");
    if (checkAt == std::string::npos || text.size() < checkAt + 6 + 16 + 1 || text.back() != '\n' ||
        text.compare(checkAt + 6, 16, hex(fnv1a(std::string_view(text).substr(0, checkAt)))) != 0 ||
        checkAt + 6 + 16 + 1 != text.size())
        return false;
    Reader in(std::string_view(text).substr(0, checkAt));
    std::string identity;
    // The stored identity must equal this cache's own, which guards against two identities hashing
    // to one file name.
    if (!in.word(kMagic) || !in.word("identity ") || !in.string(identity) || !in.word("\n") || identity != identity_)
        return false;
    // Sections must come in this order (watch, face, chars); a line out of order is left unread
    // and the final done() fails.
    while (in.word("watch ")) {
        WatchedPath then;
        int present = 0;
        if (!in.number(present) || !in.word(" ") || !in.number(then.size) || !in.word(" ") ||
            !in.number(then.modified) || !in.word(" ") || !in.number(then.inode) || !in.word(" ") ||
            !in.string(then.path) || !in.word("\n"))
            return false;
        then.present = present != 0;
        // Anything changed since, and fontconfig might answer otherwise.
        if (!sameState(then, watchPath(then.path))) return false;
        trustedState_.push_back(std::move(then));
    }
    while (in.word("face ")) {
        DecidedFace face;
        int cff = 0, monospace = 0;
        if (!in.number(face.index) || !in.word(" ") || !in.number(cff) || !in.word(" ") || !in.number(monospace) ||
            !in.word(" ") || !in.string(face.path) || !in.word(" ") || !in.string(face.postScriptName) ||
            !in.word(" ") || !in.string(face.family) || !in.word("\n"))
            return false;
        face.cff = cff != 0;
        face.monospace = monospace != 0;
        // The face files also appeared among the watch lines just checked, so their state now
        // equals the state when written; state() lists them again at the next save.
        faceFiles_.push_back(watchPath(face.path));
        faces_.push_back(std::move(face));
    }
    while (in.word("chars ")) {
        std::uint32_t first = 0, last = 0;
        int face = 0;
        // Ranges are hex; face -1 means no face has these characters. Every face line precedes the
        // chars lines, so the bound against faces_.size() is complete.
        if (!in.number(first, 16) || !in.word(" ") || !in.number(last, 16) || !in.word(" ") || !in.number(face) ||
            !in.word("\n") || last < first || last > 0x10FFFF || face < -1 || face >= static_cast<int>(faces_.size()))
            return false;
        // The check that last is at most 0x10FFFF keeps c from wrapping, so this loop always ends.
        for (std::uint32_t c = first; c <= last; ++c) decisions_[c] = face;
    }
    return in.done();
}

void DecisionCache::forget() {
    // loaded_ is left set, so load does not read the file again; added_ is kept too, so decisions
    // recorded this run are still saved.
    trusted_ = false;
    faces_.clear();
    faceFiles_.clear();
    decisions_.clear();
    trustedState_.clear();
}

void DecisionCache::watch(const std::vector<std::string>& paths) {
    // Replaces, not extends, the list; it is what state() prefers over what was read.
    watched_.clear();
    for (const auto& path : paths) watched_.push_back(watchPath(path));
}

int DecisionCache::faceNumber(const DecidedFace& face) {
    // A face is identified by its path and index alone; a new one also has its file watched.
    for (std::size_t i = 0; i < faces_.size(); ++i)
        if (faces_[i].path == face.path && faces_[i].index == face.index) return static_cast<int>(i);
    faces_.push_back(face);
    faceFiles_.push_back(watchPath(face.path));
    return static_cast<int>(faces_.size() - 1);
}

void DecisionCache::record(char32_t c, const DecidedFace* face) {
    if (!enabled()) return;
    // A later decision for the same character overwrites the earlier one, and added_ makes save
    // write the file.
    decisions_[c] = face == nullptr ? -1 : faceNumber(*face);
    added_ = true;
}

std::string DecisionCache::serialize() const {
    // Written in the order parse reads: the first line, identity, watch lines, face lines, chars
    // lines, check.
    std::string out(kMagic);
    out += "identity ";
    putString(out, identity_);
    out += '\n';
    for (const auto& path : state()) {
        out += "watch " + std::to_string(path.present ? 1 : 0) + ' ' + std::to_string(path.size) + ' ' +
               std::to_string(path.modified) + ' ' + std::to_string(path.inode) + ' ';
        putString(out, path.path);
        out += '\n';
    }
    for (const auto& face : faces_) {
        out += "face " + std::to_string(face.index) + ' ' + (face.cff ? "1 " : "0 ") + (face.monospace ? "1 " : "0 ");
        putString(out, face.path);
        out += ' ';
        putString(out, face.postScriptName);
        out += ' ';
        putString(out, face.family);
        out += '\n';
    }
    // Runs of neighbouring characters with one face, in order of code.
    std::vector<std::pair<char32_t, int>> sorted(decisions_.begin(), decisions_.end());
    std::sort(sorted.begin(), sorted.end());
    char line[64];
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i + 1;
        while (j < sorted.size() && sorted[j].first == sorted[j - 1].first + 1 && sorted[j].second == sorted[i].second) ++j;
        std::snprintf(line, sizeof line, "chars %x %x %d\n", static_cast<unsigned>(sorted[i].first),
                      static_cast<unsigned>(sorted[j - 1].first), sorted[i].second);
        out += line;
        i = j;
    }
    // The sum covers every byte before "check ", as parse recomputes it.
    out += "check " + hex(fnv1a(out)) + '\n';
    return out;
}

std::vector<WatchedPath> DecisionCache::state() const {
    // What fontconfig's answers rested on when they were given, and the files
    // of the faces named: a face replaced in place changes no folder.
    std::vector<WatchedPath> all = watched_.empty() ? trustedState_ : watched_;
    for (const auto& file : faceFiles_)
        if (std::none_of(all.begin(), all.end(), [&](const WatchedPath& p) { return p.path == file.path; }))
            all.push_back(file);
    return all;
}

void DecisionCache::save() const {
    // Nothing recorded this run: the file on disk stays as it is.
    if (!enabled() || !added_) return;
    // Something changed while this run looked: its decisions may be stale.
    for (const auto& then : state())
        if (!sameState(then, watchPath(then.path))) return;
    const Descriptor folder = openFolder(folder_, true);
    if (!folder.valid()) return;
    const std::string name = fileName();
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A name of this process alone: runs at once each write their own and
    // rename it into place, so the file is always one whole writing.
    const std::string temporary = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(now.tv_nsec);
    Descriptor file(::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) return;
    const bool written = writeAll(file.get(), serialize());
    // Errors of a write can surface only at close, so the close is checked before the file is put
    // in place.
    const bool closed = ::close(file.release()) == 0;
    // The rename within one folder replaces the old file in one step; on any failure the temporary
    // file is removed.
    if (!written || !closed || ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0)
        ::unlinkat(folder.get(), temporary.c_str(), 0);
}

}  // namespace quorvel
