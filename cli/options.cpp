// Option parsing with CLI11; the library judges the values, the tool words its verdict.
#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvel::cli {

namespace {

std::string lowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool parseNumber(std::string_view text, float& value) {
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && err == std::errc() && end == text.data() + text.size() && std::isfinite(value) &&
           value > 0;
}

// The whole number `text` stands for, read as the option then takes it.
std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    if (!CLI::detail::lexical_cast(text, value)) return std::nullopt;
    return value;
}

// Why `text` is not a whole number the option can take: not a number at all,
// or one with a fraction (1.5, 1e3). Empty for a whole number too large,
// which the range check words.
std::string notWhole(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, err] = std::from_chars(text.data(), end, value);
    if (text.empty() || stop != end || (err != std::errc() && err != std::errc::result_out_of_range))
        return "Value " + text + " is not a number";
    if (err == std::errc() && std::isfinite(value) && value == std::trunc(value) && std::fabs(value) > 2147483647.0)
        return {};
    return "Value " + text + " is not a whole number";
}

// The library judges each value among default choices; the tool only words
// its verdict, the way CLI11's own range and set checks word theirs.
quorvel::OptionsReview reviewWith(void (*choose)(quorvel::ConversionOptions&, int), int value) {
    quorvel::ConversionOptions probe;
    choose(probe, value);
    return quorvel::reviewOptions(probe);
}

CLI::Validator sizeCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto value = wholeNumber(text);
            if (value && reviewWith([](auto& o, int v) { o.size = v; }, *value).sizeAllowed) return {};
            if (const std::string why = value ? "" : notWhole(text); !why.empty()) return why;
            return "Value " + text + " not in range 1 to 32767";
        },
        "");
}

CLI::Validator tabSizeCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto value = wholeNumber(text);
            if (value && reviewWith([](auto& o, int v) { o.tabSize = v; }, *value).tabSizeAllowed) return {};
            if (const std::string why = value ? "" : notWhole(text); !why.empty()) return why;
            return "Value " + text + " not in range 0 to 32";
        },
        "");
}

CLI::Validator rotationCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto value = wholeNumber(text);
            if (!value) {
                const std::string why = notWhole(text);
                return why.empty() ? text + " not in {0,90,180,270,360}" : why;
            }
            if (reviewWith([](auto& o, int v) { o.rotation = v; }, *value).rotationAllowed) return {};
            return text + " not in {0,90,180,270,360}";
        },
        "");
}

// Takes a font name in any letter case and spells it as the font does.
CLI::Validator fontCheck() {
    return CLI::Validator(
        [](std::string& name) -> std::string {
            const std::string_view font = quorvel::canonicalFontName(name);
            if (font.empty()) return "must be Courier, Times-Roman or Arial, not '" + name + "'";
            name = font;
            return {};
        },
        "");
}

// The page budgets' verdict in the options' own words; empty when they hold.
std::string budgetProblem(const Options& o, const PageBudget& budget) {
    const ConversionOptions& c = o.conversion;
    const std::string choice = "--font " + c.font + " --size " + std::to_string(c.size) + " --paper " + o.paper;
    switch (budget.shortfall()) {
    case PageShortfall::none: break;
    case PageShortfall::notLaidOut: return choice + " does not fit on a page.";
    case PageShortfall::noLine: return choice + " leaves fewer than 1 line per page.";
    case PageShortfall::lineBudget:
        return choice + " gives " + std::to_string(budget.charactersPerLine) +
               " characters per line; from 2 to 32767 are possible.";
    case PageShortfall::numberGutter:
        return choice + " is too narrow for line numbers (-n): they leave " +
               std::to_string(budget.charactersBesideNumbers) +
               (budget.charactersBesideNumbers == 1 ? " character" : " characters") +
               " per line; from 2 are possible.";
    }
    return {};
}

// The help as other tools begin theirs, with the usage line; the description follows it.
class UsageFirst : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) return CLI::Formatter::make_help(app, std::move(name), mode);
        return make_usage(app, std::move(name)) + make_description(app) + make_positionals(app) +
               make_groups(app, mode) + make_subcommands(app, mode) + "\n" + make_footer(app);
    }
};

// The words on the command line that name no option, in the order given;
// empty when there are none.
std::string unknownOptions(const std::vector<std::string>& words) {
    std::vector<std::string> unknown;
    for (const auto& word : words)
        if (word.size() > 1 && word[0] == '-') unknown.push_back(word);
    if (unknown.empty()) return {};
    std::string text = unknown.size() == 1 ? "unknown option" : "unknown options";
    for (std::size_t i = 0; i < unknown.size(); ++i) text += (i ? ", '" : " '") + unknown[i] + "'";
    // -notes.txt is more likely a file than a cluster of short options.
    const std::string& first = unknown.front();
    if (first.size() > 2 && first[1] != '-') text += "; to name a file so, put -- before it";
    return text + ".";
}

// A usage error: what is wrong, for usageError to print.
[[noreturn]] void refuse(const std::string& message) { throw Error(ErrorCode::options, message); }

// The paper `text` names, by name (letter, legal, ledger, tabloid, executive,
// a3, a4, a5, b5; any letter case) or as WIDTHxHEIGHT in inches, or with a unit
// suffix in, mm or cm; in inches, rounded to the single precision the page
// metrics take them in, so that the 200-inch limit judges what is laid out.
// Throws a usage error for any other text.
std::pair<double, double> paperInches(const std::string& text) {
    // Sizes in inches; the ISO sizes from millimetres, as a custom size in mm gives them.
    static const std::map<std::string, std::pair<float, float>> named = {
        {"letter", {8.5f, 11.0f}},
        {"legal", {8.5f, 14.0f}},
        {"ledger", {14.0f, 11.0f}},
        {"tabloid", {11.0f, 17.0f}},
        {"executive", {7.25f, 10.5f}},
        {"a3", {static_cast<float>(297 / 25.4), static_cast<float>(420 / 25.4)}},
        {"a4", {static_cast<float>(210 / 25.4), static_cast<float>(297 / 25.4)}},
        {"a5", {static_cast<float>(148 / 25.4), static_cast<float>(210 / 25.4)}},
        {"b5", {static_cast<float>(176 / 25.4), static_cast<float>(250 / 25.4)}}};
    const std::string lower = lowercase(text);
    if (auto it = named.find(lower); it != named.end()) return it->second;
    std::string_view size = lower;
    double perInch = 1;
    for (const auto& [unit, factor] : {std::pair{"in", 1.0}, {"mm", 25.4}, {"cm", 2.54}}) {
        if (size.ends_with(unit)) {
            size.remove_suffix(2);
            perInch = factor;
            break;
        }
    }
    const auto by = size.find('x');
    float w, h;
    if (by == std::string_view::npos || !parseNumber(size.substr(0, by), w) || !parseNumber(size.substr(by + 1), h))
        refuse("--paper must be letter, legal, ledger, tabloid, executive, a3, a4, a5, b5 or WIDTHxHEIGHT "
               "in inches or with a unit in, mm or cm, not '" + text + "'.");
    return {static_cast<float>(w / perInch), static_cast<float>(h / perInch)};
}

// Every option, bound to where its value goes.
void describeOptions(CLI::App& app, Options& o) {
    ConversionOptions& c = o.conversion;
    app.formatter(std::make_shared<UsageFirst>());
    app.set_version_flag("--version", "quorvel-txt2pdf (Quorvel PDF Converter) " QUORVEL_VERSION);
    app.add_option("INPUT", o.inputs, "Text files to convert; - reads standard input (needs -o)")
        ->required()
        ->type_name("FILE");
    app.add_option("-o,--output", o.output, "Output PDF file (one input only); - writes standard output")
        ->type_name("FILE");
    app.add_option("--font", c.font, "Courier, Times-Roman or Arial")
        ->transform(fontCheck())
        ->option_text("NAME=Times-Roman");
    app.add_option("--size", c.size, "Font size in points")->check(sizeCheck())->option_text("POINTS=10");
    app.add_option("--rotation", c.rotation, "Page rotation in degrees: 0, 90, 180, 270 or 360")
        ->check(rotationCheck())
        ->option_text("DEGREES=0");
    app.add_option("--tab-size", c.tabSize, "Columns from one tab stop to the next, 1 to 32; 0 keeps tabs as they are")
        ->check(tabSizeCheck())
        ->option_text("COLUMNS=8");
    app.add_option("--paper", o.paper,
                   "letter (8.5x11), legal (8.5x14), ledger (14x11), tabloid (11x17), executive (7.25x10.5), a3, a4, "
                   "a5, b5 or WIDTHxHEIGHT in inches, or with a unit: in, mm or cm (210x297mm); sides up to 200 inches")
        ->option_text("PAPER=letter");
    app.add_option("--title", c.information.title, "Title of the document");
    app.add_option("--author", c.information.author, "Author of the document");
    app.add_option("--subject", c.information.subject, "Subject of the document");
    app.add_option("--keywords", c.information.keywords, "Keywords of the document");
    app.add_option("--creator", c.information.creator, "Creator of the document")
        ->option_text(std::string("TEXT=\"") + kDefaultCreator + "\"");
    app.add_option("--fallback-font", c.fallbackFont,
                   "Installed font family (a fontconfig pattern such as \"DejaVu Sans:bold\") for characters "
                   "outside Windows-1252 (default: one of the font's kind)")
        ->type_name("FAMILY");
    app.add_option("--lang", c.language,
                   "Language of the text, as a tag such as en, de-CH or ja: a tagged document's language, and "
                   "the letter forms Chinese, Japanese and Korean characters take (zh-CN, zh-TW, zh-HK, ja, ko) "
                   "(default: from the locale, LC_ALL, LC_CTYPE or LANG)")
        ->type_name("TAG");
    app.add_flag("--no-fallback", c.noFallback, "Show characters outside Windows-1252 as \"?\"");
    app.add_flag_callback("--no-font-cache", [&c] { c.fontCache = false; },
                          "Choose the fonts for characters outside Windows-1252 afresh, without reading or writing "
                          "the cache of earlier choices (also: QUORVEL_NO_FONT_CACHE=1)");
    app.add_flag("--trim-indent", c.trimIndent, "Remove the spaces that begin a line, as well as those that end it");
    app.add_flag("-n,--line-numbers", c.lineNumbers,
                 "Number the lines, right-aligned in a margin left of the text; a cut line's pieces after the "
                 "first carry no number");
    app.add_flag("--header", c.header,
                 "Put a line atop every page: the file's date, its name (or the title) and \"Page n of N\"");
    app.add_option("--header-text", o.headerText, "Text for the middle of the header instead of the file's name "
                                                  "(implies --header)");
    app.add_flag("--compress", c.compress,
                 "Compress the text of each page (Flate): a file a third to a half the size, made in about 1.5 times "
                 "as long on two processors");
    app.add_flag("--ansi", c.ansi,
                 "Keep a terminal's colours: colour, bold, faint, italic, underline and reverse sequences (SGR) "
                 "colour the text and set its face; other escape sequences are removed as without it");
    app.add_option("--highlight", o.highlight,
                 "Highlight the syntax of source code with GNU source-highlight: the language from LANGUAGE, else "
                 "the file's extension, else its first line (#! or an editor's mode line); standard input needs "
                 "LANGUAGE")
        ->option_text("[=LANGUAGE]");
    app.add_option("--style", c.highlightStyle,
                   "Colours and faces of the highlighting: quorvel (keywords bold, comments grey italic, strings "
                   "and numbers dark; reads in black and white too) or one of source-highlight's")
        ->option_text("NAME=quorvel");
    // Printed before the rest is parsed (parseOptions): here for the help only.
    static const std::string listLanguages = "Print the languages --highlight knows, then exit";
    static const std::string listStyles = "Print the styles --style knows, then exit";
    app.add_flag("--list-languages", listLanguages);
    app.add_flag("--list-styles", listStyles);
    app.add_flag("--tagged", c.tagged,
                 "Tagged for screen readers: each line a paragraph in reading order, in the document's language; "
                 "page numbers, headers and line numbers left out of what is read");
    app.add_flag("--pdfa", c.archival,
                 "Archival PDF/A-2u, tagged as --tagged: the font embedded, with the same line breaks, "
                 "and metadata");
    app.add_flag("-q,--quiet", o.quiet, "Print nothing but failures, not even notes");
    app.footer(
        "Each INPUT becomes its own PDF, named after it with the extension .pdf unless -o is given.\n"
        "Exit status: 0 when every file converted, 1 when any failed, 2 for a usage error.");
}

// Highlighting's language and style, judged by the names the library knows.
// Where the module cannot be had, the conversion says so, with the packages.
void checkHighlight(Options& o) {
    ConversionOptions& c = o.conversion;
    c.highlight = !o.highlight.empty();
    c.highlightLanguage = o.highlight == "auto" ? std::string() : o.highlight;
    if (c.archival && (c.ansi || c.highlight)) refuse("--pdfa cannot be used with --ansi or --highlight: an archival document embeds its fonts, and the bold and italic faces are not embedded yet.");
    if (!c.highlight) {
        if (!c.highlightStyle.empty()) refuse("--style is for --highlight, which was not asked for.");
        return;
    }
    if (c.highlightLanguage.empty() && std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end())
        refuse("highlighting standard input (-) needs its language: --highlight=LANGUAGE.");
    if (c.ansi) refuse("--highlight and --ansi cannot be used together: a text is either source or a terminal's output.");
    const auto knows = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    try {
        if (!c.highlightLanguage.empty() && !knows(highlightLanguages(), c.highlightLanguage))
            refuse("--highlight does not know the language '" + c.highlightLanguage +
                   "'; --list-languages lists those it knows.");
        if (!c.highlightStyle.empty() && !knows(highlightStyles(), c.highlightStyle))
            refuse("--style does not know the style '" + c.highlightStyle + "'; --list-styles lists those it knows.");
    } catch (const Error& e) {
        if (e.code() == ErrorCode::options) throw;
    }
}

// What needs every choice known: the paper, the output, the page budgets, the
// language and the fallback font. `outputGiven`: -o was on the command line;
// `headerTextGiven`: --header-text was, an empty text asking for a header without one;
// `fallbackGiven`: --fallback-font was.
void checkChoices(Options& o, bool outputGiven, bool headerTextGiven, bool fallbackGiven) {
    ConversionOptions& c = o.conversion;
    if (headerTextGiven) c.headerText = o.headerText;
    c.header = c.header || headerTextGiven;
    std::tie(c.paperWidth, c.paperHeight) = paperInches(o.paper);
    // Every choice is known now: the library judges them together, once.
    const OptionsReview review = reviewOptions(c);
    if (!review.paperWithinLimit)
        refuse("--paper " + o.paper + " has a side above 200 inches (14400 points), more than readers show.");
    // An empty name is most often a variable that was never set: no file to write, not "name it after the input".
    if (outputGiven && o.output.empty()) refuse("--output needs a file name; it was given an empty one.");
    if (!o.output.empty() && o.inputs.size() > 1) refuse("--output takes one input only.");
    // As with --output: an empty family is a variable never set, not "the default".
    if (fallbackGiven && c.fallbackFont.find_first_not_of(" \t") == std::string::npos)
        refuse("--fallback-font needs a font family or a fontconfig pattern; it was given an empty one.");
    for (const auto& input : o.inputs)
        if (input == "-" && o.output.empty()) refuse("reading standard input (-) needs --output.");
    if (const std::string problem = budgetProblem(o, review.budget); !problem.empty()) refuse(problem);
    if (!review.languageWellFormed)
        refuse("--lang takes a language tag such as zh-CN, zh-TW, ja or ko, not '" + c.language + "'.");
    checkHighlight(o);
    // Every other choice holds by now, so the library's verdict is about the header or the font.
    if (!review.headerFits || !review.fallbackFontInstalled) refuse(checkOptions(c));
}

}  // namespace

int usageError(const std::string& message) {
    std::cerr << kProgramName << ": " << message << "\nRun with --help for the options.\n";
    return 2;
}

std::string defaultOutput(const std::string& input) {
    std::filesystem::path path(input);
    path.replace_extension(".pdf");
    return path.string();
}

std::optional<Options> parseOptions(int argc, const char* const* argv) {
    // The lists need no input: printed at once, before the input is asked for.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg != "--list-languages" && arg != "--list-styles") continue;
        for (const std::string& name : arg == "--list-languages" ? highlightLanguages() : highlightStyles())
            std::cout << name << "\n";
        std::cout.flush();
        return std::nullopt;
    }
    Options o;
    CLI::App app{"Converts plain text files into PDF documents.", kProgramName};
    describeOptions(app, o);
    try {
        // --highlight takes its language only after "=": alone it is given
        // "auto", so that the word after it stays an input.
        std::vector<const char*> words(argv, argv + argc);
        for (std::size_t i = 1; i < words.size() && std::string_view(words[i]) != "--"; ++i)
            if (std::string_view(words[i]) == "--highlight") words[i] = "--highlight=auto";
        app.parse(argc, words.data());
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return std::nullopt;
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        // A word that is no option is named as one, before what its absence
        // left wanting ("INPUT is required" for -dash.txt alone); a value
        // already judged wrong is named first.
        if (dynamic_cast<const CLI::RequiredError*>(&e) || dynamic_cast<const CLI::ExtrasError*>(&e))
            if (const std::string unknown = unknownOptions(app.remaining()); !unknown.empty()) refuse(unknown);
        refuse(e.what());
    }
    checkChoices(o, app.get_option("--output")->count() > 0, app.get_option("--header-text")->count() > 0,
                 app.get_option("--fallback-font")->count() > 0);
    return o;
}

}  // namespace quorvel::cli
