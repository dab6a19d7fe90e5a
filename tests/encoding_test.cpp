// Reading the input: line ends, chunk seams and the Windows-1252 decoding of UTF-8.
#include <gtest/gtest.h>

#include <random>

#include "layout/byte_marks.h"
#include "layout/line_reader.h"
#include "platform/encoding.h"
#include "support.h"

namespace quorvel {
namespace {

// A line as the reader gives it; `escapes` is empty when only the count is known.
struct ReadLine {
    std::string text;
    bool formFeed;
    std::size_t escapeCount;
    std::vector<std::uint32_t> escapes;
    bool operator==(const ReadLine&) const = default;
};

std::vector<ReadLine> readAll(const std::string& content) {
    test::TempDir dir;
    LocalFileAccess files;
    LineReader reader(files, dir.write("in.txt", content));
    std::vector<ReadLine> lines;
    for (std::string_view line; reader.nextLine(line);) {
        // A line past the chunk comes in parts, each with its own escape places.
        const bool whole = reader.whole();
        std::string text(line);
        std::size_t escapeCount = reader.escapeCount();
        EXPECT_EQ(reader.escapeCount(), reader.escapes().size());
        std::vector<std::uint32_t> places;
        if (whole) places.assign(reader.escapes().begin(), reader.escapes().end());
        while (reader.more()) {
            reader.nextPart(line);
            text += line;
            escapeCount += reader.escapeCount();
        }
        lines.push_back({text, reader.formFeed(), escapeCount, places});
    }
    return lines;
}

std::vector<std::string> readLines(const std::string& content) {
    std::vector<std::string> texts;
    for (const auto& line : readAll(content)) texts.push_back(line.text);
    return texts;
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
        EXPECT_EQ(readLines(content), lines);
    }
}

TEST(LineReader, LineEndsAndCharactersAcrossChunkSeams) {
    // 65536 bytes a chunk: put a CR LF pair, and then a UTF-8 letter, across the seam.
    const std::string first(65535, 'a');
    EXPECT_EQ(readLines(first + "\r\nb"), (Lines{first, "b"}));
    EXPECT_EQ(readLines(first + "\r\r\nb"), (Lines{first, "", "b"}));
    const std::string longLine = std::string(65535, 'c') + "\xC3\xA9" + "d";
    EXPECT_EQ(readLines(longLine), Lines{std::string(65535, 'c') + "\xE9" + "d"});
}

TEST(LineReader, TellsFormFeedsAndWhereEscapesGo) {
    const std::string spanning = "(" + std::string(70000, 'x') + "\f";  // spans two chunks
    const std::vector<ReadLine> expected = {
        {"plain", false, 0, {}},
        {"(open", false, 1, {0}},
        {"\f and (\\) ", true, 3, {6, 7, 8}},
        {spanning, true, 1, {}},
        {std::string(40, ')'), false, 40, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                           14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                           28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}},
        {"last", false, 0, {}},
    };
    std::string content;
    for (const auto& line : expected) content += line.text + "\r\n";
    EXPECT_EQ(readAll(content), expected);
}

TEST(LineReader, DecodesUtf8AndOtherwiseTakesBytesAsTheyAre) {
    const std::pair<std::string, Lines> cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC\n", {"caf\xE9 \x80"}},              // valid UTF-8
        {"\xEF\xBB\xBFwith mark\n", {"with mark"}},                     // byte-order mark dropped
        {"\xEF\xBB\xBF", {}},                                           // nothing but the mark
        {"\xE4\xB8\xAD \xF0\x9F\x98\x80 \xC2\x85", {"\x81 \x81 \x81"}},  // no Windows-1252 form: marked
        {"caf\xE9 \x80\n", {"caf\xE9 \x80"}},                           // Windows-1252 as is
        {"\xC3\xA9 then \xE9", {"\xC3\xA9 then \xE9"}},                 // not UTF-8 as a whole
        {"\xEF\xBB\xBFmark kept in a file that is not UTF-8 \xFF", {"\xEF\xBB\xBFmark kept in a file that is not UTF-8 \xFF"}},
        {"\xC0\xAF overlong", {"\xC0\xAF overlong"}},
        {"\xED\xA0\x80 surrogate", {"\xED\xA0\x80 surrogate"}},
        {"cut short \xE2\x82", {"cut short \xE2\x82"}},
    };
    for (const auto& [content, lines] : cases) {
        SCOPED_TRACE(testing::PrintToString(content));
        EXPECT_EQ(readLines(content), lines);
    }
}

TEST(LineReader, TheWholeFileDecidesItsEncodingEvenPastTheFirstChunk) {
    // The first byte above 127 comes in the second chunk, a byte that is not UTF-8 in the third.
    const std::string ascii(70000, 'a');
    const std::string valid = ascii + "\n\xC3\xA9\n" + std::string(70000, 'b') + "\n\xC3\xA9";
    EXPECT_EQ(readLines(valid), (Lines{ascii, "\xE9", std::string(70000, 'b'), "\xE9"}));
    const std::string invalid = ascii + "\n\xC3\xA9\n" + std::string(70000, 'b') + "\n\xE9";
    EXPECT_EQ(readLines(invalid), (Lines{ascii, "\xC3\xA9", std::string(70000, 'b'), "\xE9"}));
}

TEST(Encoding, TextsFromTheUser) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"na\xC3\xAFve \xE2\x80\x9Cquoted\xE2\x80\x9D", "na\xEFve \x93quoted\x94"},
        {"\xD0\x9C\xD0\xB8\xD1\x80", "???"},
        {"latin-1 \xE9", "latin-1 \xE9"},
    };
    for (const auto& [text, ansi] : cases) EXPECT_EQ(toAnsi(text), ansi);
    EXPECT_EQ(ansiFromUnicode(0x20AC), '\x80');
    EXPECT_EQ(ansiFromUnicode(0x0178), '\x9F');
    EXPECT_EQ(ansiFromUnicode(0x00FF), '\xFF');
    EXPECT_EQ(ansiFromUnicode(0x0081), '?');
}

TEST(TextFlow, BudgetsCountWindows1252Characters) {
    // "café" is four characters: ten of them fill a 40-character line exactly.
    test::Harness h;
    test::Settings s;
    // Courier 150 on a page 4000 points wide: the budget, not the margin, ends the line.
    s.size = 150;
    s.pwidth = 4000.0f / 72.0f;
    std::string cafes;
    for (int i = 0; i < 10; ++i) cafes += "caf\xC3\xA9";
    ASSERT_TRUE(h.convert(cafes + "\n" + cafes + "!", s));
    std::string ansi;
    for (int i = 0; i < 10; ++i) ansi += "caf\xE9";
    EXPECT_EQ(test::pageTexts(h.output()), (test::Pages{{ansi, ansi, "!"}}));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(ByteMarks, EveryMarkerAgreesWithTheReference) {
    // Random bytes weighted towards the marked ones, in lengths around the 32-byte steps.
    std::mt19937 random(1664);
    const std::string alphabet = std::string("\r\n\f\\()") + "a (z)\t\x80\xFF\x0B\x0E'*";
    for (std::size_t size : {1u, 31u, 32u, 33u, 100u, 1000u}) {
        std::string data(size + kMarkStep, '\0');
        for (char& c : data) c = alphabet[random() % alphabet.size()];
        const std::size_t words = (size + kMarkStep - 1) / kMarkStep;
        std::vector<std::uint32_t> ends(words), escapes(words);
        const bool high = markBytes(data.data(), size, ends.data(), escapes.data());
        for (MarkFunction mark : markers()) {
            std::vector<std::uint32_t> markedEnds(words), markedEscapes(words);
            EXPECT_EQ(mark(data.data(), size, markedEnds.data(), markedEscapes.data()), high) << "size " << size;
            EXPECT_EQ(markedEnds, ends) << "size " << size;
            EXPECT_EQ(markedEscapes, escapes) << "size " << size;
        }
        // Without bytes above 127 every marker says so.
        std::string ascii(size + kMarkStep, 'a');
        for (MarkFunction mark : markers())
            EXPECT_FALSE(mark(ascii.data(), size, ends.data(), escapes.data())) << "size " << size;
    }
}

}  // namespace
}  // namespace quorvel
