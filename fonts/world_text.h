// The text flow's way to characters outside Windows-1252: fallback fonts,
// shaping and display order live in a module of their own, loaded at the
// first such character, so a program run on Windows-1252 text never loads
// HarfBuzz, fontconfig or FriBidi.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pdf/page_layout.h"
#include "pdf/prologue.h"
#include "pdf/writer.h"
#include "platform/error.h"

namespace quorvel {

// The characters of a run that no installed font has: how many, and the first.
struct MissingCharacters {
    std::int64_t count = 0;
    char32_t first = 0;
};

// What the module reaches of one run.
struct WorldRun {
    PdfWriter* writer;
    const PageLayout* page;
    const DocumentObjects* objects;
    // The standard font's widths of Windows-1252 bytes, in thousandths of the type size.
    const std::array<std::uint16_t, 256>* widths;
    // A fontconfig pattern to look in first; empty: the standard font's kind.
    const std::string* fallbackPattern;
    MissingCharacters* missing;
    // The fontconfig language East Asian characters take their faces for; empty: none.
    const std::string* language = nullptr;
};

// The lines of one run that hold such characters. No call throws across the
// module's edge, which may have a C++ runtime of its own: a failure comes
// back as data, and the engine throws it again as its Error.
class WorldText {
public:
    struct Failure {
        std::string message;  // empty: none
        Problem problem = Problem::internal;
        std::string path;
    };

    virtual ~WorldText() = default;

    // Takes in one line. `text` is Windows-1252, not escaped, with kStandIn
    // standing for each character of `wide` in order. Characters no face
    // covers are shown as "?" and counted in the state.
    virtual Failure prepare(std::string_view text, std::span<const char32_t> wide) = 0;
    // Of each character of the prepared line: the columns it takes of the
    // budget (two for East Asian wide characters and for escaped ones), its
    // width in thousandths of the type size as it will be drawn, and whether
    // a cut may not come before it (a combining mark).
    virtual std::span<const std::uint8_t> cells() const = 0;
    virtual std::span<const std::int32_t> advances() const = 0;
    virtual bool joinsPrevious(std::size_t i) const = 0;
    // Writes characters [first, last) of the prepared line as one text line.
    virtual Failure write(std::size_t first, std::size_t last) = 0;
    // Writes a whole line, taken as prepare takes it, at once when it needs no
    // cut (within `budget` columns and `marginLimit`, the text flow's sum of
    // widths times the type size) and no shaping, reordering or "?": the
    // bytes prepare and write would give, sooner. `written` tells whether it
    // did; if not, nothing was written and the line takes the general way.
    // `padded`: 32 readable bytes follow `text`.
    virtual Failure writeWhole(std::string_view text, std::span<const char32_t> wide, std::size_t budget,
                               std::int64_t marginLimit, bool padded, bool& written) = 0;
    // After the last page: the fonts used, and the resources naming them.
    virtual Failure finish() = 0;
};

// The module's one entry point, by this name.
using MakeWorldText = WorldText* (*)(const WorldRun* run, std::string* failure);
inline constexpr const char* kMakeWorldText = "quorvel_makeworldtext";
// Its check of a fallback pattern's families: 0 installed (or none named), 1
// none installed (`family` the first named), 2 not a pattern, 3 cannot tell.
using CheckFamily = int (*)(const char* pattern, std::string* family);
inline constexpr const char* kCheckFamily = "quorvel_checkfamily";

// Loads the module, once a process, and makes the machinery for one run.
// Throws Error(fonts) when the module cannot be loaded or set up.
std::unique_ptr<WorldText> makeWorldText(const WorldRun& run);

// Empty when `pattern` names an installed font family, no family at all, or
// when that cannot be told (the module or fontconfig is missing: the run then
// says so if it needs them); otherwise why it cannot be used, in a sentence.
std::string fallbackFamilyProblem(const std::string& pattern);

// The fontconfig language whose faces East Asian characters take, from a
// language tag or a locale name (zh_CN.UTF-8, zh-TW, ja, ko_KR): "zh-cn",
// "zh-tw", "zh-hk", "ja" or "ko"; empty for any other language.
std::string fontLanguage(std::string_view tagOrLocale);

// The locale's name for character handling: LC_ALL, LC_CTYPE or LANG, the
// first that is set and not empty.
std::string localeName();

// Throws the failure as the engine's Error, if there is one.
void raise(const WorldText::Failure& failure);

// What the document lacks a font for, as one sentence for the person who
// converted it: how many characters and which font family to install.
std::string missingFontAdvice(std::int64_t count, char32_t first);

}  // namespace quorvel
