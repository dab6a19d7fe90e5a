// The text flow's way to characters outside Windows-1252: fallback fonts,
// shaping and display order live in a module of their own, loaded at the
// first such character, so a program run on Windows-1252 text never loads
// HarfBuzz, fontconfig or FriBidi. The module hands back runs and font
// programs as data; they are written here, through the content writer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "fonts/world_abi.h"
#include "pdf/content_stream.h"
#include "pdf/page_layout.h"
#include "pdf/prologue.h"
#include "pdf/writer.h"
#include "platform/error.h"

namespace quorvel {

// The characters of a run that no installed font has: how many, and the
// first; none until the module counts one.
struct MissingCharacters : QuorvelMissing {
    MissingCharacters() : QuorvelMissing{0, 0, 0, 0} {}
};

// What a conversion tells the module.
struct WorldRun {
    PdfWriter* writer;
    ContentStream* content;
    const PageLayout* page;
    const DocumentObjects* objects;
    // The standard font's widths of Windows-1252 bytes, in thousandths of the type size.
    const std::array<std::uint16_t, 256>* widths;
    // A fontconfig pattern to look in first; empty: the standard font's kind.
    const std::string* fallbackPattern;
    MissingCharacters* missing;
    // The fontconfig language East Asian characters take their faces for; empty: none.
    const std::string* language = nullptr;
    // The folder the faces chosen are kept in between runs; null or empty: none.
    const std::string* fontCache = nullptr;
};

// The lines of one run that hold such characters, laid out by the module
// and written here. Every failure of the module is thrown as an Error.
class WorldText {
public:
    // Loads the module, once a process, and opens a session of it for one
    // run. Throws Error(fonts) when the module cannot be loaded or set up.
    explicit WorldText(const WorldRun& run);
    ~WorldText();
    WorldText(const WorldText&) = delete;
    WorldText& operator=(const WorldText&) = delete;

    // Takes in one line. `text` is Windows-1252, not escaped, with kStandIn
    // standing for each character of `wide` in order. Characters no face
    // covers are shown as "?" and counted as missing.
    void prepare(std::string_view text, std::span<const char32_t> wide);
    // Of each character of the prepared line: the columns it takes of the
    // budget (two for East Asian wide characters and for escaped ones), its
    // width in thousandths of the type size as it will be drawn, and whether
    // a cut may not come before it (a combining mark).
    std::span<const std::uint8_t> cells() const { return {cells_, size_}; }
    std::span<const std::int32_t> advances() const { return {advances_, size_}; }
    bool joinsPrevious(std::size_t i) const { return joins_[i] != 0; }
    // Writes characters [first, last) of the prepared line as one text line.
    void write(std::size_t first, std::size_t last);

    // A whole line, taken as prepare takes it, laid out at once when it needs
    // no shaping, reordering or "?": the runs prepare and write would give,
    // sooner. False, nothing recorded, for any other line. Its measure: the
    // columns it takes and its width but for its bytes below 128 in the
    // standard font, in thousandths of the type size.
    struct Measure {
        std::size_t columns = 0;
        std::int64_t width = 0;
    };
    bool layOutWhole(std::string_view text, std::span<const char32_t> wide, Measure& measure);
    // Writes the line of layOutWhole; false, nothing written, when it must
    // take the general way after all.
    bool writeWhole();

    // After the last page: the fonts used, and the resources naming them.
    void finish();

private:
    void check(int status) const;
    void writeLine(const QuorvelWorldLine& line);

    WorldRun run_;
    const QuorvelWorldInterface* module_;
    QuorvelWorldSession* session_;
    const std::uint8_t* cells_ = nullptr;
    const std::int32_t* advances_ = nullptr;
    const std::uint8_t* joins_ = nullptr;
    std::size_t size_ = 0;
    QuorvelWorldLine whole_{};
    std::size_t wholeSize_ = 0;  // the bytes of the line of layOutWhole
};

// Empty when `pattern` names an installed font family, no family at all, or
// when that cannot be told (the module or fontconfig is missing: the run then
// says so if it needs them); otherwise why it cannot be used, in a sentence.
std::string fallbackFamilyProblem(const std::string& pattern);

// The folder the faces chosen for characters outside Windows-1252 are kept
// in: quorvel in $XDG_CACHE_HOME, else in ~/.cache; empty when
// QUORVEL_NO_FONT_CACHE is set or neither is known.
std::string fontCacheFolder();

// The embedded program of standard font `standardName` ("Courier",
// "Times-Roman", "Arial") in an archival document: a metric-compatible
// installed face subset to Windows-1252, bare CFF compressed with Flate, and
// that face's PostScript name. Loads the module. Throws Error(fonts) when
// there is no such face or no module.
struct EmbeddedStandardFont {
    std::string program;
    std::string postScriptName;
};
EmbeddedStandardFont standardFontProgram(const std::string& standardName);

// The fontconfig language whose faces East Asian characters take, from a
// language tag or a locale name (zh_CN.UTF-8, zh-TW, ja, ko_KR): "zh-cn",
// "zh-tw", "zh-hk", "ja" or "ko"; empty for any other language.
std::string fontLanguage(std::string_view tagOrLocale);

// The locale's name for character handling: LC_ALL, LC_CTYPE or LANG, the
// first that is set and not empty.
std::string localeName();

// What the document lacks a font for, as words for the person who converted
// it: how many characters and which font family to install; of characters
// that Unicode has not assigned, that no font has them.
std::string missingFontAdvice(const QuorvelMissing& missing);

}  // namespace quorvel
