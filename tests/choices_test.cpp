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

TEST(Choices, EveryPaperOfTheListBecomesItsInches) {
    const struct {
        const char* item;
        PaperInches inches;
    } cases[] = {
        {"8.5\" x 11\"", {8.5f, 11.0f}},
        {"8.5\" x 14\"", {8.5f, 14.0f}},
        {"14\" x 11\"", {14.0f, 11.0f}},
        // The command line's a4 and a5, to the last bit of single precision.
        {"A4", {static_cast<float>(210 / 25.4), static_cast<float>(297 / 25.4)}},
        {"A5", {static_cast<float>(148 / 25.4), static_cast<float>(210 / 25.4)}},
    };
    for (const auto& c : cases) EXPECT_EQ(paperInches(QString::fromUtf8(c.item)), c.inches) << c.item;
    // Near 8.27 by 11.69: 595 by 842 points once the page metrics round them.
    EXPECT_NEAR(paperInches("A4").width, 8.27, 0.005);
    EXPECT_NEAR(paperInches("A4").height, 11.69, 0.005);
}

TEST(Choices, ATypedHomeFolderIsExpandedAsAShellWould) {
    const struct {
        const char* typed;
        const char* home;
        const char* expanded;
    } cases[] = {
        {"~/notes.txt", "/home/ann", "/home/ann/notes.txt"},
        {"~/notes.txt", "/home/ann/", "/home/ann/notes.txt"},
        {"~", "/home/ann", "/home/ann"},
        {"~/", "/home/ann", "/home/ann/"},
        {"~/notes.txt", "/", "/notes.txt"},
        {"~ann/notes.txt", "/home/ann", "~ann/notes.txt"},  // another user's home is not looked up
        {"notes~/x.txt", "/home/ann", "notes~/x.txt"},
        {"/tmp/~/x.txt", "/home/ann", "/tmp/~/x.txt"},
        {"", "/home/ann", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandHome(QString::fromUtf8(c.typed), QString::fromUtf8(c.home)), QString::fromUtf8(c.expanded))
            << c.typed << " in " << c.home;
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

TEST(Choices, FileNamesKeepEveryByte) {
    const struct {
        std::string bytes;
        std::u16string text;  // what the window shows and works with
    } cases[] = {
        {"notes.txt", u"notes.txt"},
        {"r\xC3\xA9sum\xC3\xA9.txt", u"r\u00E9sum\u00E9.txt"},
        {"\xF0\x9F\x98\x80.txt", u"\U0001F600.txt"},
        {"n\xE9.txt", u"n\xDCE9.txt"},  // Latin-1, not UTF-8
        {"\xFF\x80", u"\xDCFF\xDC80"},
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                      // an overlong "/" is no slash
        {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},          // an encoded surrogate
        {"\xF0\x9F\x98.txt", u"\xDCF0\xDC9F\xDC98.txt"},  // cut short
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // past U+10FFFF
        {"\xE9\xF0\x9F\x98\x80\xE9", u"\xDCE9\U0001F600\xDCE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString text = fileNameText(c.bytes);
        EXPECT_EQ(text, QString::fromStdU16String(c.text));
        EXPECT_EQ(fileNameBytes(text), c.bytes);
        // The output name made from it names the same bytes, plus ".pdf".
        EXPECT_EQ(fileNameBytes(text + QStringLiteral(".pdf")), c.bytes + ".pdf");
    }
    EXPECT_EQ(fileNameBytes(QStringLiteral("typed \u00E9")), "typed \xC3\xA9");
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
