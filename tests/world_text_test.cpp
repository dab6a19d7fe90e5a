// Text outside Windows-1252: UTF-16 and UTF-32 input, fallback fonts found
// with fontconfig, and what readers make of the documents.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "input/line_reader.h"
#include "text/page_metrics.h"
#include "input/unicode.h"
#include "support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::appendUtf8;
using test::quoted;
using test::run;

std::string utf8Of(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) appendUtf8(out, c);
    return out;
}

// `text` in a UTF-16 or UTF-32 form, with its byte-order mark.
std::string encoded(const std::u32string& text, TextForm form) {
    std::string out;
    auto unit16 = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        if (form == TextForm::utf16le) out += {lo, hi};
        else out += {hi, lo};
    };
    auto unit32 = [&](char32_t u) {
        for (int i = 0; i < 4; ++i) {
            const int shift = form == TextForm::utf32le ? 8 * i : 24 - 8 * i;
            out.push_back(static_cast<char>((u >> shift) & 0xFF));
        }
    };
    const bool sixteen = form == TextForm::utf16le || form == TextForm::utf16be;
    for (char32_t c : U"\uFEFF" + text) {
        if (!sixteen) unit32(c);
        else if (c < 0x10000) unit16(c);
        else {
            unit16(0xD800 + ((c - 0x10000) >> 10));
            unit16(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

struct Read {
    std::vector<std::string> lines;
    std::vector<std::u32string> wide;
};

Read readAll(const std::string& content) {
    test::TempDir dir;
    LocalFileAccess files;
    LineReader reader(files, dir.write("in.txt", content));
    Read r;
    for (std::string_view line; reader.nextLine(line);) {
        r.lines.emplace_back(line);
        r.wide.emplace_back(reader.worldCharacters().begin(), reader.worldCharacters().end());
    }
    return r;
}

TEST(UnicodeInput, MarksNameTheirForms) {
    const std::pair<std::string, TextForm> cases[] = {
        {std::string("\xFF\xFE\x00\x00", 4), TextForm::utf32le}, {std::string("\x00\x00\xFE\xFF", 4), TextForm::utf32be},
        {"\xFF\xFE" "a", TextForm::utf16le},                     {"\xFE\xFF", TextForm::utf16be},
        {"\xEF\xBB\xBF", TextForm::utf8},                        {"\xFE", TextForm::bytes},
        {"plain", TextForm::bytes},
    };
    for (const auto& [data, form] : cases) {
        std::size_t length = 99;
        EXPECT_EQ(markedForm(data.data(), data.size(), length), form) << testing::PrintToString(data);
    }
}

TEST(UnicodeInput, EveryFormDecodesTheSameInAnyPieces) {
    const std::u32string text = U"Caf\u00E9 \u20AC \u041C\u0438\u0440 \u4E2D \U0001F600 end";
    for (TextForm form : {TextForm::utf16le, TextForm::utf16be, TextForm::utf32le, TextForm::utf32be}) {
        std::size_t markLength = 0;
        const std::string data = encoded(text, form);
        ASSERT_EQ(markedForm(data.data(), data.size(), markLength), form);
        UnitValidator check(form);
        check.feed(data.data() + markLength, data.size() - markLength);
        EXPECT_TRUE(check.valid());
        // Pieces cut at every place, a surrogate pair or a unit split included.
        for (std::size_t cut = markLength; cut <= data.size(); ++cut) {
            UnicodeToAnsi decoder(form, true);
            std::vector<char32_t> wide;
            std::string out(data.size() + 2, '\0');
            std::size_t size = decoder.decode(data.data() + markLength, cut - markLength, out.data(), wide);
            size += decoder.decode(data.data() + cut, data.size() - cut, out.data() + size, wide);
            out.resize(size);
            EXPECT_EQ(out, "Caf\xE9 \x80 \x81\x81\x81 \x81 \x81 end");
            EXPECT_EQ(std::u32string(wide.begin(), wide.end()), U"\u041C\u0438\u0440\u4E2D\U0001F600");
        }
    }
}

TEST(UnicodeInput, BrokenUnitsAreFound) {
    const std::pair<std::string, TextForm> broken[] = {
        {std::string("a\0\0\xD8", 4), TextForm::utf16le},          // a high surrogate at the end
        {std::string("\0\xDC\0a", 4), TextForm::utf16le},          // a low surrogate alone
        {std::string("\xD8\x00\x00\x61", 4), TextForm::utf16be},   // a high surrogate before a letter
        {std::string("a\0b", 3), TextForm::utf16le},               // an odd length
        {std::string("\x00\x11\x00\x00", 4), TextForm::utf32be},   // above U+10FFFF
        {std::string("\x00\xD8\x00\x00", 4), TextForm::utf32le},   // a surrogate code
    };
    for (const auto& [data, form] : broken) {
        UnitValidator check(form);
        check.feed(data.data(), data.size());
        EXPECT_FALSE(check.valid()) << testing::PrintToString(data);
    }
}

TEST(UnicodeInput, TheReaderDecodesMarkedFilesAndKeepsBrokenOnesByteForByte) {
    const std::u32string text = U"one\r\n\u041C\u0438\u0440 \u00E9\rthree\nfour";
    for (TextForm form : {TextForm::utf16le, TextForm::utf16be, TextForm::utf32le, TextForm::utf32be}) {
        const Read r = readAll(encoded(text, form));
        EXPECT_EQ(r.lines, (std::vector<std::string>{"one", "\x81\x81\x81 \xE9", "three", "four"}));
        EXPECT_EQ(r.wide, (std::vector<std::u32string>{U"", U"\u041C\u0438\u0440", U"", U""}));
    }
    // A lone surrogate: the whole file is taken byte for byte, NUL bytes and all.
    const std::string broken = encoded(U"ok\n", TextForm::utf16le) + std::string("\x00\xDC\n\x00", 4);
    const Read r = readAll(broken);
    EXPECT_EQ(r.lines, (std::vector<std::string>{std::string("\xFF\xFEo\0k\0", 6), std::string("\0\0\xDC", 3),
                                                 std::string("\0", 1)}));
    EXPECT_EQ(readAll(std::string("\xFF\xFE" "abc", 5)).lines, std::vector<std::string>{"\xFF\xFE" "abc"});
}

// ---- Documents read back by the readers ----

struct Sample {
    const char* name;
    std::string text;  // UTF-8
    bool shaped;       // drawn through shaping: its text comes back only in reading order
};

const Sample kSamples[] = {
    {"Greek", "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5, \u03C4\u03B9 \u03BA\u03AC\u03BD\u03B5\u03B9\u03C2;", false},
    {"Cyrillic", "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 \u043C\u044F\u0433\u043A\u0438\u0445 \u0431\u0443\u043B\u043E\u043A", false},
    {"BoxDrawing", "\u251C\u2500\u2500 src\n\u2502 \u2514\u2500\u2500 main.cpp\n\u2554\u2550\u2550\u2557 \u2192 \u2211 \u221E", false},
    {"Chinese", "\u4E2D\u6587\u6D4B\u8BD5\uFF0C\u7B80\u4F53\u5B57\u3002", false},
    {"Japanese", "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3001\u30AB\u30BF\u30AB\u30CA", false},
    {"Emoji", "\U0001F600 smile \u2605 star \u2713 done", false},
    {"MixedLatin", "Price: 100 \u20AC \u2014 \u0426\u0435\u043D\u0430: 100 \u0440\u0443\u0431\u043B\u0435\u0439 \u2014 \u03A4\u03B9\u03BC\u03AE: 100 \u03B5\u03C5\u03C1\u03CE", false},
    {"CombiningAccents", "Cafe\u0301 nai\u0308ve a\u0323\u0302 stop", false},
    {"Hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", true},
    {"Arabic", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", true},
    // \u0939\u093F first, then a conjunct that draws the same vowel sign.
    {"Devanagari", "\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E \u0939\u093F \u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F", true},
    {"Tamil", "\u0BA4\u0BCA \u0BB5\u0BA3\u0B95\u0BCD\u0B95\u0BAE\u0BCD \u0B95\u0BCA\u0B9F\u0BC1 \u0BB5\u0BC6\u0BB1\u0BCD\u0BB1\u0BBF", true},
};

// `text` in Unicode's composed form (NFC).
std::string composed(const std::string& text) {
    utf8proc_uint8_t* nfc = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
    std::string out(reinterpret_cast<const char*>(nfc));
    std::free(nfc);
    return out;
}

// The letters of `text` as a sorted list, without spaces, WORD JOINER and
// line ends, with two-part vowels taken apart as a shaper draws them.
std::u32string letters(const std::string& given) {
    // Decomposed, as a composed letter drawn for a decomposed one reads back composed.
    std::string text = given;
    if (utf8proc_uint8_t* decomposed = utf8proc_NFD(reinterpret_cast<const utf8proc_uint8_t*>(given.c_str()))) {
        text = reinterpret_cast<const char*>(decomposed);
        std::free(decomposed);
    }
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = static_cast<char32_t>(length == 1 ? b : b & (0x7F >> length));
        for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(length);
        if (c == ' ' || c == '\n' || c == '\f' || c == 0x2060) continue;
        if (c == 0x0BCA) out += U"\u0BC6\u0BBE";  // Tamil O: E and AA
        else out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Whether pdf.js is installed here (scripts/setup.sh installs it).
bool havePdfJs() {
    return run("node --version").first == 0 &&
           fs::exists(std::string(QUORVEL_PDFJS) + "/node_modules/pdfjs-dist/package.json");
}

// The exit status of pdf.js reading `pdf` (tests/pdfjs/text.mjs), and the text it gave.
std::pair<int, std::string> readWithPdfJs(const test::TempDir& dir, const std::string& pdf) {
    const std::string js = dir.path("pdfjs.txt");
    const int status = run("node " + quoted(std::string(QUORVEL_PDFJS) + "/text.mjs") + " " + quoted(pdf) + " " + quoted(js)).first;
    return {status, status == 0 ? test::readFile(js) : std::string()};
}

// Lines of `text` without the page number, runs of spaces as one.
std::string normalized(const std::string& text, bool dropMarks) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (dropMarks)
            for (const char* mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E"})
                for (std::size_t at; (at = line.find(mark)) != std::string::npos;) line.erase(at, 3);
        std::string squeezed;
        for (char c : line)
            if (!(c == ' ' && (squeezed.empty() || squeezed.back() == ' '))) squeezed += c;
        while (!squeezed.empty() && (squeezed.back() == ' ' || squeezed.back() == '\f')) squeezed.pop_back();
        if (!squeezed.empty() && squeezed.front() == '\f') squeezed.erase(0, 1);
        if (squeezed.empty() || squeezed == "1") continue;
        out += squeezed + "\n";
    }
    return out;
}

// `text` without the spaces between two East Asian wide characters.
std::string withoutCellGaps(const std::string& text) {
    std::u32string decoded;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = static_cast<char32_t>(length == 1 ? b : b & (0x7F >> length));
        for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(length);
        decoded.push_back(c);
    }
    std::string out;
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (!(decoded[i] == ' ' && i > 0 && i + 1 < decoded.size() && isWideCharacter(decoded[i - 1]) &&
              isWideCharacter(decoded[i + 1])))
            appendUtf8(out, decoded[i]);
    return out;
}

void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

class WorldText : public testing::TestWithParam<Sample> {};

TEST_P(WorldText, ComesBackFromEveryReader) {
    const Sample& sample = GetParam();
    test::TempDir dir;
    const std::string input = dir.write("in.txt", sample.text + "\n");
    for (const char* font : {"Courier", "Times-Roman", "Arial"}) {
        SCOPED_TRACE(font);
        const std::string pdf = dir.path(std::string(font) + ".pdf");
        auto [status, said] = run(std::string(QUORVEL_CLI) + " -q --font " + font + " -o " + quoted(pdf) + " " + quoted(input));
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(said, "");  // no character lacked a font

        auto [checkStatus, check] = run("qpdf --check " + quoted(pdf));
        EXPECT_EQ(checkStatus, 0) << check;
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;

        auto [fontsStatus, fonts] = run("pdffonts " + quoted(pdf));
        ASSERT_EQ(fontsStatus, 0);
        std::istringstream rows(fonts);
        int embedded = 0;
        for (std::string row; std::getline(rows, row);) {
            if (row.find("Identity-H") == std::string::npos) continue;
            ++embedded;
            EXPECT_NE(row.find("+"), std::string::npos) << row;  // a subset tag
            EXPECT_NE(row.find(" yes yes yes "), std::string::npos) << row;
        }
        EXPECT_GE(embedded, 1) << fonts;

        const std::string expected = normalized(sample.text + "\n", false);
        const std::string poppler = run("pdftotext -q " + std::string(sample.shaped ? "" : "-raw ") + quoted(pdf) + " -").second;
        EXPECT_EQ(poppler.find('?'), std::string::npos) << poppler;
        const std::string mupdf = run("mutool draw -q -N -F txt " + quoted(pdf)).second;
        if (sample.shaped) {
            // Hebrew and Arabic are in display order in the content; Poppler
            // reads them back in reading order between direction marks, and
            // Indic text from the text that goes beside its glyphs.
            EXPECT_EQ(normalized(poppler, true), expected);
            const bool indic = std::string(sample.name) == "Devanagari" || std::string(sample.name) == "Tamil";
            if (indic) {
                // The others read the glyphs as drawn, a vowel sign before
                // its consonant, but each glyph as its own letters.
                EXPECT_EQ(letters(normalized(mupdf, false)), letters(sample.text)) << mupdf;
                if (havePdfJs()) {
                    const auto [jsStatus, read] = readWithPdfJs(dir, pdf);
                    ASSERT_EQ(jsStatus, 0);
                    EXPECT_EQ(letters(normalized(read, false)), letters(sample.text)) << read;
                }
            }
        } else {
            // Decomposed accents come back composed: the same text to Unicode.
            EXPECT_EQ(composed(normalized(poppler, false)), composed(expected));
            // On Courier's grid an ideograph's two cells are wider than its
            // glyph, and MuPDF, which measures glyphs by the font program
            // rather than by /W, reads the gap as a space.
            const bool grid = std::string(font) == "Courier";
            EXPECT_EQ(composed(normalized(grid ? withoutCellGaps(mupdf) : mupdf, false)), composed(expected));
        }
        // Both renderers draw the page without a word.
        auto [drawStatus, drawn] = run("mutool draw -q -N -o /dev/null " + quoted(pdf));
        EXPECT_EQ(drawStatus, 0);
        EXPECT_EQ(drawn, "");
        auto [gsStatus, gs] = run("gs -q -dSAFER -sDEVICE=pgmraw -r72 -o /dev/null " + quoted(pdf));
        EXPECT_EQ(gsStatus, 0);
        EXPECT_EQ(gs, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, WorldText, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<Sample>& sample) { return std::string(sample.param.name); });

// ---- Documents as files ----

TEST(WorldDocument, Windows1252TextKeepsItsBytesWithTheFallbackMachineryAround) {
    const std::string ansi = "caf\xE9 \x80 (1)\nline two\f\npage two\n";
    test::Harness fresh;
    ASSERT_TRUE(fresh.convert(ansi));
    const std::string alone = fresh.output();

    // After a run that set up fallback fonts, and with a pattern chosen.
    test::Harness h;
    ASSERT_TRUE(h.convert("\u041C\u0438\u0440 \u4E2D\u6587\n"));
    ASSERT_TRUE(h.convert(ansi));
    EXPECT_EQ(h.output(), alone);
    test::Settings pattern;
    pattern.fallbackPattern = "DejaVu Sans";
    ASSERT_TRUE(h.convert(ansi, pattern));
    EXPECT_EQ(h.output(), alone);
    ASSERT_TRUE(h.convert("caf\xC3\xA9 \xE2\x82\xAC (1)\nline two\f\npage two\n"));  // the same as UTF-8
    EXPECT_EQ(h.output(), alone);
    EXPECT_EQ(alone.find("Type0"), std::string::npos);
}

TEST(WorldDocument, Utf16AndUtf32GiveTheDocumentOfTheirUtf8Form) {
    const std::u32string texts[] = {U"Plain Latin text\r\nwith caf\u00E9 and \u20AC\r\n",
                                    U"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440!\r\n\u0412\u0442\u043E\u0440\u0430\u044F (2)\r\n"};
    for (const std::u32string& text : texts) {
        test::Harness h;
        ASSERT_TRUE(h.convert(utf8Of(text)));
        const std::string expected = h.output();
        for (TextForm form : {TextForm::utf16le, TextForm::utf16be, TextForm::utf32le, TextForm::utf32be}) {
            ASSERT_TRUE(h.convert(encoded(text, form)));
            EXPECT_EQ(h.output(), expected) << static_cast<int>(form);
        }
    }
}

TEST(WorldDocument, EastAsianWideCharactersCountTwoInTheBudgetAndTheMarginHolds) {
    test::Harness h;
    test::Settings s;
    s.pwidth = test::courier12Width(60);
    // 60 columns, of which the margin leaves room for 52: on Courier's grid an
    // ideograph is as wide as two letters, so 26 fill a line; fifty Cyrillic letters fit in one.
    std::string ideographs, cyrillic;
    for (char32_t c = 0x4E00; c < 0x4E00 + 30; ++c) appendUtf8(ideographs, c);
    for (char32_t c = 0x0430; c < 0x0430 + 25; ++c) appendUtf8(cyrillic, c);
    // A line of 59 Cyrillic letters is within the budget but not the margin.
    std::string longer = cyrillic + cyrillic;
    for (char32_t c = 0x0430; c < 0x0430 + 9; ++c) appendUtf8(longer, c);
    ASSERT_TRUE(h.convert(ideographs + ideographs + "\n" + cyrillic + cyrillic + "\n" + longer + "\n", s));
    ASSERT_EQ(pageLayout("Courier", 12, 0, s.pwidth, 11.0f).charactersPerLine, 60);
    // The text lines of the page, each with its glyphs as one string of
    // two-byte codes after the switch to the fallback font.
    std::vector<std::size_t> glyphs;
    const std::string pdf = h.output();
    for (std::size_t at = 0; (at = pdf.find("\rT* ", at)) != std::string::npos; ++at) {
        std::size_t bytes = 0;
        for (std::size_t i = pdf.find("Tf (", at) + 4; pdf[i] != ')'; ++i, ++bytes)
            if (pdf[i] == '\\') ++i;
        glyphs.push_back(bytes / 2);
    }
    // Letters and ideographs take 600 and 1,200 units: 52 letters fit in 380 points at 12 points.
    EXPECT_EQ(glyphs, (std::vector<std::size_t>{26, 26, 8, 50, 52, 7}));
}

TEST(WorldDocument, AHundredLinesOfCyrillicMakeASmallFile) {
    test::Harness h;
    std::string text;
    const char* words[] = {"\u0441\u044A\u0435\u0448\u044C", "\u0436\u0435", "\u0435\u0449\u0451",
                           "\u044D\u0442\u0438\u0445", "\u043C\u044F\u0433\u043A\u0438\u0445",
                           "\u0444\u0440\u0430\u043D\u0446\u0443\u0437\u0441\u043A\u0438\u0445",
                           "\u0431\u0443\u043B\u043E\u043A", "\u0434\u0430", "\u0432\u044B\u043F\u0435\u0439",
                           "\u0447\u0430\u044E"};
    for (int line = 0; line < 100; ++line) {
        for (int word = 0; word < 10; ++word) text += std::string(words[(line * 7 + word * 3) % 10]) + " ";
        text += "\n";
    }
    ASSERT_TRUE(h.convert(text));
    EXPECT_LT(h.output().size(), 40u * 1024u);
}

// The fallback faces a document embeds, by PostScript name without the subset tag, sorted.
std::vector<std::string> embeddedFaces(const std::string& pdf) {
    std::vector<std::string> faces;
    for (std::size_t at = pdf.find("/FontName /"); at != std::string::npos; at = pdf.find("/FontName /", at + 1)) {
        const std::size_t start = pdf.find('+', at) + 1;
        faces.push_back(pdf.substr(start, pdf.find_first_of("\r\n /", start) - start));
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

TEST(WorldDocument, HanCharactersTakeTheFacesOfTheLocalesLanguage) {
    if (run("fc-list :lang=zh-cn family").second.find("CJK") == std::string::npos)
        GTEST_SKIP() << "no Noto CJK face is installed (fonts-noto-cjk, scripts/setup.sh)";
    test::TempDir dir;
    const std::string input = dir.write("in.txt", "\u4E2D\u6587\u6D4B\u8BD5\n");
    const std::string pdf = dir.path("out.pdf");
    struct Case {
        const char* environment;
        const char* options;
        const char* face;  // of the Han characters
    };
    const Case cases[] = {
        {"LANG=zh_CN.UTF-8", "", "NotoSerifCJKsc-Regular"},
        {"LANG=zh_SG.UTF-8", "", "NotoSerifCJKsc-Regular"},
        {"LANG=ja_JP.UTF-8", "", "NotoSerifCJKjp-Regular"},
        {"LANG=zh_TW.UTF-8", "", "NotoSerifCJKtc-Regular"},
        {"LANG=zh_HK.UTF-8", "", "NotoSerifCJKhk-Regular"},
        {"LANG=zh_MO.UTF-8", "", "NotoSerifCJKhk-Regular"},
        {"LANG=ko_KR.UTF-8", "", "NotoSerifCJKkr-Regular"},
        // LC_ALL before LC_CTYPE before LANG, and --lang before them all.
        {"LANG=ja_JP.UTF-8 LC_CTYPE=zh_CN.UTF-8", "", "NotoSerifCJKsc-Regular"},
        {"LC_CTYPE=ja_JP.UTF-8 LC_ALL=ko_KR.UTF-8", "", "NotoSerifCJKkr-Regular"},
        {"LANG=ja_JP.UTF-8", "--lang zh-CN", "NotoSerifCJKsc-Regular"},
        {"LANG=zh_CN.UTF-8", "--lang zh-Hant-TW", "NotoSerifCJKtc-Regular"},
        {"LANG=zh_CN.UTF-8", "--lang ja", "NotoSerifCJKjp-Regular"},
        {"LANG=zh_CN.UTF-8", "--font Arial --lang zh_HK", "NotoSansCJKhk-Regular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.options);
        auto [status, said] = run("env -u LC_ALL -u LC_CTYPE -u LANG " + std::string(c.environment) + " " +
                                  QUORVEL_CLI + " -q " + c.options + " -o " + quoted(pdf) + " " + quoted(input));
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(embeddedFaces(test::readFile(pdf)), std::vector<std::string>{c.face});
    }
    // Other scripts keep the faces they had: the language is asked for East Asian characters only.
    const std::string other = dir.write("other.txt", "\u041C\u0438\u0440 \u05E9\u05DC\u05D5\u05DD \u2192\n");
    auto convert = [&](const std::string& options) {
        const std::string command = "env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 " + std::string(QUORVEL_CLI) + " -q " +
                                    options + " -o " + quoted(pdf) + " " + quoted(other);
        EXPECT_EQ(run(command).first, 0);
        return test::undated(test::readFile(pdf));
    };
    EXPECT_EQ(convert("--lang zh-CN"), convert(""));
}

TEST(WorldDocument, CharactersNoFontHasBecomeQuestionMarksAndAreToldOnce) {
    test::TempDir dir;
    // U+0378 and U+1316 are unassigned: no font can have them, and installing
    // one is no advice. U+1E4D0 (Nag Mundari) is assigned; no face here has it.
    if (!run("fc-list ':charset=1e4d0'").second.empty()) GTEST_SKIP() << "a face here has U+1E4D0";
    struct Case {
        const char *text, *shown, *told;
    };
    const Case cases[] = {
        {"a \u0378 b \u0378\n\u041C\n", "a ? b ?\n\u041C\n",
         "2 characters are not assigned in Unicode, so no font has them; they were written as \"?\" (the first is "
         "U+0378)."},
        {"\u1316\n", "?\n",
         "1 character is not assigned in Unicode, so no font has it; it was written as \"?\" (the first is U+1316)."},
        {"\U0001E4D0 \u1316 \U0001E4D1\n", "? ? ?\n",
         "1 character is not assigned in Unicode, so no font has it; it was written as \"?\" (the first is U+1316).\n"
         "quorvel-txt2pdf: '%': 2 characters have no glyph in any installed font and were written as \"?\" (the "
         "first is U+1E4D0); install a font family that covers them, such as a Noto family for that "
         "script (Debian packages fonts-noto-core, fonts-noto-extra)."},
    };
    const std::string pdf = dir.path("out.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto [status, said] = run(std::string(QUORVEL_CLI) + " -o " + quoted(pdf) + " " + quoted(dir.write("in.txt", c.text)));
        EXPECT_EQ(status, 0);
        std::string told = c.told;
        if (const std::size_t at = told.find('%'); at != std::string::npos) told.replace(at, 1, pdf);
        EXPECT_EQ(said, "Wrote '" + pdf + "' (1 page).\nquorvel-txt2pdf: '" + pdf + "': " + told + "\n");
        EXPECT_EQ(normalized(run("pdftotext -q -raw " + quoted(pdf) + " -").second, false), c.shown);
    }
    const std::string input = dir.write("in.txt", cases[0].text);
    // -q keeps the note back.
    EXPECT_EQ(run(std::string(QUORVEL_CLI) + " -q -o " + quoted(pdf) + " " + quoted(input)), std::make_pair(0, std::string()));

    // Without fallback fonts: "?" for every such character, nothing said, one standard font.
    auto [plainStatus, plainSaid] =
        run(std::string(QUORVEL_CLI) + " -q --no-fallback -o " + quoted(pdf) + " " + quoted(input));
    EXPECT_EQ(plainStatus, 0);
    EXPECT_EQ(plainSaid, "");
    EXPECT_EQ(normalized(run("pdftotext -q -raw " + quoted(pdf) + " -").second, false), "a ? b ?\n?\n");
    EXPECT_EQ(test::readFile(pdf).find("Type0"), std::string::npos);
}

// The reader takes the input 64 KiB at a time. A line that crosses from one
// piece into the next keeps its letters, and so does a line of over a
// mebibyte, which is laid out part by part.
TEST(WorldDocument, LinesAcrossTheReadersPiecesKeepTheirLetters) {
    for (const std::size_t lead : {65530u, 70000u, 1100000u}) {  // ASCII letters before the Cyrillic one
        SCOPED_TRACE(lead);
        test::TempDir dir;
        const std::string input = dir.write("in.txt", std::string(lead, 'a') + " \u0416 b\n\u0416\n");
        const std::string pdf = dir.path("out.pdf");
        auto [status, said] = run(std::string(QUORVEL_CLI) + " -q -o " + quoted(pdf) + " " + quoted(input));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(said, "");
        const std::string text = run("pdftotext -q -raw " + quoted(pdf) + " -").second;
        EXPECT_NE(text.find("a \u0416 b"), std::string::npos);
        EXPECT_NE(text.find("\n\u0416"), std::string::npos);  // the short line keeps its letter
    }
}

// While a form feed lies ahead in a line, each piece of it gets a page of
// its own, in fallback fonts as in the standard one.
TEST(WorldDocument, PiecesBeforeAFormFeedStayOnTheirPage) {
    auto pages = [](const std::string& word) {
        test::Harness h;
        test::Settings s;
        s.pwidth = test::courier12Width(60);
        std::string line;
        for (int i = 0; i < 40; ++i) line += word + " ";
        EXPECT_TRUE(h.convert(line + "\fend\nnext\n", s));
        const std::string pdf = h.output();
        std::size_t count = 0;
        for (std::size_t at = 0; (at = pdf.find("/Type /Page\r", at)) != std::string::npos; ++at) ++count;
        return count;
    };
    // 200 characters in lines of 60 at most on the first page, the text after the form feed on the second.
    EXPECT_EQ(pages("abcd"), 2u);
    EXPECT_EQ(pages("\u0430\u0431\u0432\u0433"), 2u);
}

TEST(WorldDocument, AFontThatCannotBeReadIsToldAndLeavesNoDocument) {
    // A font directory of our own whose one face is cut short after fontconfig indexed it.
    test::TempDir dir;
    const fs::path fonts = dir.path("fonts");
    fs::create_directory(fonts);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "Broken.ttf");
    const std::string config = dir.write(
        "fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>" +
                          fonts.string() + "</dir>\n<cachedir>" + dir.path("cache") + "</cachedir>\n</fontconfig>\n");
    const std::string env = "FONTCONFIG_FILE=" + quoted(config) + " ";
    ASSERT_EQ(run(env + "fc-cache " + quoted(fonts.string())).first, 0);
    fs::resize_file(fonts / "Broken.ttf", 100);
    const std::string input = dir.write("in.txt", "\u041C\u0438\u0440\n");
    const std::string pdf = dir.path("out.pdf");
    auto [status, said] = run(env + std::string(QUORVEL_CLI) + " -q -o " + quoted(pdf) + " " + quoted(input));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "quorvel-txt2pdf: The font file '" + (fonts / "Broken.ttf").string() +
                        "' that fontconfig names for the characters outside Windows-1252 cannot be read.\n");
    EXPECT_FALSE(fs::exists(pdf));
}

// With few fonts installed fontconfig may rank a monospaced face first for
// "serif" (DejaVu Sans Mono before Noto Sans, with no serif face at all): a
// serif or sans-serif text still takes a proportional face for a character
// one has, and the monospaced face only for a character no other has.
TEST(WorldDocument, AProportionalFontTakesAMonospacedFaceOnlyWhereNoOtherHasTheCharacter) {
    test::TempDir dir;
    const fs::path fonts = dir.path("fonts");
    fs::create_directory(fonts);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", fonts / "DejaVuSansMono.ttf");
    fs::copy_file("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", fonts / "NotoSans-Regular.ttf");
    const std::string config = dir.write(
        "fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>" +
                          fonts.string() + "</dir>\n<cachedir>" + dir.path("cache") +
                          "</cachedir>\n<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n");
    const std::string env = "FONTCONFIG_FILE=" + quoted(config) + " ";
    ASSERT_EQ(run(env + "fc-cache " + quoted(fonts.string())).first, 0);
    ASSERT_EQ(run(env + "fc-match -f '%{family}' serif").second, "DejaVu Sans Mono");
    struct Case {
        const char *font, *text, *face;
    };
    const Case cases[] = {
        {"Times-Roman", "\u041C\u0438\u0440", "+NotoSans-Regular"},
        {"Arial", "\u041C\u0438\u0440", "+NotoSans-Regular"},
        {"Courier", "\u041C\u0438\u0440", "+DejaVuSansMono"},
        {"Times-Roman", "\u2500\u2502", "+DejaVuSansMono"},  // box drawing: Noto Sans has none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + c.text);
        const std::string input = dir.write("in.txt", std::string(c.text) + "\n");
        const std::string pdf = dir.path("out.pdf");
        auto [status, said] =
            run(env + std::string(QUORVEL_CLI) + " -q --font " + c.font + " -o " + quoted(pdf) + " " + quoted(input));
        ASSERT_EQ(status, 0) << said;
        const std::string written = test::readFile(pdf);
        EXPECT_NE(written.find(c.face), std::string::npos);
        EXPECT_EQ(normalized(run("pdftotext -q -raw " + quoted(pdf) + " -").second, false), std::string(c.text) + "\n");
    }
}

// ---- Format characters and the Courier grid ----

// The page as a gray picture, binary PGM, at `dpi`.
std::string picture(const test::TempDir& dir, const std::string& pdf, int dpi) {
    const std::string base = dir.path("picture");
    EXPECT_EQ(run("pdftoppm -f 1 -l 1 -singlefile -gray -r " + std::to_string(dpi) + " " + quoted(pdf) + " " + quoted(base)).first, 0);
    return test::readFile(base + ".pgm");
}

// Converts `text` with the command-line program; the document's path.
std::string convertWith(const test::TempDir& dir, const std::string& name, const std::string& text,
                        const std::string& font = "Courier") {
    const std::string pdf = dir.path(name + ".pdf");
    auto [status, said] = run(std::string(QUORVEL_CLI) + " -q --font " + font + " -o " + quoted(pdf) + " " +
                              quoted(dir.write(name + ".txt", text)));
    EXPECT_EQ(status, 0) << said;
    return pdf;
}

TEST(FormatCharacters, DrawNothingAndTakeNoRoom) {
    // Each line with format characters, and the same line without them.
    struct Case {
        const char *name, *with, *without;
    };
    const Case cases[] = {
        {"marks", "Hello \u200E\u043C\u0438\u0440\u200F world", "Hello \u043C\u0438\u0440 world"},
        {"joiners", "pre\u200Dfix \u0434\u043E\u200C\u043C \u0441\u043B\u043E\u2060\u0432\u043E", "prefix \u0434\u043E\u043C \u0441\u043B\u043E\u0432\u043E"},
        {"soft hyphen", "hy\u00ADphen\u00AD \u0441\u043B\u043E\u00AD\u0432\u043E", "hyphen \u0441\u043B\u043E\u0432\u043E"},
        {"isolates", "a \u2066left\u2069 \u2067\u0432\u043E\u2069 \u061Cz", "a left \u0432\u043E z"},
        {"embeddings", "\u202Aone\u202C \u202Btwo\u202C \u202Dthree\u202C", "one two three"},
        {"Windows-1252 only", "co\u00ADoperate and re\u00ADenter", "cooperate and reenter"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A budget of 20 columns cuts both the same way, where the characters take none.
        const std::string with = convertWith(dir, "with", std::string(c.with) + "\n" + c.with + c.with + "\n");
        const std::string without = convertWith(dir, "without", std::string(c.without) + "\n" + c.without + c.without + "\n");
        EXPECT_EQ(run("pdftotext -q -raw " + quoted(with) + " -").second,
                  run("pdftotext -q -raw " + quoted(without) + " -").second);
        EXPECT_EQ(picture(dir, with, 72), picture(dir, without, 72));
    }
}

// A non-joiner that shaping takes out of right-to-left text is drawn as the
// face's own glyph for it only where that glyph is empty: Noto's faces draw
// a visible sign for it.
TEST(FormatCharacters, ANonJoinerInRightToLeftTextLeavesNoInkInAnyFace) {
    test::TempDir dir;
    // Alef and reh join nothing after them: the non-joiner changes no form.
    const std::string with = "\u0627\u200C\u062F \u0631\u200C\u0648\n", without = "\u0627\u062F \u0631\u0648\n";
    for (const std::string face : {"", "Noto Naskh Arabic", "Noto Sans Arabic", "DejaVu Sans"}) {
        if (!face.empty() && run("fc-list " + quoted(face) + " family").second.empty()) continue;
        SCOPED_TRACE(face.empty() ? "the default face" : face);
        const std::string options = "Times-Roman" + (face.empty() ? "" : " --fallback-font " + quoted(face));
        EXPECT_EQ(picture(dir, convertWith(dir, "with", with, options), 100),
                  picture(dir, convertWith(dir, "without", without, options), 100));
    }
}

TEST(FormatCharacters, DirectionControlsOrderTheText) {
    test::TempDir dir;
    // Right-to-left override: the word is drawn backwards, its letters and brackets mirrored.
    struct Case {
        const char *with, *shown;
    };
    const Case cases[] = {
        {"plain \u202Eabc(d)\u202C end", "plain (d)cba end"},
        {"\u043C\u0438\u0440 \u202Eabc\u202C", "\u043C\u0438\u0440 cba"},
        {"\u202E\u043C\u0438\u0440\u202C x", "\u0440\u0438\u043C x"},
        {"x \u2067abc\u2069 y", "x abc y"},  // an isolate turns no Latin word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with);
        const std::string with = convertWith(dir, "with", std::string(c.with) + "\n");
        const std::string shown = convertWith(dir, "shown", std::string(c.shown) + "\n");
        EXPECT_EQ(picture(dir, with, 72), picture(dir, shown, 72));
    }
}

TEST(FormatCharacters, JoinersStillSteerShaping) {
    // A joiner between two letters changes how they are shaped (ZWNJ parts
    // Arabic letters, ZWJ asks a half form of a Devanagari conjunct), and
    // whatever glyph it leaves is not drawn: no face comes in for it.
    struct Case {
        const char *with, *without;
    };
    const Case cases[] = {
        {"\u0628\u200C\u0628\u0628", "\u0628\u0628\u0628"},
        {"\u0915\u094D\u200D\u0937", "\u0915\u094D\u0937"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with);
        const std::string with = convertWith(dir, "with", std::string(c.with) + "\n");
        const std::string without = convertWith(dir, "without", std::string(c.without) + "\n");
        EXPECT_NE(picture(dir, with, 100), picture(dir, without, 100));
        const std::string fonts = run("pdffonts " + quoted(with)).second;
        EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '+'), 1) << fonts;
    }
}

// ---- Clusters: decomposed accents, selectors, emoji sequences ----

// How many pixels of two gray pictures of one size differ by more than a quarter of the scale.
std::size_t differingPixels(const std::string& a, const std::string& b) {
    EXPECT_EQ(a.size(), b.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])) > 64) ++count;
    return count;
}

// MuPDF and pdf.js read glyphs in the order drawn, not the ActualText: a
// vowel sign drawn before its consonant, a reph drawn after it and the two
// halves of a split vowel still read in the order of the text.
TEST(Clusters, ReorderedGlyphsReadInTheOrderOfTheTextInEveryReader) {
    const std::string words[] = {
        "\u0915\u093F\u0924\u093E\u092C",                  // Devanagari i before its consonant
        "\u0927\u0930\u094D\u092E",                          // a reph over the letter after it
        "\u0939\u093F\u0928\u094D\u0926\u0940",            // i before a conjunct
        "\u0995\u09CB\u09A5\u09BE\u09AF\u09BC",            // Bengali O around its consonant
        "\u09AC\u09C8\u09B6\u09BE\u0996",                  // Bengali AI before it
        "\u0B95\u0BCA\u0B9F\u0BBF",                          // Tamil O around its consonant
    };
    std::string text;
    for (const std::string& word : words) text += word + "\n";
    const bool withPdfJs = havePdfJs();
    test::TempDir dir;
    const std::string input = dir.write("in.txt", text);
    for (const char* font : {"Times-Roman", "Courier"}) {
        SCOPED_TRACE(font);
        const std::string pdf = dir.path("out.pdf");
        ASSERT_EQ(run(std::string(QUORVEL_CLI) + " -q --font " + font + " -o " + quoted(pdf) + " " + quoted(input)).first, 0);
        std::vector<std::pair<std::string, std::string>> reads = {
            {"pdftotext -raw", run("pdftotext -q -raw " + quoted(pdf) + " -").second},
            {"MuPDF", run("mutool draw -q -N -F txt " + quoted(pdf)).second}};
        if (withPdfJs) {
            const auto [status, read] = readWithPdfJs(dir, pdf);
            ASSERT_EQ(status, 0);
            reads.emplace_back("pdf.js", read);
        }
        for (const auto& [reader, read] : reads)
            EXPECT_EQ(composed(normalized(read, false)), composed(text)) << reader;
    }
}

TEST(Clusters, DecomposedAccentsInCourierLookComposedAndReadWhole) {
    // Each word decomposed, and in its composed form: the marks go over or
    // under their base as in the composed letter, not beside it or over the next one.
    struct Case {
        const char *decomposed, *composed;
    };
    const Case cases[] = {
        {"ve\u0301\u0323rite\u0301", "v\u1EB9\u0301rit\u00E9"},
        {"na\u0308ive", "n\u00E4ive"},
        {"A\u030Angstro\u0308m", "\u00C5ngstr\u00F6m"},
        {"Tie\u0302\u0301ng Vie\u0323\u0302t", "Ti\u1EBFng Vi\u1EC7t"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decomposed);
        const std::string nfd = convertWith(dir, "nfd", std::string(c.decomposed) + "\n");
        const std::string nfc = convertWith(dir, "nfc", std::string(c.composed) + "\n");
        EXPECT_LE(differingPixels(picture(dir, nfd, 150), picture(dir, nfc, 150)), 4u);
        // Read back as one word, its text the same but for composition.
        const std::string read = run("pdftotext -q -raw " + quoted(nfd) + " -").second;
        EXPECT_EQ(composed(normalized(read, false)), composed(std::string(c.decomposed) + "\n")) << read;
    }
}

TEST(Clusters, SelectorsAndEmojiSequencesDrawTheirPartsAndNoQuestionMarks) {
    // Text style and emoji style, an ideographic variation, a ZWJ sequence,
    // a subdivision flag of tags, a flag and a skin tone.
    if (run("fc-list ':charset=1f469 1f4bb 1f3f4 1f1eb'").second.empty())
        GTEST_SKIP() << "no installed face has emoji";
    const std::string line =
        "\u263A\uFE0F \u263A\uFE0E \u8FBB\U000E0100 \U0001F469\u200D\U0001F4BB "
        "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F \U0001F1EB\U0001F1F7 "
        "\U0001F44D\U0001F3FD";
    test::TempDir dir;
    for (const char* font : {"Courier", "Times-Roman"}) {
        SCOPED_TRACE(font);
        const std::string pdf = dir.path(std::string(font) + ".pdf");
        auto [status, said] = run(std::string(QUORVEL_CLI) + " --font " + font + " -o " + quoted(pdf) + " " +
                                  quoted(dir.write("in.txt", line + "\n")));
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(said.find("no glyph"), std::string::npos) << said;
        const std::string read = run("pdftotext -q -raw " + quoted(pdf) + " -").second;
        EXPECT_EQ(read.find('?'), std::string::npos) << read;
        // The parts of each sequence are read back; the selectors and tags, if at all, where they were.
        for (const char* part : {"\u263A", "\u8FBB", "\U0001F469", "\U0001F4BB", "\U0001F3F4", "\U0001F1EB\U0001F1F7", "\U0001F44D"})
            EXPECT_NE(read.find(part), std::string::npos) << part;
    }
    // Where the face has a variant, the selector picks it: Noto CJK draws
    // U+8FBB with U+E0100 otherwise than alone.
    if (run("fc-list 'Noto Sans CJK JP'").second.empty()) return;
    const std::string plain = convertWith(dir, "plain", "\u8FBB\n");
    const std::string variant = convertWith(dir, "variant", "\u8FBB\U000E0100\n");
    EXPECT_NE(picture(dir, plain, 100), picture(dir, variant, 100));
}

// Where pdftotext -bbox finds each word `text`: its left edge, by its top edge.
std::map<std::string, std::vector<std::string>> leftEdges(const std::string& boxes, const std::string& text) {
    std::map<std::string, std::vector<std::string>> edges;
    const std::string tail = ">" + text + "</word>";
    for (std::size_t at = 0; (at = boxes.find(tail, at)) != std::string::npos; at += tail.size()) {
        const std::size_t word = boxes.rfind("<word ", at);
        auto value = [&](const std::string& name) {
            const std::size_t from = boxes.find(name + "=\"", word) + name.size() + 2;
            return boxes.substr(from, boxes.find('"', from) - from);
        };
        edges[value("yMin")].push_back(value("xMin"));
    }
    return edges;
}

TEST(CourierGrid, WideCharactersTakeTwoCellsAndTablesKeepTheirColumns) {
    // Ideographs, kana, Hangul and fullwidth letters two cells each, box
    // drawing, Latin, Cyrillic, Greek and Arabic (its joining forms too) one;
    // spaces about the bars make each one a word.
    const std::string table =
        "\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u252C\u2500\u2500\u2500\u2500\u2510\n"
        "\u2502 \u540D\u524D \u2502 \u5024 \u2502\n"
        "\u2502 name \u2502 v  \u2502\n"
        "\u2502 \u3072\u3089 \u2502 \uFF21 \u2502\n"
        "\u2502 \uD55C\u0416  \u2502 \u00E9\u03B1 \u2502\n"
        "\u2502 x\u0633\u0645\u0643 \u2502 v  \u2502\n"
        "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2518\n";
    test::TempDir dir;
    const std::string pdf = convertWith(dir, "table", table);
    const auto bars = leftEdges(run("pdftotext -q -bbox " + quoted(pdf) + " -").second, "\u2502");
    ASSERT_EQ(bars.size(), 5u);
    for (const auto& [top, row] : bars) {
        SCOPED_TRACE(top);
        EXPECT_EQ(row, bars.begin()->second);
    }

    // On the page: every row's rightmost ink in the same pixel column.
    const std::string pgm = picture(dir, pdf, 100);
    std::istringstream in(pgm);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    const std::size_t start = pgm.size() - static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The right border runs down the whole table: each pixel row that holds
    // ink ends at it (the corners' strokes may end a pixel apart).
    int least = width, most = -1;
    for (int y = 0; y < height / 2; ++y) {
        int right = -1;
        for (int x = 0; x < width; ++x)
            if (static_cast<unsigned char>(pgm[start + static_cast<std::size_t>(y * width + x)]) < 128) right = x;
        if (right < 0) continue;
        least = std::min(least, right);
        most = std::max(most, right);
    }
    ASSERT_GE(most, 0);
    EXPECT_LE(most - least, 1);

    // The widths of the fonts: on the grid with Courier only; the others keep the faces' own.
    for (const char* font : {"Courier", "Times-Roman"}) {
        const std::string written = test::readFile(convertWith(dir, font, table, font));
        std::string widths;
        for (std::size_t at = 0; (at = written.find("/W [\r", at)) != std::string::npos; ++at)
            widths += written.substr(at, written.find("\r]\r", at) - at);
        EXPECT_EQ(widths.find("[1200]") != std::string::npos, std::string(font) == "Courier") << font << widths;
    }
}


// Where MuPDF finds each glyph that Courier draws on page 1: its x, by its
// baseline. The page number stands below the text and is left out.
std::map<std::string, std::vector<double>> courierGlyphs(const std::string& pdf) {
    const std::string xml = run("mutool draw -q -N -F stext -o - " + quoted(pdf)).second;
    std::map<std::string, std::vector<double>> rows;
    bool courier = false;
    for (std::size_t at = 0; (at = xml.find('<', at)) != std::string::npos; ++at) {
        if (xml.compare(at, 11, "<font name=") == 0) courier = xml.compare(at + 12, 7, "Courier") == 0;
        if (!courier || xml.compare(at, 6, "<char ") != 0) continue;
        auto value = [&](const std::string& name) {
            const std::size_t from = xml.find(" " + name + "=\"", at) + name.size() + 3;
            return xml.substr(from, xml.find('"', from) - from);
        };
        if (value("c") != " " && std::stod(value("y")) < 700) rows[value("y")].push_back(std::stod(value("x")));
    }
    return rows;
}

TEST(CourierGrid, CourierTextStaysOnItsColumnsAfterAnyFace) {
    // After text drawn in any face, monospaced or not, shaped or not, each
    // Courier glyph stands at the left margin, 50 points, plus whole cells of
    // 6 points (10-point type): every word of other faces takes whole cells.
    // Hebrew takes Liberation Mono, which has it, before DejaVu Sans.
    const std::string lines[] = {
        "|x|cd|",
        "|x|\U0001F44D\U0001F3FD|",
        "|x|\u05E9\u05DC\u05D5\u05DD|ab",
        "|x|\u0928\u092E\u0938\u094D\u0924\u0947|",
        "|x|\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35|",
        "a (\u0935\u0930\u094D\u0917\u0940\u0915\u0943\u0924) b \u0939\u0942\u0901\u0964 c",
        "\u1019\u1010\u103D\u1031\u1037 | \u1797\u17B6\u179F\u17B6 | \u0F60\u0F56\u0FB2\u0F74\u0F42 |",
        "x \u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064E\u0647\u0650 | y",
        "\u65E5\u672C|\u0416|\u03B1\u0301|\u0915\u094D\u0937|",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    test::TempDir dir;
    const auto rows = courierGlyphs(convertWith(dir, "grid", text));
    ASSERT_EQ(rows.size(), std::size(lines));
    std::size_t glyphs = 0;
    for (const auto& [baseline, xs] : rows)
        for (const double x : xs) {
            ++glyphs;
            const double cells = (x - 50) / 6;
            EXPECT_NEAR(cells, std::round(cells), 0.01) << "at " << x << " on the line at " << baseline;
        }
    EXPECT_GE(glyphs, 35u);
    const std::string fonts = run("pdffonts " + quoted(dir.path("grid.pdf"))).second;
    EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
}

// ---- A glyph that stands for two texts ----

// `text` in the standard font's Windows-1252 bytes, as UTF-8.
std::string ansiToUtf8(const std::string& text) {
    std::string out;
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        appendUtf8(out, b < 0x80 ? char32_t{b} : unicodeFromAnsi(b));
    }
    return out;
}

int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The bytes of a hexadecimal string's digits.
std::string fromHex(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<char>(hexValue(digits[i]) << 4 | hexValue(digits[i + 1])));
    return out;
}

// UTF-16BE bytes as UTF-8.
std::string utf16ToUtf8(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit = char32_t{static_cast<unsigned char>(bytes[i])} << 8 | char32_t{static_cast<unsigned char>(bytes[i + 1])};
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low =
                char32_t{static_cast<unsigned char>(bytes[i + 2])} << 8 | char32_t{static_cast<unsigned char>(bytes[i + 3])};
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(out, unit);
    }
    return out;
}

// The bytes of the literal string that opens at `at` in `line`; `at` is left at its end.
std::string literalString(const std::string& line, std::size_t& at) {
    std::string out;
    int depth = 0;
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == ')' && depth == 0) break;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == '\\') {
            c = line[++at];
            if (c >= '0' && c <= '7') {
                int value = 0;
                for (int k = 0; k < 3 && line[at] >= '0' && line[at] <= '7'; ++k, ++at) value = value * 8 + line[at] - '0';
                --at;
                c = static_cast<char>(value);
            } else if (c == 'n') {
                c = '\n';
            } else if (c == 'r') {
                c = '\r';
            } else if (c == 't') {
                c = '\t';
            } else if (c == 'b') {
                c = '\b';
            } else if (c == 'f') {
                c = '\f';
            }
        }
        out.push_back(c);
    }
    return out;
}

// What a reader that takes each code's text from ToUnicode makes of a
// document, read from qpdf's QDF form of it (streams uncompressed, strings in
// hexadecimal): the text of each line, in the order drawn. Each code of a
// fallback face must have a ToUnicode entry and, where the font sends CIDs to
// glyphs through a map, a glyph there; `problems` tells those that do not.
std::vector<std::string> linesByToUnicode(const std::string& qdf, std::string& problems) {
    std::map<int, std::string> objects;  // number: dictionary and stream data
    for (std::size_t at = qdf.find("\n1 0 obj\n"); at != std::string::npos;) {
        const std::size_t start = at + 1;
        const int number = std::stoi(qdf.substr(start));
        const std::size_t end = qdf.find("\nendobj\n", start);
        objects[number] = qdf.substr(start, end - start);
        at = qdf.find(" 0 obj\n", end);
        if (at != std::string::npos) at = qdf.rfind('\n', at);
    }
    auto referenced = [&objects](const std::string& body, const std::string& key) -> const std::string* {
        const std::size_t at = body.find(key + " ");
        if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(body[at + key.size() + 1]))) return nullptr;
        const auto found = objects.find(std::stoi(body.substr(at + key.size() + 1)));
        return found == objects.end() ? nullptr : &found->second;
    };
    auto streamData = [](const std::string& body) {
        const std::size_t at = body.find("\nstream\n");
        return at == std::string::npos ? std::string() : body.substr(at + 8, body.rfind("endstream") - at - 8);
    };
    struct Font {
        std::map<std::string, std::string> toUnicode;  // code bytes: text as UTF-8
        std::string cidToGid;                          // empty: /Identity
    };
    std::map<std::string, Font> fonts;  // by resource name
    std::istringstream names(qdf);
    for (std::string line; std::getline(names, line);) {
        // The font resources: "/F2 9 0 R" lines.
        const std::size_t slash = line.find_first_not_of(' ');
        if (slash == std::string::npos || line.compare(slash, 2, "/F") != 0 || !line.ends_with(" 0 R")) continue;
        const std::string name = line.substr(slash + 1, line.find(' ', slash) - slash - 1);
        const auto found = objects.find(std::stoi(line.substr(slash + 1 + name.size() + 1)));
        if (found == objects.end() || found->second.find("/Subtype /Type0") == std::string::npos) continue;
        Font& font = fonts[name];
        if (const std::string* cmap = referenced(found->second, "/ToUnicode")) {
            std::istringstream entries(streamData(*cmap));
            for (std::string entry; std::getline(entries, entry);) {
                if (entry.size() < 10 || entry[0] != '<' || entry.find("> <") != 5) continue;
                const std::string code = fromHex(entry.substr(1, 4));
                const std::string text = utf16ToUtf8(fromHex(entry.substr(8, entry.size() - 9)));
                if (!font.toUnicode.emplace(code, text).second) problems += name + ": a code with two entries\n";
            }
        }
        const std::size_t descendant = found->second.find("/DescendantFonts [ ");
        if (descendant != std::string::npos)
            if (const auto cid = objects.find(std::stoi(found->second.substr(descendant + 19))); cid != objects.end())
                if (const std::string* map = referenced(cid->second, "/CIDToGIDMap")) font.cidToGid = streamData(*map);
    }
    std::vector<std::string> lines;
    for (const auto& [number, body] : objects) {
        const std::string content = streamData(body);
        if (content.find("BT") == std::string::npos || content.find(" Tf") == std::string::npos) continue;
        std::istringstream in(content);
        std::string font = "F1";
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("T*", 0) != 0) continue;
            std::string text;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '/' && line.compare(i, 2, "/F") == 0) {
                    font = line.substr(i + 1, line.find(' ', i) - i - 1);
                } else if (line.compare(i, 9, "/Span <</") == 0) {
                    i = line.find(">>", i);  // the ActualText is not what the codes say
                } else if (line[i] == '<' || line[i] == '(') {
                    std::string bytes;
                    if (line[i] == '<') {
                        const std::size_t end = line.find('>', i);
                        bytes = fromHex(line.substr(i + 1, end - i - 1));
                        i = end;
                    } else {
                        bytes = literalString(line, i);
                    }
                    if (font == "F1") {
                        text += ansiToUtf8(bytes);
                        continue;
                    }
                    const Font& f = fonts[font];
                    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
                        const std::string code = bytes.substr(k, 2);
                        const auto entry = f.toUnicode.find(code);
                        if (entry == f.toUnicode.end()) problems += font + ": a code without ToUnicode\n";
                        else text += entry->second;
                        const std::size_t cid = std::size_t{static_cast<unsigned char>(code[0])} << 8 |
                                                std::size_t{static_cast<unsigned char>(code[1])};
                        if (!f.cidToGid.empty() && (2 * cid + 1 >= f.cidToGid.size() ||
                                                    (f.cidToGid[2 * cid] == 0 && f.cidToGid[2 * cid + 1] == 0)))
                            problems += font + ": a code that draws no glyph\n";
                    }
                }
            }
            lines.push_back(text);
        }
    }
    return lines;
}

TEST(GlyphTexts, EachCodeReadsAsTheTextItStandsForHere) {
    // Each glyph's codes read as the letters of the line they are drawn in,
    // whatever the glyph stood for before. Shaped lines read in the order
    // drawn, so the letters are compared.
    struct Case {
        const char *name, *text;
    };
    const Case cases[] = {
        // \u0631 first under shadda and fatha, then plain.
        {"Arabic", "\u0627\u0644\u0631\u064E\u0651\u062D\u0652\u0645\u064E\u0670\u0646\u0650\n\u0641\u0647\u0631\u0633\n"
                   "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\n"},
        // A reph over a conjunct, then the conjunct's parts in other words.
        {"Devanagari", "\u0938\u093E\u092E\u0930\u094D\u0925\u094D\u092F \u0935\u0930\u094D\u0917\u094D\u092F\n"
                       "\u0924\u0925\u094D\u092F \u092F\u094B\u0917\u094D\u092F \u0915\u094D\u0937 \u0915\u094D\n"
                       "\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0915 \u0937 \u0924\u094D \u0930\n"},
        {"Persian", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645\n\u062E\u0648\u0628 \u0645\u0646 \u0648 \u062A\u0648\n"},
        {"Mixed", "Price \u20AC 5 \u2014 \u0426\u0435\u043D\u0430 \u03A4\u03B9\u03BC\u03AE \u4E2D\u6587\n"
                  "Cafe\u0301 \u03AC\u0301 \u03B1\n"},
    };
    test::TempDir dir;
    for (const Case& c : cases)
        for (const char* font : {"Times-Roman", "Courier"}) {
            SCOPED_TRACE(std::string(c.name) + " " + font);
            const std::string input = dir.write("in.txt", c.text);
            const std::string pdf = dir.path("out.pdf"), qdf = dir.path("out.qdf");
            ASSERT_EQ(run(std::string(QUORVEL_CLI) + " -q --font " + font + " -o " + quoted(pdf) + " " + quoted(input)).first, 0);
            ASSERT_EQ(run("qpdf --qdf --object-streams=disable " + quoted(pdf) + " " + quoted(qdf)).first, 0);
            std::string problems;
            const std::vector<std::string> lines = linesByToUnicode(test::readFile(qdf), problems);
            EXPECT_EQ(problems, "");
            std::istringstream expected(c.text);
            std::size_t n = 0;
            for (std::string line; std::getline(expected, line); ++n) {
                ASSERT_LT(n, lines.size());
                std::u32string read = letters(lines[n]);
                // A glyph that stands for no character reads as WORD JOINER; ZWNJ is part of the text shaped.
                std::erase(read, U'\u200C');
                std::u32string meant = letters(line);
                std::erase(meant, U'\u200C');
                EXPECT_EQ(utf8Of(read), utf8Of(meant)) << lines[n];
            }
            EXPECT_EQ(n, lines.size());
        }
}

// What each reader returns for a line drawn after an earlier one whose
// glyphs may have stood for other texts; "kLine" where it is the line itself.
TEST(GlyphTexts, EachReaderReturnsALineAsTheTableSays) {
    struct Case {
        const char *what, *earlier, *line, *font, *raw, *poppler, *mupdf, *pdfJs;
    };
    static constexpr const char* kLine = nullptr;
    const Case cases[] = {
        // MuPDF and pdftotext -raw give right-to-left text in the order written,
        // which is display order (see the README); pdftotext lays a page out
        // right to left when most of its letters are.
        {"lam-alef", "", "\u0634\u0643\u0631\u0627 \u062C\u0632\u064A\u0644\u0627", "Times-Roman", "\u062C\u0632\u064A\u0644\u0627 \u0634\u0643\u0631\u0627", kLine, "\u0627\u0644\u064A\u0632\u062C \u0627\u0631\u0643\u0634", kLine},
        {"a Hebrew sentence ending with a full stop", "", "\u05D0\u05E0\u05D9 \u05D2\u05E8 \u05D1\u05E2\u05D9\u05E8 \u05D2\u05D3\u05D5\u05DC\u05D4.", "Times-Roman", ".\u05D2\u05D3\u05D5\u05DC\u05D4 \u05D1\u05E2\u05D9\u05E8 \u05D2\u05E8 \u05D0\u05E0\u05D9", kLine, ".\u05D4\u05DC\u05D5\u05D3\u05D2 \u05E8\u05D9\u05E2\u05D1 \u05E8\u05D2 \u05D9\u05E0\u05D0", kLine},
        {"Arabic with Latin and digits", "", "Order 2451: \u062A\u0645 \u0627\u0644\u0634\u062D\u0646 \u064A\u0648\u0645 12 \u0645\u0627\u0631\u0633.", "Times-Roman", "Order 2451: \u0645\u0627\u0631\u0633 12 \u064A\u0648\u0645 \u0627\u0644\u0634\u062D\u0646 \u062A\u0645.", ".\u062A\u0645 \u0627\u0644\u0634\u062D\u0646 \u064A\u0648\u0645 12\u0645\u0627\u0631\u0633 Order 2451:", "Order 2451: \u0633\u0631\u0627\u0645 12 \u0645\u0648\u064A \u0646\u062D\u0634\u0644\u0627 \u0645\u062A.", kLine},
        {"pointed Hebrew", "", "\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u05E2\u05B2\u05DC\u05B5\u05D9\u05DB\u05B6\u05DD", "Times-Roman", "\u05B6\u05DD\u05DB\u05B5\u05D9\u05DC\u05B2\u05E2 \u05B9\u05DD\u05D5\u05B8\u05DC\u05C1\u05E9", "\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u05E2\u05B2\u05DC \u05B5\u05D9\u05DB \u05B6\u05DD", "\u05DD\u05B6\u05DB\u05D9\u05B5\u05DC\u05B2\u05E2 \u05DD\u05B9\u05D5\u05DC\u05B8\u05C1\u05E9", kLine},
        // Vowel marks: Poppler combines a mark with its letter only when the
        // mark comes after it, and display order draws it before; pdf.js counts
        // a mark as taking no room, so one that ends a word after a space
        // reads apart (the README tells more).
        {"vowel marks", "", "\u0643\u064E\u062A\u064E\u0628\u064E \u0627\u0644\u0648\u064E\u0644\u064E\u062F\u064F", "Times-Roman", "\u064F\u062F\u064E\u0644\u064E\u0648\u0627\u0644 \u064E\u064E\u0628\u064E\u062A\u0643", "\u0643 \u064E\u062A \u064E\u0628\u064E \u0627\u0644\u0648\u064E\u0644\u064E\u062F \u064F", "\u064F\u062F\u064E\u0644\u064E\u0648\u0644\u0627 \u064E\u0628\u064E\u062A\u064E\u0643", "\u0643\u064E\u062A\u064E\u0628 \u064E \u0627\u0644\u0648\u064E\u0644\u064E\u062F\u064F"},
        {"Arabic in Courier", "", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", "Courier", "\u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0645\u0631\u062D\u0628\u0627", kLine, "\u0645\u0644\u0627\u0639\u0644\u0627\u0628 \u0627\u0628\u062D\u0631\u0645", kLine},
        {"word spaces after a ZWNJ", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", "\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440, \u0393\u03B5\u03B9\u03AC \u03C3\u03BF\u03C5", "Times-Roman", kLine, kLine, kLine, kLine},
        {"fihris after rahman", "\u0627\u0644\u0631\u064E\u0651\u062D\u0652\u0645\u064E\u0670\u0646\u0650", "\u0641\u0647\u0631\u0633", "Times-Roman", kLine, kLine, "\u0633\u0631\u0647\u0641", kLine},
        {"fihris after rahman in Courier", "\u0627\u0644\u0631\u064E\u0651\u062D\u0652\u0645\u064E\u0670\u0646\u0650", "\u0641\u0647\u0631\u0633", "Courier", kLine, kLine, "\u0633\u0631\u0647\u0641", kLine},
        // AM is drawn as the face's own glyph for it, after the tone mark, not as NIKHAHIT and AA.
        {"Thai SARA AM", "", "\u0E19\u0E49\u0E33 \u0E17\u0E33\u0E07\u0E32\u0E19", "Times-Roman", kLine, kLine, kLine, kLine},
        {"Thai SARA AM in Courier", "", "\u0E19\u0E49\u0E33 \u0E17\u0E33\u0E07\u0E32\u0E19", "Courier", kLine, kLine, kLine, kLine},
        // A reph that the face joins to the vowel sign after its consonant (\u0930\u094D\u0917\u0940:
        // the consonant's glyph, then one for the sign and the reph).
        {"a reph joined to a vowel sign", "", "\u092B\u093C\u0949\u0930\u094D\u092E\u0947\u091F \u092A\u0930\u093F\u0935\u0930\u094D\u0924\u093F\u0924 \u0935\u0930\u094D\u0917\u0940\u092F", "Times-Roman", kLine, kLine, kLine, kLine},
        {"a reph joined to a vowel sign in Courier", "", "\u092B\u093C\u0949\u0930\u094D\u092E\u0947\u091F \u092A\u0930\u093F\u0935\u0930\u094D\u0924\u093F\u0924 \u0935\u0930\u094D\u0917\u0940\u092F", "Courier", kLine, kLine, kLine, kLine},
        // Myanmar E drawn before its consonant, the medial WA and the dot below as one glyph.
        {"Myanmar E with a medial and the dot below", "", "\u1019\u1010\u103D\u1031\u1037 \u1019\u103C\u1014\u103A\u1019\u102C", "Times-Roman", kLine, kLine, kLine, kLine},
        // Khmer OO drawn around its consonant, a subscript after it.
        {"Khmer OO around its consonant", "", "\u1796\u17C4\u179B \u179F\u17D2\u179A\u17B8", "Courier", kLine, kLine, kLine, kLine},
        {"a Devanagari conjunct and an i-matra", "", "\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940", "Times-Roman", kLine, kLine, kLine, kLine},
        // pdf.js would take दु and क्ष for marks of no width and find a space inside the word.
        {"a sign below a letter after a space", "", "\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E", "Times-Roman", kLine, kLine, kLine, kLine},
        {"a conjunct after a space", "", "\u0939\u093F \u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F", "Times-Roman", kLine, kLine, kLine, kLine},
        {"a conjunct's parts after it", "\u0938\u093E\u092E\u0930\u094D\u0925\u094D\u092F", "\u0924\u0925\u094D\u092F", "Courier", kLine, kLine, kLine, kLine},
        {"a conjunct's parts alone after it", "\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F", "\u0915\u094D \u0937 \u0924\u094D\u0930", "Times-Roman", kLine, kLine, kLine, kLine},
        {"Tamil and Bengali split vowels", "", "\u0B95\u0BCA\u0B9F\u0BBF \u0995\u09CB\u09A5\u09BE\u09AF\u09BC", "Times-Roman", kLine, kLine, kLine, kLine},
    };
    const bool withPdfJs = havePdfJs();
    test::TempDir dir;
    // A reader's last line, without direction marks and page numbers, composed.
    auto last = [](const std::string& read) {
        std::istringstream in(normalized(read, true));
        std::string line;
        for (std::string next; std::getline(in, next);) line = next;
        return composed(line);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.font);
        const std::string earlier = *c.earlier ? std::string(c.earlier) + "\n" : "";
        const std::string input = dir.write("in.txt", earlier + c.line + "\n");
        const std::string pdf = dir.path("out.pdf");
        ASSERT_EQ(run(std::string(QUORVEL_CLI) + " -q --font " + c.font + " -o " + quoted(pdf) + " " + quoted(input)).first, 0);
        auto expect = [&c](const char* wanted) { return composed(wanted == kLine ? c.line : wanted); };
        EXPECT_EQ(last(run("pdftotext -q -raw " + quoted(pdf) + " -").second), expect(c.raw)) << "pdftotext -raw";
        EXPECT_EQ(last(run("pdftotext -q " + quoted(pdf) + " -").second), expect(c.poppler)) << "pdftotext";
        const std::string mupdf = run("mutool draw -q -N -F txt " + quoted(pdf)).second;
        EXPECT_EQ(last(mupdf), expect(c.mupdf)) << "MuPDF";
        // No reader finds a format character that the text does not hold.
        EXPECT_EQ(mupdf.find("\u2060"), std::string::npos) << "MuPDF";
        if (withPdfJs) {
            const auto [status, read] = readWithPdfJs(dir, pdf);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(last(read), expect(c.pdfJs)) << "pdf.js";
        }
        auto [checkStatus, check] = run("qpdf --check " + quoted(pdf));
        EXPECT_EQ(checkStatus, 0) << check;
        auto [gsStatus, gs] = run("gs -q -dSAFER -sDEVICE=pgmraw -r72 -o /dev/null " + quoted(pdf));
        EXPECT_EQ(gsStatus, 0);
        EXPECT_EQ(gs, "");
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// pdf.js takes each stretch of one font as a piece of text and puts the
// pieces left to right, and both it and Poppler turn a right-to-left piece
// from display order into reading order character by character: a sentence
// keeps its punctuation in its own face, and a glyph that stands for several
// letters (lam-alef) gives them in display order.
TEST(RightToLeft, SentencesComeBackInReadingOrderFromPdfJsAndPoppler) {
    if (!havePdfJs()) GTEST_SKIP() << "pdf.js is not installed here (scripts/setup.sh installs it)";
    struct Case {
        const char* what;
        std::string line, pdfJs, poppler;  // "" where that reader is not asked
        std::string popplerInCourier = "";  // where it differs
    };
    const std::string arabic = "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645, \u0643\u064A\u0641 \u0627\u0644\u062D\u0627\u0644.";
    const std::string persian = "\u0645\u0646 \u0645\u06CC\u0631\u0648\u0645, \u062A\u0648 \u0628\u0645\u0627\u0646.";
    const std::string hebrewQuestion = "\u05DB\u05DE\u05D4 \u05E2\u05D5\u05DC\u05D4 \u05D4\u05DB\u05E8\u05D8\u05D9\u05E1?";
    const std::string hebrewComma = "\u05EA\u05D5\u05D3\u05D4 \u05E8\u05D1\u05D4, \u05D0\u05E0\u05D9 \u05D1\u05E1\u05D3\u05E8.";
    const std::string lamAlef = "\u0634\u0643\u0631\u0627 \u062C\u0632\u064A\u0644\u0627";
    const std::string nonJoiner = "\u0645\u06CC\u200C\u06A9\u0646\u0645", joined = "\u0645\u06CC\u06A9\u0646\u0645";
    const std::string numbers = "Order 2451: \u062A\u0645 \u0627\u0644\u0634\u062D\u0646 \u064A\u0648\u0645 12 \u0645\u0627\u0631\u0633.";
    const std::string latinInHebrew = "\u05D0\u05E0\u05D9 \u05D0\u05D5\u05D4\u05D1 \u05D0\u05EA Linux \u05DE\u05D0\u05D5\u05D3.";
    const std::string latinInArabic = "\u0642\u0631\u0623\u062A \u0643\u062A\u0627\u0628 Python 3.12 \u0627\u0644\u062C\u062F\u064A\u062F.";
    // Poppler puts the punctuation before a space after it, as drawn: not asked where a comma is.
    const Case cases[] = {
        {"Arabic with a comma and a full stop", arabic, arabic, ""},
        {"Persian with a comma and a full stop", persian, persian, ""},
        {"Hebrew ending with a question mark", hebrewQuestion, hebrewQuestion, hebrewQuestion},
        {"Hebrew with a comma and a full stop", hebrewComma, hebrewComma, ""},
        {"lam-alef", lamAlef, lamAlef, lamAlef},
        // pdf.js drops a format character's glyph; Poppler reads the non-joiner
        // where the face has a glyph for it (DejaVu Sans Mono has none).
        {"a non-joiner inside a word", nonJoiner, joined, nonJoiner, joined},
        {"a number inside Arabic in a Latin line", numbers, numbers, ""},
        {"a Latin word inside Hebrew", latinInHebrew, latinInHebrew, ""},
        {"a Latin word inside Arabic", latinInArabic, latinInArabic, ""},
    };
    for (const char* font : {"Times-Roman", "Courier"}) {
        test::TempDir dir;
        std::string text;
        for (const Case& c : cases) text += c.line + "\n";
        const std::string input = dir.write("in.txt", text);
        const std::string pdf = dir.path("out.pdf");
        ASSERT_EQ(run(std::string(QUORVEL_CLI) + " -q --font " + font + " -o " + quoted(pdf) + " " + quoted(input)).first, 0);
        const auto [status, readByPdfJs] = readWithPdfJs(dir, pdf);
        ASSERT_EQ(status, 0);
        const std::string readByPoppler = normalized(run("pdftotext -q " + quoted(pdf) + " -").second, true);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in " + font);
            if (!c.pdfJs.empty()) {
                EXPECT_NE(readByPdfJs.find(c.pdfJs + "\n"), std::string::npos) << readByPdfJs;
            }
            const std::string& poppler = std::string(font) == "Courier" && !c.popplerInCourier.empty() ? c.popplerInCourier : c.poppler;
            if (!poppler.empty()) {
                EXPECT_NE(readByPoppler.find(poppler + "\n"), std::string::npos) << readByPoppler;
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
