// The options judged once: every rule's verdict, and the page they lay out,
// which the run then writes by.
#pragma once

#include <optional>
#include <string>

#include "quorvel/converter.h"
#include "pdf/page_layout.h"

namespace quorvel {

struct JudgedOptions {
    OptionsReview review;
    // Laid out when review.budget.fits: the one place the options' size and
    // paper become the layout's points. Without the line numbers' gutter,
    // which the run adds for the text's own count of lines.
    PageLayout page;
    // Why the fallback font cannot be used; empty when it can.
    std::string fallbackProblem;
};
JudgedOptions judgeOptions(const ConversionOptions& options);

// The first rule that `judged` finds broken, as the Error a conversion is
// refused with (ErrorCode::options); nothing when every rule holds.
std::optional<Error> refusal(const ConversionOptions& options, const JudgedOptions& judged);

}  // namespace quorvel
