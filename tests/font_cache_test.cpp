// The faces chosen for characters outside Windows-1252, kept between runs:
// trusted only while fontconfig would answer the same, never changing a byte
// of a document, and never in the way of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::run;

// The source fonts are copied from the system's font folder into each world, so these files must
// be installed for the tests to run; a world may give the copies other names.
const std::string kFonts = "/usr/share/fonts/truetype/";
const std::string kDejaVu = kFonts + "dejavu/DejaVuSans.ttf";
const std::string kNotoSans = kFonts + "noto/NotoSans-Regular.ttf";
const std::string kDevanagari = kFonts + "noto/NotoSansDevanagari-Regular.ttf";
// Both scripts lie outside Windows-1252, so each run must pick a face for them, either by asking
// fontconfig or by reading the cache.
const std::string kText = "\u041C\u0438\u0440 \u0928\u092E\n";  // Cyrillic, then Devanagari

// A fontconfig of its own (fonts folder, configuration, fontconfig's cache)
// and a cache folder of its own.
class FontWorld {
public:
    // Each (source, name) pair is copied into the world's own fonts folder, and
    // std::filesystem::copy_file throws if a name repeats. The configuration and the input are
    // written only after that.
    explicit FontWorld(const std::vector<std::pair<std::string, std::string>>& fonts, const std::string& rules = {}) {
        fs::create_directory(fontsFolder());
        for (const auto& [from, name] : fonts) fs::copy_file(from, fontsFolder() / name);
        configure(rules);
        input_ = dir_.write("in.txt", kText);
    }
    void configure(const std::string& rules) {
        // fontconfig sees only this world's fonts folder and keeps its own cache in a private
        // folder, so system fonts and earlier caches cannot change a result. `rules` goes in
        // before the closing tag, and calling this again overwrites the file, which is how a case
        // changes the configuration between runs.
        dir_.write("fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>" +
                                     fontsFolder().string() + "</dir>\n<cachedir>" + dir_.path("fccache") +
                                     "</cachedir>\n" + rules + "</fontconfig>\n");
    }
    fs::path fontsFolder() const { return dir_.path("fonts"); }
    std::string cacheHome() const { return dir_.path("cache"); }
    fs::path cacheFolder() const { return fs::path(cacheHome()) / "quorvel"; }
    // FONTCONFIG_FILE selects the private configuration and XDG_CACHE_HOME sets where the
    // program's cache goes, which the tests expect under "quorvel". The trailing space lets the
    // result be put before a command.
    std::string environment(const std::string& cacheHome) const {
        return "FONTCONFIG_FILE=" + quoted(dir_.path("fonts.conf")) + " XDG_CACHE_HOME=" + quoted(cacheHome) + " ";
    }
    std::string command(const std::string& options, const std::string& pdf, const std::string& cacheHome) const {
        // This is one shell line, so every path is quoted.
        return environment(cacheHome) + QUORVEL_CLI + " -q " + options + " -o " + quoted(pdf) + " " + quoted(input_);
    }
    // The document, dates aside, of a run with `options`.
    std::string convert(const std::string& options = {}, const std::string& home = {}) const {
        // Every run writes to the same out.pdf, and dates are stripped from it, so two runs can be
        // compared byte for byte. An empty `home` stands for the world's own cache home.
        const std::string pdf = dir_.path("out.pdf");
        const auto [status, said] = run(command(options, pdf, home.empty() ? cacheHome() : home));
        EXPECT_EQ(status, 0) << said;
        return test::undated(test::readFile(pdf));
    }
    // Whether a run read fontconfig's configuration, which it sets up first.
    bool setsUpFontconfig() const {
        // strace follows every child process and logs its file opens. A run that opens fonts.conf
        // has set up fontconfig, so false means the faces came from the cache. The traced run is
        // itself a cached run, so it can write the cache, and its exit status is not checked.
        const std::string trace = dir_.path("trace");
        run("strace -f -qq -e trace=open,openat -o " + quoted(trace) + " env " +
            command({}, dir_.path("traced.pdf"), cacheHome()));
        return test::readFile(trace).find(dir_.path("fonts.conf")) != std::string::npos;
    }
    std::vector<std::string> cacheFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code overload makes a missing cache folder give an empty list instead of
        // throwing.
        for (const auto& entry : fs::directory_iterator(cacheFolder(), ec)) names.push_back(entry.path().string());
        return names;
    }
    const test::TempDir& dir() const { return dir_; }

private:
    test::TempDir dir_;
    std::string input_;
};

// Looks for the face's name right after a plus sign, where a PDF's subset font names put it. It
// matches a prefix, so "NotoSansDevanagari" also finds "NotoSansDevanagari-Regular".
bool names(const std::string& pdf, const std::string& face) { return pdf.find("+" + face) != std::string::npos; }

// The uncached run must leave no cache behind. The first cached run writes exactly one file, in a
// folder only its owner may enter, and the warm run that follows needs no fontconfig and still
// writes the same bytes.
TEST(FontCache, AWarmRunSetsUpNoFontconfigAndWritesTheSameBytes) {
    FontWorld world({{kDejaVu, "DejaVuSans.ttf"}, {kDevanagari, "Devanagari.ttf"}});
    const std::string uncached = world.convert("--no-font-cache");
    EXPECT_TRUE(world.cacheFiles().empty());
    EXPECT_EQ(world.convert(), uncached);
    ASSERT_EQ(world.cacheFiles().size(), 1u);
    EXPECT_EQ(fs::status(world.cacheFolder()).permissions(), fs::perms::owner_all);
    EXPECT_FALSE(world.setsUpFontconfig());
    EXPECT_EQ(world.convert(), uncached);

    // A character met for the first time is decided by fontconfig and kept too.
    world.dir().write("in.txt", kText + "\u03A9\n");
    const std::string greek = world.convert("--no-font-cache");
    // The traced run finds Ω missing from the cache, so it asks fontconfig and adds the answer.
    // That is why the second trace sees no setup.
    EXPECT_TRUE(world.setsUpFontconfig());
    EXPECT_FALSE(world.setsUpFontconfig());
    EXPECT_EQ(world.convert(), greek);

    // Turned off, it is neither read nor written.
    fs::remove_all(world.cacheFolder());
    // The folder is removed first, so a write by either way of turning the cache off would make it
    // again.
    run("QUORVEL_NO_FONT_CACHE=1 " + world.command({}, world.dir().path("off.pdf"), world.cacheHome()));
    run(world.command("--no-font-cache", world.dir().path("off.pdf"), world.cacheHome()));
    EXPECT_FALSE(fs::exists(world.cacheFolder()));
}

// What happens between a run that wrote the cache and the next: that run
// must write what an uncached run writes, and leave a cache the run after
// it can trust.
TEST(FontCache, ChangesAndDamageAreNeverTrusted) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> fonts;
        // Done after the first run; `first` is its document.
        std::function<void(FontWorld&, const std::string& first)> change;
        // Checked on the document of the run after the change.
        std::function<void(const std::string& first, const std::string& after)> expect;
    };
    // Of the two faces installed, this gives the one the first run embedded, which the case then
    // removes or makes fontconfig pass over.
    const auto onlyFirst = [](const std::string& pdf) { return names(pdf, "DejaVuSans") ? "DejaVuSans" : "NotoSans-Regular"; };
    // Builds a change that overwrites the single cache file with `bytes`, or cuts it to half its
    // size for "half". write takes a path relative to the world's folder.
    const auto damage = [](const std::string& bytes) {
        return [bytes](FontWorld& world, const std::string&) {
            ASSERT_EQ(world.cacheFiles().size(), 1u);
            const fs::path file = world.cacheFiles()[0];
            if (bytes == "half") fs::resize_file(file, fs::file_size(file) / 2);
            else world.dir().write(fs::relative(file, world.dir().path("")).string(), bytes);
        };
    };
    // A damaged cache must be ignored, so nothing about the faces may change.
    const auto sameFaces = [](const std::string& first, const std::string& after) { EXPECT_EQ(after, first); };
    const Case cases[] = {
        {"a font added", {{kDejaVu, "DejaVuSans.ttf"}},
         [](FontWorld& world, const std::string& first) {
             // This checks the starting point: with no Devanagari font present, the first run
             // cannot have embedded it.
             EXPECT_FALSE(names(first, "NotoSansDevanagari"));
             fs::copy_file(kDevanagari, world.fontsFolder() / "Devanagari.ttf");
         },
         [](const std::string&, const std::string& after) { EXPECT_TRUE(names(after, "NotoSansDevanagari-Regular")); }},
        {"a font removed", {{kDejaVu, "DejaVuSans.ttf"}, {kNotoSans, "NotoSans.ttf"}},
         [&](FontWorld& world, const std::string& first) {
             fs::remove(world.fontsFolder() / (names(first, "DejaVuSans") ? "DejaVuSans.ttf" : "NotoSans.ttf"));
         },
         [&](const std::string& first, const std::string& after) { EXPECT_FALSE(names(after, onlyFirst(first))); }},
        {"a font replaced", {{kNotoSans, "Face.ttf"}},
         [](FontWorld& world, const std::string&) {
             // As a package upgrade does: the new file beside, renamed over the old.
             fs::copy_file(kDejaVu, world.fontsFolder() / "Face.ttf.new");
             // The file's name stays the same, so only a change in its content can tell the cache
             // it is stale.
             fs::rename(world.fontsFolder() / "Face.ttf.new", world.fontsFolder() / "Face.ttf");
         },
         [](const std::string&, const std::string& after) {
             EXPECT_TRUE(names(after, "DejaVuSans"));
             EXPECT_FALSE(names(after, "NotoSans-Regular"));
         }},
        {"a configuration change", {{kDejaVu, "DejaVuSans.ttf"}, {kNotoSans, "NotoSans.ttf"}},
         [&](FontWorld& world, const std::string& first) {
             const std::string other = names(first, "DejaVuSans") ? "Noto Sans" : "DejaVu Sans";
             // A strong prepend of the other family makes fontconfig prefer it, so a cached answer
             // would now differ from fontconfig's.
             world.configure("<match target=\"pattern\"><edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>" +
                             other + "</string></edit></match>\n");
         },
         [&](const std::string& first, const std::string& after) { EXPECT_FALSE(names(after, onlyFirst(first))); }},
        {"a truncated cache file", {{kDejaVu, "DejaVuSans.ttf"}}, damage("half"), sameFaces},
        {"an empty cache file", {{kDejaVu, "DejaVuSans.ttf"}}, damage(""), sameFaces},
        {"a cache file of garbage", {{kDejaVu, "DejaVuSans.ttf"}}, damage(std::string("\x7f\0\xff garbage\n", 12)), sameFaces},
        {"a cache file of another version", {{kDejaVu, "DejaVuSans.ttf"}},
         damage("quorvel font decisions 0\nchars 41c 41c 0\ncheck 0000000000000000\n"), sameFaces},
    };
    // Each case gets a fresh world. The run after the change must match an uncached run, which
    // neither reads nor writes the cache, and the cache that run rebuilt must then be trusted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontWorld world(c.fonts);
        const std::string first = world.convert();
        c.change(world, first);
        const std::string after = world.convert();
        EXPECT_EQ(after, world.convert("--no-font-cache"));
        c.expect(first, after);
        // Rebuilt, and trusted by the next run.
        EXPECT_FALSE(world.setsUpFontconfig());
        EXPECT_EQ(world.convert(), after);
    }
}

TEST(FontCache, AFolderThatCannotBeUsedLeavesTheRunUncached) {
    struct Case {
        const char* name;
        // Makes the folder unusable; the cache home to give the run.
        std::function<std::string(FontWorld&)> spoil;
    };
    const Case cases[] = {
        {"absent, and cannot be made", [](FontWorld& world) { return world.dir().path("none/deeper"); }},
        {"a file where the folder goes",
         [](FontWorld& world) {
             fs::create_directory(world.cacheHome());
             world.dir().write("cache/quorvel", "");
             return world.cacheHome();
         }},
        {"not the user's own",
         [](FontWorld& world) {
             // When run as root, the folder is handed to another user id, because root could write
             // to it anyway. Otherwise, write permission is taken away.
             fs::create_directories(world.cacheFolder());
             // Root writes anywhere: a folder of another user is refused all the same.
             if (::geteuid() == 0) EXPECT_EQ(::chown(world.cacheFolder().c_str(), 65534, 65534), 0);
             else fs::permissions(world.cacheFolder(), fs::perms::owner_read | fs::perms::owner_exec);
             return world.cacheHome();
         }},
        {"a link to elsewhere",
         [](FontWorld& world) {
             fs::create_directories(world.dir().path("elsewhere"));
             fs::create_directories(world.cacheHome());
             // The cache folder itself is a link. After the runs, its target must still be empty.
             fs::create_directory_symlink(world.dir().path("elsewhere"), world.cacheFolder());
             return world.cacheHome();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontWorld world({{kDejaVu, "DejaVuSans.ttf"}});
        const std::string uncached = world.convert("--no-font-cache");
        const std::string home = c.spoil(world);
        // Two runs are made, so a cache wrongly written by the first would show in the second.
        EXPECT_EQ(world.convert({}, home), uncached);
        EXPECT_EQ(world.convert({}, home), uncached);
        std::error_code ec;
        // In the cases with no "elsewhere" folder, the error from is_empty counts as a pass.
        EXPECT_TRUE(fs::is_empty(world.dir().path("elsewhere"), ec) || ec);
        // A leftover file, a link or a missing folder is not checked for content.
        if (fs::is_directory(world.cacheFolder()) && !fs::is_symlink(world.cacheFolder())) {
            EXPECT_TRUE(fs::is_empty(world.cacheFolder()));
        }
    }
}

TEST(FontCache, TwoRunsAtOnceBothLeaveAGoodCache) {
    FontWorld world({{kDejaVu, "DejaVuSans.ttf"}, {kDevanagari, "Devanagari.ttf"}});
    const std::string uncached = world.convert("--no-font-cache");
    const std::string a = world.dir().path("a.pdf"), b = world.dir().path("b.pdf");
    // Both runs start in the background and the shell waits for them. The exit status says little
    // about the runs themselves, so their documents are checked below.
    const auto [status, said] = run("sh -c " + quoted(world.command({}, a, world.cacheHome()) + " & " +
                                                    world.command({}, b, world.cacheHome()) + " & wait"));
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(test::undated(test::readFile(a)), uncached);
    EXPECT_EQ(test::undated(test::readFile(b)), uncached);
    // One file, whole: no temporary left beside it.
    EXPECT_EQ(world.cacheFiles().size(), 1u);
    // Whichever run wrote last, the file it left must be whole and trusted.
    EXPECT_FALSE(world.setsUpFontconfig());
    EXPECT_EQ(world.convert(), uncached);
}

}  // namespace
}  // namespace quorvel
