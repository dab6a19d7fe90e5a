// Loading the highlighting module and styling lines with it.
#include "highlight/highlighter.h"

#include <cstring>
#include <mutex>

#include "platform/error.h"
#include "platform/module_loader.h"

namespace quorvel {

namespace {

// The packages a working module needs, named in every failure to load it.
constexpr const char* kPackages =
    "the highlighting module (" QUORVEL_HIGHLIGHT_MODULE ") and GNU source-highlight's library and data "
    "(Debian: libsource-highlight4v5, libsource-highlight-common)";

// A null table yields interface 0 and a null build, so versionMismatch never dereferences it.
std::string mismatch(const QuorvelHighlightInterface* table, const char* place) {
    return versionMismatch(place, table != nullptr, table != nullptr ? table->interface : 0,
                           table != nullptr ? table->build : nullptr, QUORVEL_HIGHLIGHT_INTERFACE);
}

// The module, loaded at the first call; throws Error(highlighting) when it cannot be.
const QuorvelHighlightInterface& highlightModule() {
    // call_once attempts the load only once, even across threads. After a failure, the kept reason
    // is thrown again on every later call, and loading is not retried.
    static std::once_flag once;
    static const QuorvelHighlightInterface* table = nullptr;
    static std::string reason;
    std::call_once(once, [] {
        // The first lambda casts the found symbol to QuorvelHighlightEntry and calls it for the
        // table. The second judges that table's version with mismatch.
        table = static_cast<const QuorvelHighlightInterface*>(loadModuleTable(
            QUORVEL_HIGHLIGHT_MODULE, QUORVEL_HIGHLIGHT_ENTRY,
            [](void* symbol) -> const void* { return reinterpret_cast<QuorvelHighlightEntry>(symbol)(); },
            [](const void* found, const char* place) {
                return mismatch(static_cast<const QuorvelHighlightInterface*>(found), place);
            },
            reason));
    });
    if (table == nullptr)
        throw Error(Problem::highlighting, std::string("Highlighting cannot be used: ") + reason + ". It needs " +
                                               kPackages + ".");
    return *table;
}

// Splits a '\n'-ended list: "c\ncpp\n" gives {"c", "cpp"}. A final name without '\n' is kept, and
// an empty list gives no names.
std::vector<std::string> lines(const char* list, const char* what) {
    if (list == nullptr)
        throw Error(Problem::highlighting, std::string("The highlighting library cannot tell its ") + what +
                                               ": its data are missing. It needs " + kPackages + ".");
    std::vector<std::string> out;
    for (const char* at = list; *at != '\0';) {
        const char* end = std::strchr(at, '\n');
        if (end == nullptr) end = at + std::strlen(at);
        out.emplace_back(at, end);
        at = *end == '\n' ? end + 1 : end;
    }
    return out;
}

}  // namespace

std::vector<std::string> knownLanguages() { return lines(highlightModule().languages(), "languages"); }

std::vector<std::string> knownStyles() { return lines(highlightModule().styles(), "styles"); }

// The module is loaded here, so a missing module throws at construction, before any line is
// styled.
HighlightStyles::HighlightStyles(HighlightRequest request)
    : request_(std::move(request)), module_(&highlightModule()) {}

HighlightStyles::~HighlightStyles() {
    if (session_ != nullptr) module_->close(session_);
}

// Closing the session here means that later style calls return at the plain_ check without
// touching the module.
void HighlightStyles::givePlain(std::string why) {
    plain_ = true;
    note_ = std::move(why);
    if (session_ != nullptr) module_->close(session_);
    session_ = nullptr;
}

void HighlightStyles::open(std::string_view firstLine) {
    // Set before the call, so the language is settled only once for each text.
    opened_ = true;
    int status = 0;
    // Zeroed, so it reads as an empty string if the module writes nothing.
    char message[512] = {};
    session_ = module_->open(request_.language.c_str(), request_.fileName.c_str(), firstLine.data(), firstLine.size(),
                             request_.style.c_str(), &status, message, sizeof message);
    // Unknown names are the user's option errors and are thrown. A text with no language, a broken
    // library, or any other status is printed plain, with a note.
    switch (status) {
        case QUORVEL_HIGHLIGHT_OPENED:
            return;
        case QUORVEL_HIGHLIGHT_UNKNOWN_LANGUAGE:
            throw Error(Problem::options, "The language '" + request_.language +
                                              "' is not known to the highlighter; --list-languages lists those it knows.");
        case QUORVEL_HIGHLIGHT_UNKNOWN_STYLE:
            throw Error(Problem::options, "The style '" + request_.style +
                                              "' is not known to the highlighter; --list-styles lists those it knows.");
        case QUORVEL_HIGHLIGHT_NO_LANGUAGE:
            givePlain("No language could be told for highlighting, so the text was printed plain; name one with "
                      "--highlight=LANGUAGE.");
            return;
        default:
            givePlain(std::string("The highlighter failed (") + message + "), so the text was printed plain.");
            return;
    }
}

void HighlightStyles::style(std::string_view line, std::span<const char32_t> wide, StyledText& out) {
    LineState::Escape escape = LineState::Escape::none;
    // The cleaned out.text is what opens the session, is highlighted, and sizes the styles.
    removeControls(line, wide, escape, out.text, out.wide);
    if (!opened_) open(out.text);
    // Each byte starts in the default style. A plain line, or a byte no span covers, keeps it.
    out.styles.assign(out.text.size(), TextStyle{});
    if (plain_) return;
    const QuorvelHighlightSpan* spans = nullptr;
    std::size_t count = 0;
    // On failure this line keeps its default styles, and every later line is plain.
    if (module_->highlight(session_, out.text.data(), out.text.size(), &spans, &count) != 0) {
        givePlain(std::string("The highlighter failed on the text (") + module_->message(session_) +
                  "), so it was printed plain from there on.");
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Spans are clamped to the text, so no fill can pass its end. With 10 bytes, {8, 5} fills
        // bytes 8 to 10, and {12, 3} fills nothing.
        const std::size_t start = std::min(spans[i].start, out.text.size());
        const std::size_t end = std::min(start + spans[i].length, out.text.size());
        std::fill(out.styles.begin() + static_cast<std::ptrdiff_t>(start),
                  out.styles.begin() + static_cast<std::ptrdiff_t>(end), spans[i].style);
    }
}

}  // namespace quorvel
