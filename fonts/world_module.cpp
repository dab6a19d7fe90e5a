// The module for characters outside Windows-1252: fallback fonts, the lines
// that use them and their subsets, behind the plain C interface of
// world_abi.h. Every failure is caught here and handed back as data.
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "fonts/fallback_embedding.h"
#include "fonts/fallback_fonts.h"
#include "fonts/world_abi.h"
#include "fonts/world_line.h"
#include "platform/error.h"
#include "quorvel/version.h"

// Holds one engine's fallback fonts, the line layout that uses them, the last failure, and the
// stores that the pointers handed out point into; each such pointer holds until the next call that
// refills the same store, or until the session is closed.
struct QuorvelWorldSession {
    // `fonts` is declared before `layout`, so it is built first and the layout can be handed a
    // reference to it; reordering the members would pass an unbuilt object. A null font cache is
    // passed on as an empty string, and `settings.missing` must not be null.
    QuorvelWorldSession(const QuorvelWorldSettings& settings)
        : fonts(settings.standardFont, settings.fallbackPattern, settings.language,
                settings.fontCache != nullptr ? settings.fontCache : ""),
          layout(widths(settings), *settings.missing, fonts) {}

    static const std::array<std::uint16_t, 256>& widths(const QuorvelWorldSettings& settings) {
        // The engine's table must hold at least 256 entries and outlive the session, since the
        // layout keeps a reference to it rather than a copy.
        return *reinterpret_cast<const std::array<std::uint16_t, 256>*>(settings.widths);
    }

    // The failure of the last call that failed, as the engine shows it.
    void fail(quorvel::Problem problem, std::string text, std::string about = {}) {
        code = static_cast<std::int32_t>(problem);
        message = std::move(text);
        // An empty `about` clears the path of an earlier failure, so a reported path always
        // belongs to this failure.
        path = std::move(about);
    }

    quorvel::FallbackFonts fonts;
    quorvel::WorldLineLayout layout;
    // Zero until a call fails; nothing resets it afterwards, so `failure` reports the last failure
    // even after later calls succeed.
    std::int32_t code = 0;
    std::string message;
    std::string path;
    // The font programs handed out, and what they point into.
    std::vector<quorvel::FontProgram> programs;
    // Per program: the widths, extra codes and texts that the handed-out programs point into,
    // rebuilt by `handOut`.
    std::vector<std::vector<QuorvelGlyphWidth>> widthStore;
    std::vector<std::vector<QuorvelGlyphWidth>> extraStore;
    std::vector<std::vector<QuorvelCodeText>> textStore;
    std::vector<QuorvelFontProgram> programsOut;
    // The output of the last `compress`, which the engine reads in place.
    std::string compressed;
};

namespace quorvel {

namespace {

// Runs `body`, turning whatever it throws into the session's failure: -1.
template <typename Body>
int guarded(QuorvelWorldSession* session, Body&& body) {
    // The body's own result passes through. `bad_alloc` is caught before `std::exception`, from
    // which it derives; otherwise it would be reported with its own text instead of
    // `kOutOfMemory`.
    try {
        return body();
    } catch (const Error& e) {
        session->fail(e.problem(), e.what(), e.path());
    } catch (const std::bad_alloc&) {
        session->fail(Problem::internal, kOutOfMemory);
    } catch (const std::exception& e) {
        session->fail(Problem::internal, e.what());
    } catch (...) {
        // Nothing may cross the table's edge, whatever was thrown.
        session->fail(Problem::internal, "Unknown failure");
    }
    return -1;
}

// Null when memory ran out; setting up finds nothing else to fail on, as
// the fonts are looked for at the first character.
QuorvelWorldSession* open(const QuorvelWorldSettings* settings) {
    try {
        // Any exception yields null. `settings` must not be null.
        return new QuorvelWorldSession(*settings);
    } catch (...) {
        return nullptr;
    }
}

// Closing a null session does nothing.
void close(QuorvelWorldSession* session) { delete session; }

QuorvelWorldFailure failure(const QuorvelWorldSession* session) {
    // The strings point into the session and hold until the next failure or `close`.
    return {session->code, session->message.c_str(), session->path.c_str()};
}

std::span<const char32_t> wideText(const std::uint32_t* wide, std::size_t count) {
    // The engine's characters, handed over as their numbers.
    return {reinterpret_cast<const char32_t*>(wide), count};
}

int prepare(QuorvelWorldSession* session, const char* text, std::size_t size, const std::uint32_t* wide,
            std::size_t wideCount) {
    return guarded(session, [&] {
        session->layout.prepare({text, size}, wideText(wide, wideCount));
        return 0;
    });
}

// Each is one entry per character of the line last prepared, pointing into the layout's stores
// until the next `prepare`.
const std::uint8_t* cells(const QuorvelWorldSession* session) { return session->layout.cells().data(); }
const std::int32_t* advances(const QuorvelWorldSession* session) { return session->layout.advances().data(); }
const std::uint8_t* joins(const QuorvelWorldSession* session) { return session->layout.joins().data(); }

int layOut(QuorvelWorldSession* session, std::size_t first, std::size_t last, QuorvelWorldLine* line) {
    return guarded(session, [&] {
        *line = session->layout.layOut(first, last);
        return 0;
    });
}

int layOutWhole(QuorvelWorldSession* session, const char* text, std::size_t size, const std::uint32_t* wide,
                std::size_t wideCount, QuorvelWorldLine* line) {
    // 1 when the line was laid out in one pass, 0 when it must take `prepare` and `layOut`, and -1
    // on failure.
    return guarded(session, [&] { return session->layout.layOutWhole({text, size}, wideText(wide, wideCount), *line) ? 1 : 0; });
}

int keepWhole(QuorvelWorldSession* session) {
    // 0 means the line of `layOutWhole` must still take the general way.
    return guarded(session, [&] { return session->layout.keepWhole() ? 1 : 0; });
}

// The programs as plain data, pointing into the session's own copies.
void handOut(QuorvelWorldSession& s) {
    const std::size_t count = s.programs.size();
    // The outer stores are sized once, before any pointer is taken, so no later growth moves the
    // inner vectors; each inner vector's `data()` is read only after it is filled.
    s.widthStore.assign(count, {});
    s.extraStore.assign(count, {});
    s.textStore.assign(count, {});
    s.programsOut.assign(count, {});
    for (std::size_t i = 0; i < count; ++i) {
        const FontProgram& p = s.programs[i];
        for (const auto& w : p.widths) s.widthStore[i].push_back({w.glyph, w.width});
        for (const auto& w : p.extraCodes) s.extraStore[i].push_back({w.glyph, w.width});
        for (const auto& t : p.texts)
            s.textStore[i].push_back({t.code, reinterpret_cast<const std::uint32_t*>(t.text.data()), t.text.size()});
        QuorvelFontProgram& out = s.programsOut[i];
        out.face = p.face;
        out.baseName = p.baseName.c_str();
        out.cff = p.cff ? 1 : 0;
        out.monospace = p.monospace ? 1 : 0;
        for (std::size_t k = 0; k < 4; ++k) out.boundingBox[k] = p.boundingBox[k];
        out.ascent = p.ascent;
        out.descent = p.descent;
        out.capHeight = p.capHeight;
        out.program = p.program.data();
        out.programSize = p.program.size();
        out.glyphCount = p.glyphCount;
        out.widths = s.widthStore[i].data();
        out.widthCount = s.widthStore[i].size();
        out.extraCodes = s.extraStore[i].data();
        out.extraCount = s.extraStore[i].size();
        out.texts = s.textStore[i].data();
        out.textCount = s.textStore[i].size();
    }
}

int fontPrograms(QuorvelWorldSession* session, const QuorvelFontProgram** programs, std::size_t* count) {
    return guarded(session, [&] {
        // Each call collects anew and replaces every store, so pointers from an earlier call no
        // longer hold.
        session->programs = collectFontPrograms(session->fonts);
        handOut(*session);
        *programs = session->programsOut.data();
        *count = session->programsOut.size();
        return 0;
    });
}

int compress(QuorvelWorldSession* session, const char* data, std::size_t size, int hardest, const char** out,
             std::size_t* outSize) {
    return guarded(session, [&] {
        // Any nonzero `hardest` asks for the hardest compression.
        session->compressed = deflateFontData({data, size}, hardest != 0);
        *out = session->compressed.data();
        *outSize = session->compressed.size();
        return 0;
    });
}

int checkFamily(const char* pattern, char* family, std::size_t familySize) {
    try {
        std::string named;
        const auto verdict = quorvel::checkFamily(pattern, named);
        // With a `familySize` of 0 nothing is written. Otherwise the name is cut to fit with its
        // terminating NUL: for a name of 9 characters and a `familySize` of 5, 4 characters and a
        // NUL are written.
        if (familySize > 0) {
            const std::size_t length = std::min(named.size(), familySize - 1);
            std::memcpy(family, named.data(), length);
            family[length] = '\0';
        }
        return static_cast<int>(verdict);
    } catch (...) {
        return static_cast<int>(FamilyVerdict::unknown);
    }
}

void keepDecisions(QuorvelWorldSession* session) {
    try {
        // A failure only loses the decisions; the next run makes them again.
        session->fonts.keepDecisions();
    } catch (...) {
        // Only memory can run out here, and the next run decides again.
    }
}

int standardProgram(const char* standardName, void* context,
                    void (*take)(void* context, const char* program, std::size_t size, const char* name),
                    char* failureText, std::size_t failureSize) {
    std::string words;
    int code = 0;
    try {
        const StandardProgram made = subsetStandardFont(standardName);
        // `made` is local, so the pointers given to `take` hold only during that call; the
        // callback must copy what it keeps.
        take(context, made.program.data(), made.program.size(), made.postScriptName.c_str());
        return 0;
    } catch (const Error& e) {
        words = e.what();
        code = static_cast<int>(e.code());
    } catch (...) {
        words = "The standard font's program could not be made.";
        code = static_cast<int>(Problem::internal);
    }
    // On failure the text is cut to `failureSize - 1` bytes and terminated; nothing is written
    // when the size is 0.
    if (failureSize > 0) {
        const std::size_t length = std::min(words.size(), failureSize - 1);
        std::memcpy(failureText, words.data(), length);
        failureText[length] = '\0';
    }
    return code;
}

// The entries are placed by position, so their order must match the fields of
// `QuorvelWorldInterface`.
constexpr QuorvelWorldInterface kInterface = {
    QUORVEL_WORLD_INTERFACE, QUORVEL_VERSION, open, close, failure, prepare, cells, advances, joins,
    layOut, layOutWhole, keepWhole, fontPrograms, compress, checkFamily, keepDecisions, standardProgram,
};

}  // namespace

}  // namespace quorvel

// The one exported entry point, with C linkage so its name is not mangled. It returns a constant
// table that lasts as long as the program.
extern "C" __attribute__((visibility("default"))) const QuorvelWorldInterface* quorvel_world_interface() {
    return &quorvel::kInterface;
}
