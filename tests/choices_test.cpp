// The window's texts turned into numbers and names.
#include <gtest/gtest.h>

#include "ui/choices.h"

namespace quorvel::ui {
namespace {

TEST(Choices, LeadingNumberReadsDigitsAndOnePoint) {
    const struct {
        const char16_t* text;
        double number;
    } cases[] = {
        {u"8pt", 8},     {u"20pt", 20},          {u"0\u00B0", 0}, {u"360\u00B0", 360}, {u"8.5\" x 11\"", 8.5},
        {u"11\"", 11},   {u"14\" x 11\"", 14},   {u"1.2.3", 1.2}, {u".5in", 0.5},     {u"7.", 7},
        {u"pt8", 0},     {u"", 0},               {u".", 0},       {u" 8", 0},         {u"-3", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(leadingNumber(QString::fromUtf16(c.text)), c.number) << QString::fromUtf16(c.text).toStdString();
}

TEST(Choices, OutputNamesReplaceTheEndOfTheName) {
    const struct {
        const char* input;
        const char* picker;       // last three characters become "pdf"
        const char* commandLine;  // last four become ".pdf" when they lie in the extension, else ".pdf" is added
    } cases[] = {
        {"/docs/notes.txt", "/docs/notes.pdf", "/docs/notes.pdf"},
        {"readme.text", "readme.tpdf", "readme..pdf"},
        {"README", "REApdf", "README.pdf"},
        {"chapter1", "chaptpdf", "chapter1.pdf"},  // never chap.pdf, an unrelated document
        {"notes.md", "notespdf", "notes.md.pdf"},
        {"chap.1", "chapdf", "chap.1.pdf"},
        {".profile", ".profpdf", ".profile.pdf"},      // a hidden file's name is no extension
        {"/docs/.txt", "/docs/.pdf", "/docs/.txt.pdf"},
        {"my.docs/chapter1", "my.docs/chaptpdf", "my.docs/chapter1.pdf"},  // a folder's full stop is not the file's
        {"r\u00E9sum\u00E9.txt", "r\u00E9sum\u00E9.pdf", "r\u00E9sum\u00E9.pdf"},  // characters, not bytes
        {"abcd", "apdf", "abcd.pdf"},
        {"abc", "pdf", ""},
        {"ab", "", ""},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(pickerOutputName(input), QString::fromUtf8(c.picker)) << c.input;
        EXPECT_EQ(commandLineOutputName(input), QString::fromUtf8(c.commandLine)) << c.input;
    }
}

TEST(Choices, FilterListBecomesPairsWhetherOrNotItEndsInABar) {
    const std::vector<FileFilter> expected{{"Text files (*.txt)", "*.txt"}, {"All files (*.*)", "*.*"}};
    EXPECT_EQ(convertFilter(QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*")), expected);
    EXPECT_EQ(convertFilter(QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*|")), expected);
    EXPECT_EQ(convertFilter(QStringLiteral("PDF|*.pdf")), (std::vector<FileFilter>{{"PDF", "*.pdf"}}));
    EXPECT_EQ(convertFilter(QStringLiteral("Lonely")), (std::vector<FileFilter>{{"Lonely", ""}}));
}

TEST(Choices, CommandLineNamesTheTextAsGivenThenInLowerCase) {
    const struct {
        const char* arguments;
        QStringList names;
    } cases[] = {
        {"\"/Docs/Report.TXT\"", {"/Docs/Report.TXT", "/docs/report.txt"}},
        {"/Docs/Report.TXT", {"/Docs/Report.TXT", "/docs/report.txt"}},
        {"/tmp/My Notes.txt", {"/tmp/My Notes.txt", "/tmp/my notes.txt"}},
        {"/tmp/notes.txt", {"/tmp/notes.txt"}},
        {"\"/tmp/a.txt\" more", {"\"/tmp/a.txt\" more"}},
        {"\"\"a\"\"", {"\"a\""}},
        {"\"\"", {}},
        {"\"", {"\""}},
        {"", {}},
        {"\u00C9T\u00C9.TXT", {"\u00C9T\u00C9.TXT", "\u00E9t\u00E9.txt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandLineNames(QString::fromUtf8(c.arguments)), c.names) << c.arguments;
}

}  // namespace
}  // namespace quorvel::ui
