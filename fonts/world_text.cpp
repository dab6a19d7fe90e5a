// Finding and loading the module for characters outside Windows-1252.
#include "fonts/world_text.h"

#include "pdf/font_objects.h"
#include "platform/module_loader.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace quorvel {

namespace {

// Why a module's table is not this engine's, or empty when it is.
std::string mismatch(const QuorvelWorldInterface* table, const char* place) {
    // A null table passes 0 and a null build, so no field of an absent table is read; the verdict
    // compares the table's interface number against QUORVEL_WORLD_INTERFACE.
    return versionMismatch(place, table != nullptr, table != nullptr ? table->interface : 0,
                           table != nullptr ? table->build : nullptr, QUORVEL_WORLD_INTERFACE);
}

// Loading is tried once per process, under std::call_once, so concurrent first callers wait for
// one attempt. The table and the reason are both kept, so a failed load is not retried and later
// callers get the same failure.
const QuorvelWorldInterface* loadModule(std::string& failure) {
    static std::once_flag once;
    static const QuorvelWorldInterface* table = nullptr;
    static std::string reason;
    std::call_once(once, [] {
        // The entry symbol is cast to the entry function and called to get the table, and the
        // second callback turns a table that does not match into a reason.
        table = static_cast<const QuorvelWorldInterface*>(loadModuleTable(
            QUORVEL_WORLD_MODULE, QUORVEL_WORLD_ENTRY,
            [](void* symbol) -> const void* { return reinterpret_cast<QuorvelWorldEntry>(symbol)(); },
            [](const void* found, const char* place) {
                return mismatch(static_cast<const QuorvelWorldInterface*>(found), place);
            },
            reason));
    });
    // The reason is copied out on every call, not only the first, so each caller can say why the
    // module is missing.
    failure = reason;
    return table;
}

}  // namespace

// run_ copies the WorldRun's pointers, not what they point to. page, widths and fallbackPattern
// are dereferenced unchecked, so they must be non-null.
WorldText::WorldText(const WorldRun& run) : run_(run) {
    std::string failure;
    module_ = loadModule(failure);
    if (module_ == nullptr)
        throw Error(Problem::fonts,
                    "The fonts for the characters outside Windows-1252 cannot be used: " + failure + ".");
    QuorvelWorldSettings settings{};
    settings.standardFont = run.page->fontName.c_str();
    settings.widths = run.widths->data();
    settings.fallbackPattern = run.fallbackPattern->c_str();
    // A null language or font cache is passed as "" rather than null.
    settings.language = run.language != nullptr ? run.language->c_str() : "";
    settings.missing = run.missing;
    settings.fontCache = run.fontCache != nullptr ? run.fontCache->c_str() : "";
    session_ = module_->open(&settings);
    // A module that gives no session is reported as out of memory.
    if (session_ == nullptr) throw Error(Problem::internal, kOutOfMemory);
}

// Copying is deleted, so each session is closed once. A constructor that throws never reaches this
// destructor.
WorldText::~WorldText() { module_->close(session_); }

// Only negative statuses are failures. Zero and positive ones pass through, so callers can still
// read them (layOutWhole's 1, keepWhole's 0). A failure code that is not positive becomes
// Problem::internal, and null message or path become "".
void WorldText::check(int status) const {
    if (status >= 0) return;
    const QuorvelWorldFailure failure = module_->failure(session_);
    const auto problem = failure.code > 0 ? static_cast<Problem>(failure.code) : Problem::internal;
    throw Error(problem, failure.message != nullptr ? failure.message : "", failure.path != nullptr ? failure.path : "");
}

void WorldText::prepare(std::string_view text, std::span<const char32_t> wide) {
    check(module_->prepare(session_, text.data(), text.size(), reinterpret_cast<const std::uint32_t*>(wide.data()),
                           wide.size()));
    // The arrays belong to the session and are fetched only after check, so a failing prepare
    // throws before they are read. The spans over them hold size_ entries, one per byte of text.
    cells_ = module_->cells(session_);
    advances_ = module_->advances(session_);
    joins_ = module_->joins(session_);
    size_ = text.size();
}

void WorldText::writeLine(const QuorvelWorldLine& line) { run_.content->showRunLine({line.runs, line.count}); }

// The module lays out characters [first, last) of the last prepared line into `line`, and its runs
// are written as one text line.
void WorldText::write(std::size_t first, std::size_t last) {
    QuorvelWorldLine line{};
    check(module_->layOut(session_, first, last, &line));
    writeLine(line);
}

bool WorldText::layOutWhole(std::string_view text, std::span<const char32_t> wide, Measure& measure) {
    const int status = module_->layOutWhole(session_, text.data(), text.size(),
                                            reinterpret_cast<const std::uint32_t*>(wide.data()), wide.size(), &whole_);
    check(status);
    // The measure is filled from whole_ whatever the status. Only a return of true means the line
    // was laid out.
    measure = {whole_.columns, whole_.width};
    // writeWhole needs the byte count of this line, because whole_ carries none.
    wholeSize_ = text.size();
    return status == 1;
}

bool WorldText::writeWhole() {
    // While whole_.kept is 0 the runs still have to be kept by the module first. A keepWhole
    // status of 0 means the line must go the general way, and nothing is written.
    if (whole_.kept == 0) {
        const int status = module_->keepWhole(session_);
        check(status);
        if (status == 0) return false;
    }
    run_.content->showPlainRunLine({whole_.runs, whole_.count}, wholeSize_);
    return true;
}

void WorldText::finish() {
    const QuorvelFontProgram* programs = nullptr;
    std::size_t count = 0;
    // Each module font program is copied field by field into a FontProgram, whose resource name
    // comes from the program's face.
    check(module_->fontPrograms(session_, &programs, &count));
    std::vector<FontProgram> fonts(count);
    for (std::size_t i = 0; i < count; ++i) {
        const QuorvelFontProgram& from = programs[i];
        FontProgram& font = fonts[i];
        font.resource = fallbackResource(from.face);
        font.baseName = from.baseName;
        font.cff = from.cff != 0;
        font.monospace = from.monospace != 0;
        for (std::size_t k = 0; k < 4; ++k) font.boundingBox[k] = from.boundingBox[k];
        font.ascent = from.ascent;
        font.descent = from.descent;
        font.capHeight = from.capHeight;
        // The program bytes, widths, extra codes and texts are all copied into owned containers
        // before the module is called again.
        font.program.assign(from.program, from.programSize);
        font.glyphCount = from.glyphCount;
        for (std::size_t k = 0; k < from.widthCount; ++k) font.widths.push_back({from.widths[k].glyph, from.widths[k].width});
        for (std::size_t k = 0; k < from.extraCount; ++k)
            font.extraCodes.push_back({from.extraCodes[k].glyph, from.extraCodes[k].width});
        for (std::size_t k = 0; k < from.textCount; ++k)
            font.texts.push_back({from.texts[k].code, std::u32string(reinterpret_cast<const char32_t*>(from.texts[k].text),
                                                                     from.texts[k].textCount)});
    }
    // hardest is passed as 1 or 0. The module's output is copied into a std::string at once,
    // before the next compress call.
    const auto compress = [this](std::string_view data, bool hardest) {
        const char* out = nullptr;
        std::size_t size = 0;
        check(module_->compress(session_, data.data(), data.size(), hardest ? 1 : 0, &out, &size));
        return std::string(out, size);
    };
    writeFontObjects(*run_.writer, *run_.objects, fonts, compress);
    // The decisions are kept only after every font object has been written. If any check above
    // throws, they are not kept.
    module_->keepDecisions(session_);
}

std::string fontCacheFolder() {
    // Any non-empty QUORVEL_NO_FONT_CACHE turns the cache off. Otherwise, XDG_CACHE_HOME=/var/c
    // gives "/var/c/quorvel", or HOME=/home/a gives "/home/a/.cache/quorvel". A relative HOME is
    // skipped too.
    if (const char* off = std::getenv("QUORVEL_NO_FONT_CACHE"); off != nullptr && *off != '\0') return {};
    // Relative values are invalid for the XDG variables, and ignored.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/quorvel";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/quorvel";
    return {};
}

std::string fallbackFamilyProblem(const std::string& pattern) {
    // An empty pattern is judged without loading the module.
    if (pattern.empty()) return {};
    // Setting fontconfig up takes milliseconds, and every conversion checks
    // its options: a pattern is judged once a process.
    static std::mutex guard;
    static std::map<std::string, std::string> judged;
    // The lock is held across the module call, so two threads never judge the same pattern at
    // once. The empty answer for a usable pattern is cached as well.
    const std::lock_guard<std::mutex> lock(guard);
    if (const auto known = judged.find(pattern); known != judged.end()) return known->second;
    std::string failure;
    const QuorvelWorldInterface* module = loadModule(failure);
    // Without the module no verdict is recorded.
    if (module == nullptr) return {};
    // The module writes the family name it read into this zeroed buffer. Verdict 1 means no such
    // family and 2 means not a pattern. Any other verdict leaves problem empty.
    char named[256] = {};
    std::string problem;
    const int verdict = module->checkFamily(pattern.c_str(), named, sizeof named);
    const std::string family = named;
    switch (verdict) {
    case 1:
        problem = "No installed font family is named \"" + family + "\".";
        break;
    case 2:
        problem = "The fallback font '" + pattern + "' is not a fontconfig pattern.";
        break;
    default:
        break;
    }
    judged.emplace(pattern, problem);
    return problem;
}

EmbeddedStandardFont standardFontProgram(const std::string& standardName) {
    std::string failure;
    const QuorvelWorldInterface* module = loadModule(failure);
    if (module == nullptr)
        throw Error(Problem::fonts, "An archival document's fonts cannot be embedded: " + failure + ".");
    EmbeddedStandardFont made;
    char words[512] = {};
    // `made` is passed as the callback's context, and the callback fills in its program bytes and
    // PostScript name. A failure message is written into `words`.
    const int code = module->standardProgram(
        standardName.c_str(), &made,
        [](void* context, const char* program, std::size_t size, const char* name) {
            auto& out = *static_cast<EmbeddedStandardFont*>(context);
            out.program.assign(program, size);
            out.postScriptName = name;
        },
        words, sizeof words);
    // A non-zero code is taken as the Problem itself.
    if (code != 0) throw Error(static_cast<Problem>(code), words);
    return made;
}

std::string fontLanguage(std::string_view tagOrLocale) {
    std::string tag;
    // The encoding and modifier after '.' or '@' are dropped, '_' becomes '-', and letters are
    // lowercased. For example, "zh_TW.UTF-8" becomes "zh-tw".
    for (char c : tagOrLocale.substr(0, tagOrLocale.find_first_of(".@"))) {
        if (c == '_') c = '-';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        tag.push_back(c);
    }
    const std::string primary = tag.substr(0, tag.find('-'));
    if (primary == "ja" || primary == "ko") return primary;
    if (primary != "zh") return {};
    // Traditional characters as Taiwan or Hong Kong draw them; Macao's are Hong Kong's.
    const std::string rest = tag.size() > 2 ? tag.substr(3) : std::string();
    if (rest == "tw" || rest == "hant" || rest == "hant-tw") return "zh-tw";
    if (rest == "hk" || rest == "mo" || rest == "hant-hk" || rest == "hant-mo") return "zh-hk";
    // Any other Chinese tag, such as "zh-hans" or "zh-sg", gives "zh-cn".
    return "zh-cn";
}

std::string localeName() {
    // The variables are tried in this order, and an empty value counts as unset.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    return {};
}

namespace {

std::string codeName(char32_t c) {
    char code[16];
    // At least four uppercase hex digits: 0x41 gives "U+0041" and 0x1F600 gives "U+1F600". 16
    // bytes hold any 32-bit value.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
}

}  // namespace

std::string missingFontAdvice(const QuorvelMissing& missing) {
    // With count 3 and unassigned 1, one sentence tells of the unassigned character, and a second
    // line tells of the 2 characters that have no glyph.
    const std::int64_t assigned = missing.count - missing.unassigned;
    std::string advice;
    if (missing.unassigned > 0) {
        const std::int64_t count = missing.unassigned;
        advice = std::to_string(count) + (count == 1 ? " character is" : " characters are") +
                 " not assigned in Unicode, so no font has " + (count == 1 ? "it" : "them") + "; " +
                 (count == 1 ? "it was" : "they were") + " written as \"?\" (the first is " +
                 codeName(missing.firstUnassigned) + ").";
    }
    // When every missing character is unassigned, only that first sentence (or an empty string) is
    // returned.
    if (assigned == 0) return advice;
    if (!advice.empty()) advice += '\n';
    const std::int64_t count = assigned;
    const char32_t first = missing.first;
    const char32_t c = first;
    // The family suggested depends on the first missing character alone. U+4E00 falls in these
    // ranges and gets the CJK family, U+1F600 falls outside them but is at least 0x1F000 and gets
    // Symbola, and U+0900 gets Noto.
    const bool eastAsian = (c >= 0x1100 && c < 0x1200) || (c >= 0x2E80 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7B0) ||
                           (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFFF0) || (c >= 0x20000 && c < 0x3FFFE);
    std::string family;
    if (eastAsian) family = "Noto Sans CJK (Debian package fonts-noto-cjk)";
    else if (first >= 0x1F000) family = "Symbola (Debian package fonts-symbola)";
    else family = "a Noto family for that script (Debian packages fonts-noto-core, fonts-noto-extra)";
    return advice + std::to_string(count) + (count == 1 ? " character has" : " characters have") +
           " no glyph in any installed font and " + (count == 1 ? "was" : "were") +
           " written as \"?\" (the first is " + codeName(first) + "); install a font family that covers " +
           (count == 1 ? "it" : "them") + ", such as " + family + ".";
}

}  // namespace quorvel
