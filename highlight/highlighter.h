// Syntax highlighting as styles: the engine's side of the highlighting module.
#pragma once

#include <string>
#include <vector>

#include "highlight/highlight_abi.h"
#include "text/controls.h"
#include "text/line_styles.h"

namespace quorvel {

// What a text is highlighted as.
struct HighlightRequest {
    std::string language;  // a name or extension the library knows; empty: told from the text
    std::string fileName;  // the input's, for its extension; empty for a stream
    std::string style;     // empty: the house style
};

// The languages and styles the module's library knows. Throws
// Error(highlighting) when the module or its library cannot be had.
std::vector<std::string> knownLanguages();
std::vector<std::string> knownStyles();

// The lines of one text, highlighted in order. The language is settled at the
// first line; where none can be told, or the library fails on the text, the
// rest is printed plain and `note()` says why.
class HighlightStyles : public LineStyler {
public:
    // Throws Error(highlighting) when the module cannot be had.
    explicit HighlightStyles(HighlightRequest request);
    ~HighlightStyles() override;
    HighlightStyles(const HighlightStyles&) = delete;
    HighlightStyles& operator=(const HighlightStyles&) = delete;

    // Throws Error(options) for a language or a style the library does not know.
    void style(std::string_view line, std::span<const char32_t> wide, StyledText& out) override;
    bool leavesPlain(std::string_view) const override { return plain_; }
    const std::string& note() const { return note_; }

private:
    void open(std::string_view firstLine);
    void givePlain(std::string why);

    HighlightRequest request_;
    const QuorvelHighlightInterface* module_ = nullptr;
    QuorvelHighlightSession* session_ = nullptr;
    bool opened_ = false;
    bool plain_ = false;
    std::string note_;
    std::string cleaned_;
};

}  // namespace quorvel
