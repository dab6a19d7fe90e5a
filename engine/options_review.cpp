// The rules that options must keep, each judged on its own, and the one
// wording of the first one broken.
#include "engine/options_review.h"

#include <cfloat>
#include <cmath>

#include "fonts/world_text.h"
#include "pdf/page.h"
#include "text/page_metrics.h"
#include "text/text_flow.h"

namespace quorvel {

namespace {

// Empty, or letters and digits in parts parted by "-" or "_", the first of letters alone.
bool languageTag(const std::string& tag) {
    bool first = true;
    std::size_t part = 0;
    for (char c : tag) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == '-' || c == '_') {
            if (part == 0) return false;
            first = false;
            part = 0;
        } else if (letter || (!first && c >= '0' && c <= '9')) {
            if (++part > 8) return false;
        } else {
            return false;
        }
    }
    return tag.empty() || part > 0;
}

// The page of `options`, in the single precision the page metrics take its
// paper in. Throws Error(arithmetic) where the numbers lay out no page.
PageLayout layoutOf(const ConversionOptions& options) {
    // A side beyond single precision has no number to be taken as.
    if (!(std::fabs(options.paperWidth) <= FLT_MAX && std::fabs(options.paperHeight) <= FLT_MAX))
        throw Error(Problem::arithmetic, "Overflow");
    return pageLayout(std::string(canonicalFontName(options.font)), static_cast<std::int16_t>(options.size),
                      static_cast<std::int16_t>(options.rotation), static_cast<float>(options.paperWidth),
                      static_cast<float>(options.paperHeight));
}

// What `page` holds; with line numbers, beside a gutter of one digit, the
// narrowest any text has.
PageBudget budgetOf(const PageLayout& page, bool lineNumbers) {
    PageBudget budget;
    budget.fits = true;
    budget.linesPerPage = page.linesPerPage;
    budget.charactersPerLine = page.charactersPerLine;
    budget.charactersBesideNumbers = page.charactersPerLine;
    if (lineNumbers) {
        PageLayout numbered = page;
        addNumberGutter(numbered, 1);
        budget.charactersBesideNumbers = numbered.charactersPerLine;
    }
    return budget;
}

std::string characters(int count) { return std::to_string(count) + (count == 1 ? " character" : " characters"); }

// Why a page with `budget` cannot take a text, in a sentence.
std::string shortfallText(const PageBudget& budget) {
    switch (budget.shortfall()) {
    case PageShortfall::none: break;
    case PageShortfall::notLaidOut: return "The page cannot be laid out at this size.";
    case PageShortfall::noLine: return "The page holds fewer than 1 line.";
    case PageShortfall::lineBudget:
        return "The line budget, " + std::to_string(budget.charactersPerLine) + " characters, is outside 2 to 32767.";
    case PageShortfall::numberGutter:
        return "The page is too narrow for line numbers: they leave " + characters(budget.charactersBesideNumbers) +
               " per line, and a line needs 2.";
    }
    return {};
}

}  // namespace

JudgedOptions judgeOptions(const ConversionOptions& options) {
    JudgedOptions judged;
    OptionsReview& review = judged.review;
    review.fontKnown = !canonicalFontName(options.font).empty();
    review.sizeAllowed = options.size >= 1 && options.size <= 32767;
    review.tabSizeAllowed = options.tabSize >= 0 && options.tabSize <= 32;
    review.rotationAllowed = options.rotation % 90 == 0 && options.rotation >= 0 && options.rotation <= 360;
    review.paperPositive = options.paperWidth > 0 && options.paperHeight > 0;
    // Readers need not draw a page side longer than 200 inches.
    review.paperWithinLimit = !(options.paperWidth > 200) && !(options.paperHeight > 200);
    review.languageWellFormed = languageTag(options.language);
    // Asked of fontconfig only when a font is named and would be used.
    if (!options.noFallback) judged.fallbackProblem = fallbackFamilyProblem(options.fallbackFont);
    review.fallbackFontInstalled = judged.fallbackProblem.empty();
    // Numbers beyond these need not even fit the run's own types.
    const auto reachable = [](double side) { return side >= -200 && side <= 200; };
    if (review.sizeAllowed && review.rotationAllowed && reachable(options.paperWidth) &&
        reachable(options.paperHeight)) {
        try {
            judged.page = layoutOf(options);
            review.budget = budgetOf(judged.page, options.lineNumbers);
            // The header's page number fits at least for a document of one page.
            review.headerFits = !options.header || !review.budget.fits ||
                                headerFits(judged.page, fontWidths(judged.page.fontName), 1);
        } catch (const Error&) {
            // The budget does not fit: the refusal says so.
        }
    }
    return judged;
}

std::optional<Error> refusal(const ConversionOptions& options, const JudgedOptions& judged) {
    const OptionsReview& review = judged.review;
    const auto refused = [](const std::string& message) { return Error(Problem::options, message); };
    if (!review.fontKnown)
        return refused("The font must be Courier, Times-Roman or Arial, not '" + options.font + "'.");
    if (!review.sizeAllowed) return refused("The size must be from 1 to 32767 points.");
    if (!review.tabSizeAllowed) return refused("The tab size must be from 0 to 32 columns.");
    if (!review.rotationAllowed) return refused("The rotation must be 0, 90, 180, 270 or 360 degrees.");
    if (!review.paperPositive || !review.paperWithinLimit)
        return refused("A paper side must be above 0 and at most 200 inches.");
    if (!review.budget.usable()) return refused(shortfallText(review.budget));
    if (!review.headerFits) return refused(narrowHeader(judged.page));
    if (!review.languageWellFormed)
        return refused("The language must be a tag such as zh-CN, zh-TW, ja or ko, not '" + options.language + "'.");
    if (!review.fallbackFontInstalled) return refused(judged.fallbackProblem);
    return std::nullopt;
}

PageBudget pageBudget(const ConversionOptions& options) {
    try {
        return budgetOf(layoutOf(options), options.lineNumbers);
    } catch (const Error&) {
        return {};
    }
}

OptionsReview reviewOptions(const ConversionOptions& options) { return judgeOptions(options).review; }

std::string checkOptions(const ConversionOptions& options) {
    const std::optional<Error> refused = refusal(options, judgeOptions(options));
    return refused ? refused->what() : std::string();
}

}  // namespace quorvel
