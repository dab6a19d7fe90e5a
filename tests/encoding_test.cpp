// Reading the input: line ends, chunk seams and the Windows-1252 decoding of UTF-8.
#include <gtest/gtest.h>

#include <random>

#include "input/byte_marks.h"
#include "input/line_reader.h"
#include "input/encoding.h"
#include "input/unicode.h"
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
        // A form feed ends a line too; one at the very end yields no empty line after it.
        {"a\fb\f", {"a", "b"}},
        {"\f\n", {"", ""}},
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
    const std::string spanning = "(" + std::string(70000, 'x');  // spans two chunks
    const std::vector<ReadLine> expected = {
        {"plain", false, 0, {}},
        {"(open", false, 1, {0}},
        {"", true, 0, {}},
        {" and (\\) ", false, 3, {5, 6, 7}},
        {spanning, true, 1, {}},
        {"", false, 0, {}},
        {std::string(40, ')'), false, 40, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                           14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                           28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}},
        {"last", false, 0, {}},
    };
    const std::string content =
        "plain\r\n(open\r\n\f and (\\) \r\n" + spanning + "\f\r\n" + std::string(40, ')') + "\r\nlast\r\n";
    EXPECT_EQ(readAll(content), expected);
}

// Which lines an editor numbers: those after LF and CR LF, and after a lone
// CR only where the text's first line ends so; the text after a form feed
// goes on its line.
TEST(LineReader, TellsTheLinesAnEditorNumbers) {
    const std::pair<std::string, std::vector<bool>> cases[] = {
        {"a\nb\r\nc", {true, true, true}},
        {"apt\nGet:1 10%\rGet:1 20%\rdone\nnext\n", {true, true, false, false, true}},
        {"mac\rlines\rall\r", {true, true, true}},
        {"one\ftwo\nthree\f\n", {true, false, true, false}},
        // A CR LF pair across the reader's chunks is one line end.
        {std::string(65535, 'a') + "\r\nb\rc\n", {true, true, false}},
    };
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(content.substr(0, 40)));
        test::TempDir dir;
        LocalFileAccess files;
        LineReader reader(files, dir.write("in.txt", content));
        std::vector<bool> numbered;
        for (std::string_view line; reader.nextLine(line);) {
            numbered.push_back(reader.newLine());
            while (reader.more()) reader.nextPart(line);
        }
        EXPECT_EQ(numbered, expected);
    }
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

TEST(LineReader, TheMiBAfterTheFirstHighByteDecidesTheEncoding) {
    // The first byte above 127 comes in the second chunk, a byte that is not UTF-8 in the third.
    const std::string ascii(70000, 'a');
    const std::string valid = ascii + "\n\xC3\xA9\n" + std::string(70000, 'b') + "\n\xC3\xA9";
    EXPECT_EQ(readLines(valid), (Lines{ascii, "\xE9", std::string(70000, 'b'), "\xE9"}));
    const std::string invalid = ascii + "\n\xC3\xA9\n" + std::string(70000, 'b') + "\n\xE9";
    EXPECT_EQ(readLines(invalid), (Lines{ascii, "\xC3\xA9", std::string(70000, 'b'), "\xE9"}));
    // Past that MiB the file is not read before its first line: a broken
    // sequence there stands as "?", as in standard input.
    const std::string far(2 << 20, 'c');
    const std::string late = "\xC3\xA9\n" + far + "\n\xE9 late\n";
    EXPECT_EQ(readLines(late), (Lines{"\xE9", far, "? late"}));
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

namespace quorvel {
namespace {

// Where a UTF-8 text is found broken (npos when it is not) and where its
// characters end. A byte that is neither ASCII, a continuation expected
// nor a lead of two to four bytes breaks it at once; an overlong form, a
// surrogate or a code point above U+10FFFF at its last byte.
struct Utf8Facts {
    std::size_t fault = std::string::npos;
    std::vector<bool> boundary;  // boundary[p]: a character ends right before byte p
};

Utf8Facts utf8Facts(const std::string& data) {
    Utf8Facts facts;
    facts.boundary.assign(data.size() + 1, false);
    facts.boundary[0] = true;
    for (std::size_t i = 0; i < data.size();) {
        const auto lead = static_cast<unsigned char>(data[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
        if (length == 0) {
            facts.fault = i;
            return facts;
        }
        char32_t codepoint = static_cast<char32_t>(length == 1 ? lead : lead & (0x7F >> length));
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k == data.size()) return facts;  // unfinished, not broken
            const auto byte = static_cast<unsigned char>(data[i + k]);
            if ((byte & 0xC0) != 0x80) {
                facts.fault = i + k;
                return facts;
            }
            codepoint = (codepoint << 6) | (byte & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codepoint < least[length] || codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) {
            facts.fault = i + length - 1;
            return facts;
        }
        i += length;
        facts.boundary[i] = true;
    }
    return facts;
}

// The decoding the reader gives, a byte at a time: a character Windows-1252
// lacks becomes the mark (kept aside) or "?", every sequence cut short "?";
// leads and continuations are taken at their pattern alone.
std::string decodedByBytes(const std::string& data, bool keepWide, std::u32string& wide) {
    std::string out;
    int pending = 0;
    char32_t codepoint = 0;
    auto put = [&](char32_t c) {
        const unsigned char byte = ansiByte(c);
        if (byte != 0 || c == 0) out += static_cast<char>(byte);
        else if (!keepWide) out += '?';
        else {
            out += kStandIn;
            wide += c;
        }
    };
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (pending > 0 && (byte & 0xC0) == 0x80) {
            codepoint = (codepoint << 6) | (byte & 0x3F);
            if (--pending == 0) put(codepoint);
            continue;
        }
        if (pending > 0) out += '?';
        pending = 0;
        if (byte < 0x80) out += c;
        else if ((byte & 0xE0) == 0xC0) { pending = 1; codepoint = byte & 0x1F; }
        else if ((byte & 0xF0) == 0xE0) { pending = 2; codepoint = byte & 0x0F; }
        else if ((byte & 0xF8) == 0xF0) { pending = 3; codepoint = byte & 0x07; }
        else out += '?';
    }
    return out;
}

std::string utf8(char32_t c) {
    std::string s;
    test::appendUtf8(s, c);
    return s;
}

// Texts that cross the 16- and 32-byte blocks many times: runs of Latin,
// Latin-1, Cyrillic, Greek, Hebrew, CJK, emoji and the edges of every
// sequence length, in random order.
std::vector<std::string> sampleTexts(std::mt19937& random, std::size_t count) {
    const std::u32string pool[] = {
        U"plain words, ", U"caf\u00E9 na\u00EFve \u00A0\u00BF\u00C0\u00FF ", U"\u041C\u0438\u0440 \u0451\u0436 ",
        U"\u03C8\u03C5\u03C7\u03CC ", U"\u05E9\u05DC\u05D5\u05DD ", U"\u4E2D\u6587\u3002", U"\U0001F600\U0010FFFF",
        U"\u0080\u009F\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000",
        U"\u20AC\u2122\u0152\u0153\u0160\u0178\u017D\u0192\u02C6\u02DC\u2013\u201C ", U"\u0100\u01C0\u02FF\u0300 ",
        U"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", U"                ",
    };
    std::vector<std::string> texts;
    for (std::size_t n = 0; n < count; ++n) {
        std::string text;
        while (text.size() < 40 + random() % 120)
            for (char32_t c : pool[random() % std::size(pool)]) text += utf8(c);
        texts.push_back(text);
    }
    return texts;
}

// Every kind of fault: overlong forms, surrogates, code points above
// U+10FFFF, bytes that never occur, lone continuations and cut sequences.
const std::string kFaults[] = {
    "\xC0\xAF", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",
    "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80",
    "\xFE", "\xFF", "\x80", "\xBF\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC3\xC3\xA9", "\xE2\x82\xE2\x82\xAC",
};

// Feeds `data` cut at `cuts` and checks the verdict after each piece against the table.
void expectVerdicts(const std::string& data, const std::vector<std::size_t>& cuts, bool vectors) {
    const Utf8Facts facts = utf8Facts(data);
    Utf8Validator check(vectors);
    std::size_t from = 0;
    bool high = false;
    for (std::size_t cut : cuts) {
        check.feed(data.data() + from, cut - from);
        for (std::size_t i = from; i < cut; ++i) high = high || (data[i] & 0x80) != 0;
        from = cut;
        const bool broken = facts.fault < cut;
        ASSERT_EQ(check.broken(), broken) << testing::PrintToString(data) << " to " << cut << " vectors " << vectors;
        ASSERT_EQ(check.valid(), !broken && facts.boundary[cut]) << testing::PrintToString(data) << " to " << cut;
        ASSERT_EQ(check.sawHighByte(), broken || high) << testing::PrintToString(data) << " to " << cut;
    }
}

// Decodes `data` cut at `cuts` and compares with the byte-at-a-time decoding.
void expectDecoded(const std::string& data, const std::vector<std::size_t>& cuts, bool keepWide, bool vectors) {
    std::u32string expectedWide;
    const std::string expected = decodedByBytes(data, keepWide, expectedWide);
    UnicodeToAnsi decoder(TextForm::utf8, keepWide, vectors);
    std::vector<char32_t> wide;
    std::string out(data.size() + 1, '\0');
    std::size_t size = 0, from = 0;
    for (std::size_t cut : cuts) {
        size += decoder.decode(data.data() + from, cut - from, out.data() + size, wide);
        from = cut;
    }
    out.resize(size);
    ASSERT_EQ(out, expected) << testing::PrintToString(data) << " vectors " << vectors;
    ASSERT_EQ(std::u32string(wide.begin(), wide.end()), expectedWide) << testing::PrintToString(data);
}

TEST(Utf8, CheckAndDecodingAgreeWithTheReferenceInAnyPieces) {
    std::mt19937 random(2718);
    std::vector<std::string> inputs = sampleTexts(random, 40);
    // Each fault at every place of a text long enough for several blocks.
    const std::string host = sampleTexts(random, 1).front() + "0123456789abcdef0123456789abcdef";
    for (const std::string& fault : kFaults)
        for (std::size_t at = 0; at <= host.size(); ++at) {
            if (!utf8Facts(host.substr(0, at)).boundary[at]) continue;
            inputs.push_back(host.substr(0, at) + fault + host.substr(at));
        }
    // Random bytes weighted towards leads and continuations.
    for (int n = 0; n < 300; ++n) {
        std::string noise(1 + random() % 80, '\0');
        for (char& c : noise) c = static_cast<char>(random() % 3 == 0 ? random() % 128 : 0x80 + random() % 128);
        inputs.push_back(std::string(random() % 40, 'x') + noise);
    }
    for (const std::string& data : inputs) {
        const std::size_t size = data.size();
        // Whole, halves cut at a random place, and pieces of one to five bytes.
        std::vector<std::vector<std::size_t>> cutSets = {{size}, {random() % (size + 1), size}};
        std::vector<std::size_t> small;
        for (std::size_t at = 0; at < size;) small.push_back(at = std::min(size, at + 1 + random() % 5));
        cutSets.push_back(small);
        for (const auto& cuts : cutSets)
            for (bool vectors : {true, false}) {
                expectVerdicts(data, cuts, vectors);
                for (bool keepWide : {true, false}) expectDecoded(data, cuts, keepWide, vectors);
            }
    }
    // Every cut of one text holding both kinds of fault and sequences of every length.
    const std::string mixed = host + "\xE2\x82" + host + "\xF0\x9F\x98\x80\xC3\xA9\xED\xA0\x80" + host;
    for (std::size_t cut = 0; cut <= mixed.size(); ++cut)
        for (bool vectors : {true, false}) {
            expectVerdicts(mixed, {cut, mixed.size()}, vectors);
            expectDecoded(mixed, {cut, mixed.size()}, true, vectors);
        }
}

}  // namespace
}  // namespace quorvel
