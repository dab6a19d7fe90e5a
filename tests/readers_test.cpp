// Real PDF readers on the documents the engine writes: qpdf's checks, poppler's
// page count and text, for every font, size and paper and all rotations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "support.h"

namespace quorvel {
namespace {

using test::quoted;
using test::run;

// Page text with brackets, backslashes, tabs, form feeds and no digits, so the
// page numbers can be told apart. Lines stay short enough to stay on the page
// in every font and size.
std::string varieddocument(bool withlongline) {
    std::string text =
        "Reader check: the quick brown fox jumps over the dog\n"
        "Parentheses (round), (nested (twice)) and unbalanced )(\n"
        "Backslashes: C:\\new\\file.txt and \\(escaped\\) and \\\\\n"
        "Brackets [square] {curly} <angle> and symbols *&^%$#\n"
        "\tA tab leads this line, another\tsits here\n"
        "   Spaces around this line are trimmed   \n"
        "\n"
        "Quotes: \"double\" and 'single'; colons: and dashes -\n"
        "\fA form feed starts this page\n";
    for (char letter = 'a'; letter <= 'z'; ++letter)
        text += std::string("Line ") + letter + " of a run that fills pages by the budget\n";
    text += "Last page \f begins at this line with its form feed\n";
    if (withlongline) {
        for (int i = 0; i < 12; ++i) text += "a long line, cut after break characters; ";
        text += std::string(150, 'x') + "\n";
    }
    text += "The end.";
    return text;
}

std::string withoutspace(const std::string& text, bool dropdigits) {
    std::string kept;
    for (unsigned char c : text)
        if (!std::isspace(c) && !(dropdigits && std::isdigit(c))) kept.push_back(static_cast<char>(c));
    return kept;
}

// qpdf --check may say nothing but its note on the CR that ends each "stream" line.
std::string qpdfcomplaints(const std::string& pdf) {
    auto [status, output] = run("qpdf --check " + quoted(pdf));
    if (status != 0 && status != 3) return "qpdf exit status " + std::to_string(status) + ": " + output;
    std::istringstream lines(output);
    std::string complaints;
    for (std::string line; std::getline(lines, line);) {
        const bool fine = line.rfind("checking ", 0) == 0 || line == "PDF Version: 1.2" ||
                          line == "File is not encrypted" || line == "File is not linearized" ||
                          line == "No syntax or stream encoding errors found; the file may still contain" ||
                          line == "errors that qpdf cannot detect" ||
                          line == "qpdf: operation succeeded with warnings" ||
                          (line.rfind("WARNING: ", 0) == 0 &&
                           line.find("): stream keyword followed by carriage return only") != std::string::npos);
        if (!fine) complaints += line + "\n";
    }
    return complaints;
}

TEST(Readers, EveryFontSizePaperAndRotation) {
    ASSERT_EQ(run("qpdf --version").first, 0) << "qpdf is missing: run scripts/setup.sh";
    ASSERT_EQ(run("pdftotext -v").first, 0) << "poppler-utils is missing: run scripts/setup.sh";

    const char* fonts[] = {"Courier", "Times-Roman", "Arial"};
    const std::int16_t sizes[] = {8, 10, 12, 14, 16, 18, 20};
    const std::pair<float, float> papers[] = {{8.5f, 11.0f}, {8.5f, 14.0f}, {14.0f, 11.0f}};
    const std::int16_t rotations[] = {0, 90, 180, 270, 360};
    int run_number = 0;
    for (const char* font : fonts) {
        // Long lines run past the right edge in the proportional fonts, so only Courier gets one.
        const bool longline = std::string(font) == "Courier";
        const std::string text = varieddocument(longline);
        for (std::int16_t size : sizes) {
            for (const auto& [width, height] : papers) {
                test::Settings s;
                s.font = font;
                s.size = size;
                s.pwidth = width;
                s.pheight = height;
                s.rotation = rotations[run_number++ % 5];
                s.title = "Readers (check) \\ all";
                const std::string label = std::string(font) + " " + std::to_string(size) + " " +
                                          std::to_string(width) + "x" + std::to_string(height) + " rotated " +
                                          std::to_string(s.rotation);
                SCOPED_TRACE(label);
                test::Harness h;
                ASSERT_TRUE(h.convert(text, s));
                const std::string pdf = h.dir.path("out.pdf");
                EXPECT_EQ(test::structureproblem(h.output()), "");
                EXPECT_EQ(qpdfcomplaints(pdf), "");

                auto [infostatus, info] = run("pdfinfo " + quoted(pdf));
                EXPECT_EQ(infostatus, 0) << info;
                const std::size_t pages = info.find("\nPages:");
                ASSERT_NE(pages, std::string::npos) << info;
                EXPECT_EQ(std::stoi(info.substr(pages + 7)), h.st->pagecount) << info;
                EXPECT_NE(info.find("Title:           Readers (check) \\ all\n"), std::string::npos) << info;

                auto [textstatus, shown] = run("pdftotext -q -raw " + quoted(pdf) + " -");
                ASSERT_EQ(textstatus, 0);
                EXPECT_EQ(withoutspace(shown, true), withoutspace(text, false));
                // Each page shows its own number and no other digits.
                std::istringstream pagetexts(shown);
                int page = 0;
                for (std::string pagetext; std::getline(pagetexts, pagetext, '\f') && page < h.st->pagecount;) {
                    ++page;
                    std::string digits;
                    for (char c : pagetext)
                        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
                    EXPECT_EQ(digits, std::to_string(page)) << "page " << page;
                }
                EXPECT_EQ(page, h.st->pagecount);
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
