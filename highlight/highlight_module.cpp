// The highlighting module: GNU source-highlight's languages and styles
// behind the plain C interface of highlight_abi.h. Every failure is caught
// here and handed back as data.
#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <srchilite/formatter.h>
#include <srchilite/formatterfactory.h>
#include <srchilite/formattermanager.h>
#include <srchilite/instances.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/languageinfer.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>
#include <srchilite/stylefileparser.h>

#include "highlight/highlight_abi.h"
#include "quorvel/version.h"

namespace {

using Styles = std::map<std::string, QuorvelTextStyle>;

// The house style: it reads in colour and on a black-and-white printer.
// Keywords bold, comments italic and grey, strings and numbers in dark
// colours that print as dark greys; nothing pale.
const Styles& houseStyle() {
    // Built once, on first call, by the lambda. Keys are source-highlight element names. An
    // element with no entry falls to the session's default Recorder, which adds no span, so its
    // text keeps the engine's default style.
    static const Styles styles = [] {
        const QuorvelTextStyle keyword{0x1A1A8C, QUORVEL_FACE_BOLD};
        const QuorvelTextStyle comment{0x5F5F5F, QUORVEL_FACE_ITALIC};
        const QuorvelTextStyle string{0x0B6B0B, 0};
        const QuorvelTextStyle number{0x8B1A8B, 0};
        const QuorvelTextStyle type{0x1F5F8F, 0};
        const QuorvelTextStyle preproc{0x7A3A00, QUORVEL_FACE_BOLD};
        const QuorvelTextStyle red{0xB00000, QUORVEL_FACE_BOLD};
        const QuorvelTextStyle bold{0, QUORVEL_FACE_BOLD};
        return Styles{{"keyword", keyword},     {"comment", comment},      {"string", string},
                      {"regexp", string},       {"specialchar", string},   {"number", number},
                      {"type", type},           {"usertype", type},        {"classname", type},
                      {"predef_var", type},     {"predef_func", bold},     {"preproc", preproc},
                      {"function", bold},       {"label", bold},           {"todo", red},
                      {"variable", type},       {"url", type},             {"error", red},
                      {"warning", {0x8A5A00, QUORVEL_FACE_BOLD}},          {"oldfile", {0xB00000, 0}},
                      {"newfile", string},      {"difflines", keyword},    {"date", type},
                      {"time", type},           {"file", preproc},         {"selector", keyword},
                      {"property", type},       {"value", string},         {"italics", {0, QUORVEL_FACE_ITALIC}},
                      {"bold", bold}};
    }();
    return styles;
}

// The colours source-highlight's style files name, as its HTML output draws them.
std::uint32_t namedColour(const std::string& name) {
    static const std::map<std::string, std::uint32_t> colours = {
        {"black", 0x000000},  {"red", 0xFF0000},         {"darkred", 0x990000},     {"blue", 0x0000FF},
        {"darkblue", 0x000080}, {"green", 0x33CC00},     {"darkgreen", 0x009900},   {"teal", 0x008080},
        {"cyan", 0x66FFFF},   {"purple", 0x993399},      {"pink", 0xCC33CC},        {"orange", 0xFF6600},
        {"brown", 0x9A1900},  {"yellow", 0xFFCC00},      {"gray", 0x808080},        {"grey", 0x808080},
        {"white", 0xFFFFFF},  {"brightgreen", 0x33FF33}, {"brightorange", 0xFF9900}};
    // Style files may write a colour in quotes, so they are stripped first: "\"#1A1A8C\"" becomes
    // "#1A1A8C".
    std::string key = name;
    key.erase(std::remove(key.begin(), key.end(), '"'), key.end());
    // Only the "#RRGGBB" form is read as hex: "#1A1A8C" gives 0x1A1A8C. When stoul cannot parse
    // the digits, the result is 0.
    if (key.size() == 7 && key[0] == '#') {
        try {
            return static_cast<std::uint32_t>(std::stoul(key.substr(1), nullptr, 16));
        } catch (const std::exception&) {
            return 0;
        }
    }
    // An unknown name gives 0. If that element also has no face, Recorder::format drops its spans,
    // so its text is drawn in the default style.
    const auto found = colours.find(key);
    return found == colours.end() ? 0 : found->second;
}

// A style file's elements as styles: colour, bold, italic; underline is
// drawn slanted, as a terminal's is, and backgrounds are not drawn.
class StyleCollector : public srchilite::FormatterFactory {
public:
    // Called by StyleFileParser once for each element of the style file. The background colour,
    // the unnamed parameter, is ignored.
    bool createFormatter(const std::string& key, const std::string& color, const std::string&,
                         srchilite::StyleConstantsPtr constants) override {
        QuorvelTextStyle style{namedColour(color), 0};
        if (constants)
            for (const srchilite::StyleConstant c : *constants) {
                if (c == srchilite::ISBOLD) style.face |= QUORVEL_FACE_BOLD;
                // Underline has no face of its own here, so it sets the italic bit.
                if (c == srchilite::ISITALIC || c == srchilite::ISUNDERLINE) style.face |= QUORVEL_FACE_ITALIC;
            }
        // A key given twice keeps the last one parsed.
        styles[key] = style;
        return true;
    }
    Styles styles;
};

// The library's own tables are shared: one session opens at a time.
std::mutex& libraryLock() {
    // A function-local static, so it exists before its first use. languages() and open() hold it
    // while they touch the library's shared tables.
    static std::mutex lock;
    return lock;
}

std::string dataDir() { return srchilite::Settings::retrieveDataDir(); }

// The error_code overload means a missing or unreadable data folder gives an empty list instead of
// a throw. Each "name.style" file gives "name", and the names are sorted so the list is stable.
std::vector<std::string> styleNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir(), ec))
        if (entry.path().extension() == ".style") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Truncates to size - 1 bytes and always terminates. For example, "python" with size 4 gives
// "pyt". A size of 0 writes nothing, not even the terminator.
void copyMessage(const std::string& text, char* message, std::size_t size) {
    if (size == 0) return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

}  // namespace

struct QuorvelHighlightSession {
    // Each stretch the highlighter formats moves the place on; the styled
    // ones are kept.
    class Recorder : public srchilite::Formatter {
    public:
        Recorder(QuorvelHighlightSession& session, const QuorvelTextStyle* style) : session_(session), style_(style) {}
        // Called once for each stretch the highlighter formats, in text order. style_ is null for
        // the default formatter. A style with colour 0 and no face is skipped, since it draws as
        // the default. place advances for every stretch, styled or not, so that later spans keep
        // true byte offsets: for "int x", keyword "int" gives {0, 3}, then " x" moves place to 5.
        void format(const std::string& s, const srchilite::FormatterParams*) override {
            if (style_ != nullptr && !s.empty() && (style_->colour != 0 || style_->face != 0))
                session_.spans.push_back({session_.place, s.size(), *style_});
            session_.place += s.size();
        }

    private:
        QuorvelHighlightSession& session_;
        const QuorvelTextStyle* style_;
    };

    // styles is declared before manager, so it is filled before the Recorders take pointers to its
    // map values. Those pointers stay valid because the map is not changed afterwards. Elements
    // without an entry reach the null-style default Recorder.
    QuorvelHighlightSession(srchilite::HighlightStatePtr state, Styles chosen)
        : styles(std::move(chosen)),
          manager(srchilite::FormatterPtr(new Recorder(*this, nullptr))),
          highlighter(state) {
        for (const auto& [element, style] : styles)
            manager.addFormatter(element, srchilite::FormatterPtr(new Recorder(*this, &style)));
        highlighter.setFormatterManager(&manager);
        highlighter.setOptimize(false);
    }

    Styles styles;
    srchilite::FormatterManager manager;
    srchilite::SourceHighlighter highlighter;
    // Cleared at each highlight call. The pointer handed to the caller points into this vector, so
    // it is valid only until the next call.
    std::vector<QuorvelHighlightSpan> spans;
    // Byte offset within the current line, reset to 0 at each highlight call.
    std::size_t place = 0;
    // Kept as a member so the '\n'-ended copy outlives highlightParagraph.
    std::string line;
    // What message() returns after highlight fails.
    std::string failure;
};

namespace {

// Static initialisation runs the lambda only once. A failure is therefore never retried, and every
// later call returns null. The names are each ended by '\n', for example "c\ncpp\n".
const char* languages() {
    static std::string list;
    static bool told = [] {
        try {
            const std::lock_guard<std::mutex> hold(libraryLock());
            srchilite::LangMap& map = *srchilite::Instances::getLangMap();
            map.open();
            for (const std::string& name : map.getLangNames()) list += name + "\n";
            return true;
        } catch (...) {
            return false;
        }
    }();
    return told ? list.c_str() : nullptr;
}

// "quorvel" stands first for the house style, followed by the sorted style files. Because
// styleNames reports a missing folder as empty, that case leaves just "quorvel\n".
const char* styles() {
    static std::string list;
    static bool told = [] {
        try {
            list = "quorvel\n";
            for (const std::string& name : styleNames()) list += name + "\n";
            return true;
        } catch (...) {
            return false;
        }
    }();
    return told ? list.c_str() : nullptr;
}

// The language file for what the caller gave, or empty.
std::string languageFile(srchilite::LangMap& map, const std::string& language, const std::string& fileName,
                         const std::string& firstLine, std::string& told) {
    // An explicit language is tried first as a language name, then as an extension: "py" is looked
    // up as "text.py". told keeps the name as given, so a failure message can repeat it.
    if (!language.empty()) {
        std::string file = map.getMappedFileName(language);
        if (file.empty()) file = map.getMappedFileNameFromFileName("text." + language);
        told = language;
        return file;
    }
    // A file name the map knows settles the language: "python.lang" gives "python". Otherwise the
    // first line decides.
    if (!fileName.empty()) {
        const std::string file = map.getMappedFileNameFromFileName(fileName);
        if (!file.empty()) {
            told = std::filesystem::path(file).stem().string();
            return file;
        }
    }
    // The first line, given a line end, becomes a one-line stream for LanguageInfer, which reads
    // "#!" and mode lines. An empty result means no language, and an empty file name is returned.
    std::istringstream first(firstLine + "\n");
    srchilite::LanguageInfer infer;
    const std::string inferred = infer.infer(first);
    told = inferred;
    return inferred.empty() ? std::string() : map.getMappedFileName(inferred);
}

QuorvelHighlightSession* open(const char* language, const char* fileName, const char* firstLine,
                              std::size_t firstLineSize, const char* style, int* status, char* message,
                              std::size_t messageSize) {
    try {
        // The lock is held for the whole open, style parsing and language-definition loading
        // included.
        const std::lock_guard<std::mutex> hold(libraryLock());
        Styles chosen;
        // style, like language and fileName, must be non-null; "" stands for none.
        const std::string styleName = style;
        // Both "" and "quorvel" take a copy of the house style.
        if (styleName.empty() || styleName == "quorvel") {
            chosen = houseStyle();
        } else {
            // The name is checked against the .style files before parsing, so a wrong name yields
            // UNKNOWN_STYLE, not a parser exception.
            const std::vector<std::string> known = styleNames();
            if (std::find(known.begin(), known.end(), styleName) == known.end()) {
                *status = QUORVEL_HIGHLIGHT_UNKNOWN_STYLE;
                copyMessage(styleName, message, messageSize);
                return nullptr;
            }
            StyleCollector collector;
            std::string background;
            srchilite::StyleFileParser::parseStyleFile(dataDir(), styleName + ".style", &collector, background);
            chosen = std::move(collector.styles);
        }
        srchilite::LangMap& map = *srchilite::Instances::getLangMap();
        std::string told;
        const std::string file =
            languageFile(map, language, fileName, std::string(firstLine, firstLineSize), told);
        if (file.empty()) {
            *status = *language != '\0' ? QUORVEL_HIGHLIGHT_UNKNOWN_LANGUAGE : QUORVEL_HIGHLIGHT_NO_LANGUAGE;
            copyMessage(told, message, messageSize);
            return nullptr;
        }
        // Parses the .lang file. Any exception it throws becomes QUORVEL_HIGHLIGHT_BROKEN below.
        srchilite::HighlightStatePtr state = srchilite::Instances::getLangDefManager()->getHighlightState(dataDir(), file);
        auto* session = new QuorvelHighlightSession(state, std::move(chosen));
        *status = QUORVEL_HIGHLIGHT_OPENED;
        // On success, the message names the language chosen, as the stem of its file.
        copyMessage(std::filesystem::path(file).stem().string(), message, messageSize);
        return session;
    } catch (const std::exception& e) {
        *status = QUORVEL_HIGHLIGHT_BROKEN;
        copyMessage(e.what(), message, messageSize);
    } catch (...) {
        *status = QUORVEL_HIGHLIGHT_BROKEN;
        copyMessage("an unknown failure", message, messageSize);
    }
    return nullptr;
}

// Deleting a null session does nothing.
void close(QuorvelHighlightSession* session) { delete session; }

int highlight(QuorvelHighlightSession* session, const char* text, std::size_t size, const QuorvelHighlightSpan** spans,
              std::size_t* count) {
    // Each call restarts spans and place, so offsets count from the start of this line.
    try {
        session->spans.clear();
        session->place = 0;
        // With its line end, as the library's own programs hand it lines:
        // rules that end at a line's end look for it.
        session->line.assign(text, size);
        session->line += '\n';
        session->highlighter.highlightParagraph(session->line);
        // The line end's own stretch is no part of the line.
        auto& found = session->spans;
        while (!found.empty() && found.back().start >= size) found.pop_back();
        if (!found.empty() && found.back().start + found.back().length > size)
            found.back().length = size - found.back().start;
        *spans = found.data();
        *count = found.size();
        return 0;
    } catch (const std::exception& e) {
        // On failure, *spans and *count are left unwritten and -1 is returned.
        session->failure = e.what();
    } catch (...) {
        session->failure = "an unknown failure";
    }
    return -1;
}

const char* message(const QuorvelHighlightSession* session) { return session->failure.c_str(); }

// A static table, so the pointer returned by the entry stays valid while the module is loaded.
const QuorvelHighlightInterface kInterface = {QUORVEL_HIGHLIGHT_INTERFACE,
                                              QUORVEL_VERSION,
                                              languages,
                                              styles,
                                              open,
                                              close,
                                              highlight,
                                              message};

}  // namespace

// Default visibility keeps this symbol exported even when the module is built with hidden
// visibility.
extern "C" __attribute__((visibility("default"))) const QuorvelHighlightInterface* quorvel_highlight_interface() {
    return &kInterface;
}
