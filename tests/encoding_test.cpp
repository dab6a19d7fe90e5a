// Reading the input: line ends, chunk seams and the Windows-1252 decoding of UTF-8.
#include <gtest/gtest.h>

#include "layout/line_reader.h"
#include "platform/encoding.h"
#include "support.h"

namespace quorvel {
namespace {

// The lines of `content`, each followed by the marks of the watched characters.
std::vector<std::string> readlines(const std::string& content, std::vector<unsigned>* marks = nullptr) {
    test::TempDir dir;
    LocalFileAccess files;
    LineReader reader(files, dir.write("in.txt", content), "(\f");
    std::vector<std::string> lines;
    std::string_view line;
    for (unsigned mark = 0; reader.nextline(line, mark);) {
        lines.emplace_back(line);
        if (marks != nullptr) marks->push_back(mark);
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, EveryLineEnd) {
    const std::pair<std::string, Lines> cases[] = {
        {"a\rb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\r", {"a", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r", {""}},
        {"\n\n", {"", ""}},
        {"last line without end", {"last line without end"}},
        {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
    };
    for (const auto& [content, lines] : cases) {
        SCOPED_TRACE(testing::PrintToString(content));
        EXPECT_EQ(readlines(content), lines);
    }
}

TEST(LineReader, LineEndsAndCharactersAcrossChunkSeams) {
    // 65536 bytes a chunk: put a CR LF pair, and then a UTF-8 letter, across the seam.
    const std::string first(65535, 'a');
    EXPECT_EQ(readlines(first + "\r\nb"), (Lines{first, "b"}));
    EXPECT_EQ(readlines(first + "\r\r\nb"), (Lines{first, "", "b"}));
    const std::string longline = std::string(65535, 'c') + "\xC3\xA9" + "d";
    EXPECT_EQ(readlines(longline), Lines{std::string(65535, 'c') + "\xE9" + "d"});
}

TEST(LineReader, MarksTheWatchedCharactersOfEachLine) {
    std::vector<unsigned> marks;
    const std::string spanning = std::string(70000, 'x') + "(";  // the mark lies in the second chunk
    EXPECT_EQ(readlines("plain\n(open\n\f and (\n" + spanning + "\nlast", &marks),
              (Lines{"plain", "(open", "\f and (", spanning, "last"}));
    EXPECT_EQ(marks, (std::vector<unsigned>{0, 1, 3, 1, 0}));
}

TEST(LineReader, DecodesUtf8AndOtherwiseTakesBytesAsTheyAre) {
    const std::pair<std::string, Lines> cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC\n", {"caf\xE9 \x80"}},              // valid UTF-8
        {"\xEF\xBB\xBFwith mark\n", {"with mark"}},                     // byte-order mark dropped
        {"\xEF\xBB\xBF", {}},                                           // nothing but the mark
        {"\xE4\xB8\xAD \xF0\x9F\x98\x80 \xC2\x85", {"? ? ?"}},         // no Windows-1252 form
        {"caf\xE9 \x80\n", {"caf\xE9 \x80"}},                           // Windows-1252 as is
        {"\xC3\xA9 then \xE9", {"\xC3\xA9 then \xE9"}},                 // not UTF-8 as a whole
        {"\xEF\xBB\xBFmark kept in a file that is not UTF-8 \xFF", {"\xEF\xBB\xBFmark kept in a file that is not UTF-8 \xFF"}},
        {"\xC0\xAF overlong", {"\xC0\xAF overlong"}},
        {"\xED\xA0\x80 surrogate", {"\xED\xA0\x80 surrogate"}},
        {"cut short \xE2\x82", {"cut short \xE2\x82"}},
    };
    for (const auto& [content, lines] : cases) {
        SCOPED_TRACE(testing::PrintToString(content));
        EXPECT_EQ(readlines(content), lines);
    }
}

TEST(Encoding, TextsFromTheUser) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"na\xC3\xAFve \xE2\x80\x9Cquoted\xE2\x80\x9D", "na\xEFve \x93quoted\x94"},
        {"\xD0\x9C\xD0\xB8\xD1\x80", "???"},
        {"latin-1 \xE9", "latin-1 \xE9"},
    };
    for (const auto& [text, ansi] : cases) EXPECT_EQ(toansi(text), ansi);
    EXPECT_EQ(ansifromunicode(0x20AC), '\x80');
    EXPECT_EQ(ansifromunicode(0x0178), '\x9F');
    EXPECT_EQ(ansifromunicode(0x00FF), '\xFF');
    EXPECT_EQ(ansifromunicode(0x0081), '?');
}

TEST(TextFlow, BudgetsCountWindows1252Characters) {
    // "café" is four characters: ten of them fill a 40-character line exactly.
    test::Harness h;
    test::Settings s;
    s.pwidth = test::courier12width(40);
    std::string cafes;
    for (int i = 0; i < 10; ++i) cafes += "caf\xC3\xA9";
    ASSERT_TRUE(h.convert(cafes + "\n" + cafes + "!", s));
    std::string ansi;
    for (int i = 0; i < 10; ++i) ansi += "caf\xE9";
    EXPECT_EQ(test::pagetexts(h.output()), (test::Pages{{ansi, ansi, "!"}}));
}

}  // namespace
}  // namespace quorvel
