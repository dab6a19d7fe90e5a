// The faces chosen for characters, kept between runs in a file of the user's
// cache folder, so that a text whose characters were met before needs no
// fontconfig set-up. The file is trusted only while everything fontconfig's
// answer depends on is as it was when the file was written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

// A face as a decision names it: enough to load it without fontconfig.
struct DecidedFace {
    std::string path;
    int index = 0;
    std::string postScriptName;
    std::string family;
    bool cff = false;
    bool monospace = false;
};

// A path whose state the decisions depend on: a configuration file, a font
// folder, a font file. `present` false: it did not exist.
struct WatchedPath {
    std::string path;
    bool present = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::uint64_t inode = 0;
};

// The state of `path` now.
WatchedPath watchPath(const std::string& path);

class DecisionCache {
public:
    // `folder`: the cache folder; empty: no cache at all. `identity`: all
    // that steers the choice and is not a file (versions, options,
    // environment); it names the file, one a configuration.
    DecisionCache(std::string folder, std::string identity);

    bool enabled() const { return !folder_.empty(); }
    // Reads the file, once; true when it holds decisions that may be
    // trusted. A file that cannot be read, is damaged or of another
    // identity, or whose watched paths changed, is passed over silently.
    bool load();
    // What was decided for `c`: a face's number in faces(), -1 none, or
    // nothing when `c` was not met yet.
    std::optional<int> find(char32_t c) const {
        const auto found = decisions_.find(c);
        if (found == decisions_.end()) return std::nullopt;
        return found->second;
    }
    const DecidedFace& face(int number) const { return faces_[static_cast<std::size_t>(number)]; }
    // Drops everything read: a decision of the file proved wrong.
    void forget();
    // Adds a decision made with fontconfig; `face` null: none has `c`.
    void record(char32_t c, const DecidedFace* face);
    // The paths the decisions depend on, taken from fontconfig when it is set
    // up: their state now is what the file written next is checked against.
    void watch(const std::vector<std::string>& paths);
    // Writes the file when something was added, atomically; a failure leaves
    // the run as it is, uncached next time.
    void save() const;

private:
    // The file's name within the folder.
    std::string fileName() const;
    bool parse(const std::string& text);
    std::string serialize() const;
    std::vector<WatchedPath> state() const;
    int faceNumber(const DecidedFace& face);

    std::string folder_;
    std::string identity_;
    bool loaded_ = false;
    bool trusted_ = false;
    bool added_ = false;
    std::vector<DecidedFace> faces_;
    std::unordered_map<char32_t, int> decisions_;
    std::vector<WatchedPath> trustedState_;  // as read, while trusted
    std::vector<WatchedPath> watched_;       // as fontconfig was set up
    std::vector<WatchedPath> faceFiles_;     // of faces recorded this run
};

}  // namespace quorvel
