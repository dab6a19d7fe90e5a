// Embedded fonts written from descriptions made by hand: what each kind of
// face gets (TrueType or CFF, with extra codes or none), the tables readers
// take its text and glyphs from, and a document that qpdf finds sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/fallback_embedding.h"
#include "pdf/font_objects.h"
#include "pdf/page.h"
#include "pdf/pdf_string.h"
#include "support.h"
#include "text/page_metrics.h"

namespace quorvel {
namespace {

using test::quoted;
using test::run;

// Glyphs 3, 4 and 9 of a face of 20, glyph 9 standing for no text; with
// extra codes, glyphs 4 and 3 again for other texts as codes 20 and 21.
FontProgram handMadeFont(const std::string& resource, bool cff, bool extraCodes) {
    // The metrics set here come back in the font descriptor, the widths in /W and the texts in
    // /ToUnicode. The tests below compare each of them with the written objects.
    FontProgram font;
    font.resource = resource;
    // The resource name is part of the base name, so the first test can find /BaseFont
    // /ABCDEF+TestF2 and the like in each Type 0 font.
    font.baseName = "ABCDEF+Test" + resource;
    font.cff = cff;
    font.boundingBox = {-10, -250, 1100, 950};
    font.ascent = 880;
    font.descent = -220;
    font.capHeight = 710;
    // The first test decodes the font file stream through qpdf and expects exactly this text back.
    // That works whether the stream is /FontFile2 or /FontFile3.
    font.program = deflateFontData("a font program", false);
    // Twenty glyphs give CIDs 0 to 19, which the Encoding CMap covers as the single range <0000>
    // <0013>. With codes 20 and 21 added, the CIDToGIDMap spans CIDs 0 to 21, which at two bytes
    // each is 44 bytes.
    font.glyphCount = 20;
    // Glyphs 3 and 4 are adjacent, so /W groups them as 3 [500 600]. Glyph 9 stands apart as 9
    // [0].
    font.widths = {{3, 500}, {4, 600}, {9, 0}};
    // Glyph 9's empty text is still written to /ToUnicode, as <2060>, as the first test expects.
    font.texts = {{3, U"a"}, {4, U"b"}, {9, U""}};
    if (extraCodes) {
        // Each extra code is a glyph and its width, numbered on from glyphCount. Here code 20
        // shows glyph 4 and code 21 shows glyph 3, which is why F2's /W gains 20 [600 500].
        font.extraCodes = {{4, 600}, {3, 500}};
        // This text lies beyond the Basic Multilingual Plane, so /ToUnicode writes it as the
        // surrogate pair <D83DDE00>.
        font.texts.push_back({20, U"\U0001F600"});
        // One code can stand for two characters; this entry is written as <00660069>.
        font.texts.push_back({21, U"fi"});
    }
    return font;
}

// A document of one empty page and `fonts`, as the conversion orders it.
struct Document {
    // These are the bytes as read back after commit, so the object searches see the same file that
    // qpdf checks.
    std::string pdf;
    std::string path;
    std::int64_t resources = 0;  // the object that names the fonts
    std::vector<std::pair<std::size_t, bool>> compressed;  // each stream's size and whether hardest
};

// The calls follow a conversion's order: prologue, then the page sequence opened, closed and
// finished, then writeFontObjects, then the epilogue.
Document writeDocument(test::Harness& h, const std::vector<FontProgram>& fonts) {
    Document document;
    document.path = h.dir.path("fonts.pdf");
    auto output = h.files.createOutput(document.path);
    PdfWriter writer(*output, document.path);
    const PageLayout layout = pageLayout("Courier", 12, 0, 8.5f, 11.0f);
    const DocumentObjects objects = writePrologue(writer, layout, {}, h.clock.time);
    document.resources = objects.resources;
    PageSequence pages(writer, layout, objects);
    pages.open();
    pages.close();
    pages.finish();
    // Each call of the compressor records the size of its input and the level asked for. The first
    // test reads this log to see that only the 44-byte map stream asked for the hardest level.
    const StreamCompressor recording = [&document](std::string_view data, bool hardest) {
        document.compressed.emplace_back(data.size(), hardest);
        return deflateFontData(data, hardest);
    };
    writeFontObjects(writer, objects, fonts, recording);
    writeEpilogue(writer, layout, objects, pages);
    // The file is read back only after the output is committed.
    output->commit();
    document.pdf = test::readFile(document.path);
    return document;
}

// The text of object `number` as last written, between "n 0 obj" and "endobj".
std::string objectText(const std::string& pdf, std::int64_t number) {
    // Objects are framed by carriage returns in these documents. The leading \r keeps "3 0 obj"
    // from matching inside "13 0 obj".
    const std::string opening = "\r" + std::to_string(number) + " 0 obj\r";
    const std::size_t at = pdf.rfind(opening);
    // An absent object gives empty text, and the callers' find checks then fail, printing that
    // text.
    if (at == std::string::npos) return {};
    const std::size_t from = at + opening.size();
    // The text ends at the first endobj after the opening, which is the object's own.
    return pdf.substr(from, pdf.find("endobj\r", from) - from);
}

// The object that `key` names in `text` ("/FontDescriptor 9 0 R"); 0 for none.
std::int64_t referenceAfter(const std::string& text, const std::string& key) {
    // The key is searched with a trailing space. A name in place of a reference (next character
    // '/') gives 0, which separates /Encoding /Identity-H from /Encoding 12 0 R.
    const std::size_t at = text.find(key + " ");
    if (at == std::string::npos || text[at + key.size() + 1] == '/') return 0;
    // stoll reads the leading object number and stops at the " 0 R" that follows it.
    return std::stoll(text.substr(at + key.size() + 1));
}

// qpdf writes the object's stream with its filters undone. A nonzero status fails the test, but
// its output is still returned so the comparisons show it.
std::string decodedStream(const Document& document, std::int64_t number) {
    auto [status, data] =
        run("qpdf " + quoted(document.path) + " --show-object=" + std::to_string(number) + " --filtered-stream-data");
    EXPECT_EQ(status, 0) << data;
    return data;
}

struct Case {
    const char* resource;
    bool cff;
    bool extraCodes;
    const char* widths;       // the /W lines
    const char* encoding;     // the Type 0 font's /Encoding: a name or "ref"
    const char* gidMap;       // the CID font's /CIDToGIDMap: a name, "ref", or "" for none
};

// With extra codes, a TrueType face widens /W to CIDs 20 and 21 and maps them to glyphs through a
// CIDToGIDMap stream. A CFF face keeps its /W and gets an Encoding CMap stream that sends codes 20
// and 21 to CIDs 4 and 3. Without extra codes, TrueType names /Identity and CFF writes no map.
const Case kCases[] = {
    {"F2", false, true, "/W [\r3 [500 600]\r9 [0]\r20 [600 500]\r]", "/Identity-H", "ref"},
    {"F3", true, true, "/W [\r3 [500 600]\r9 [0]\r]", "ref", ""},
    {"F4", false, false, "/W [\r3 [500 600]\r9 [0]\r]", "/Identity-H", "/Identity"},
    {"F5", true, false, "/W [\r3 [500 600]\r9 [0]\r]", "/Identity-H", ""},
};

TEST(FontObjects, EachKindOfFaceGetsItsObjectsInASoundDocument) {
    // Every later check runs qpdf, so without it the test stops here instead of failing check
    // after check.
    ASSERT_EQ(run("qpdf --version").first, 0) << "qpdf is missing: run scripts/setup.sh";
    test::Harness h;
    std::vector<FontProgram> fonts;
    // All four faces go into one document, so a single qpdf check covers every kind together.
    for (const Case& c : kCases) fonts.push_back(handMadeFont(c.resource, c.cff, c.extraCodes));
    const Document document = writeDocument(h, fonts);

    EXPECT_EQ(test::structureProblem(document.pdf), "");
    auto [status, check] = run("qpdf --check " + quoted(document.path));
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    EXPECT_TRUE(document.pdf.starts_with("%PDF-1.3\r")) << "CFF fonts need PDF 1.3";

    const std::string resources = objectText(document.pdf, document.resources);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.resource);
        // Each Type 0 font is found through its entry in the resources object, for example "/F2 7
        // 0 R".
        const std::int64_t type0 = referenceAfter(resources, std::string("/") + c.resource);
        ASSERT_NE(type0, 0) << resources;
        const std::string font = objectText(document.pdf, type0);
        EXPECT_NE(font.find("/Subtype /Type0\r/BaseFont /ABCDEF+Test" + std::string(c.resource) + "\r"),
                  std::string::npos) << font;
        // This gives 0 when /Encoding names a CMap; only F3 refers to a stream here.
        const std::int64_t encoding = referenceAfter(font, "/Encoding");
        if (std::string(c.encoding) == "ref") EXPECT_NE(encoding, 0) << font;
        else EXPECT_NE(font.find(std::string("/Encoding ") + c.encoding + "\r"), std::string::npos) << font;

        // Searching for "/DescendantFonts [" makes the number read the first element of the array.
        const std::int64_t descendant = referenceAfter(font, "/DescendantFonts [");
        const std::string cidFont = objectText(document.pdf, descendant);
        // CFF faces give CIDFontType0 descendants and TrueType faces give CIDFontType2.
        EXPECT_NE(cidFont.find(c.cff ? "/Subtype /CIDFontType0\r" : "/Subtype /CIDFontType2\r"), std::string::npos);
        EXPECT_NE(cidFont.find(std::string(c.widths) + "\r"), std::string::npos) << cidFont;
        const std::int64_t gidMap = referenceAfter(cidFont, "/CIDToGIDMap");
        // An empty gidMap means the key must be absent altogether, as it is for both CFF faces.
        if (std::string(c.gidMap).empty()) EXPECT_EQ(cidFont.find("/CIDToGIDMap"), std::string::npos) << cidFont;
        else if (std::string(c.gidMap) == "ref") EXPECT_NE(gidMap, 0) << cidFont;
        else EXPECT_NE(cidFont.find(std::string("/CIDToGIDMap ") + c.gidMap + "\r"), std::string::npos) << cidFont;

        const std::string descriptor = objectText(document.pdf, referenceAfter(cidFont, "/FontDescriptor"));
        EXPECT_NE(descriptor.find("/FontBBox [ -10 -250 1100 950 ]\r/ItalicAngle 0\r/Ascent 880\r/Descent -220\r"
                                  "/CapHeight 710\r"),
                  std::string::npos) << descriptor;
        // The program is under /FontFile3 for CFF and /FontFile2 for TrueType.
        const std::int64_t program = referenceAfter(descriptor, c.cff ? "/FontFile3" : "/FontFile2");
        EXPECT_EQ(decodedStream(document, program), "a font program");

        // Each code reads as its text; one with none as WORD JOINER.
        const std::string toUnicode = decodedStream(document, referenceAfter(font, "/ToUnicode"));
        // Codes are written as four hex digits, so 20 and 21 become <0014> and <0015>. The count
        // before beginbfchar is the number of entries: 5 with extra codes, 3 without.
        const std::string entries = c.extraCodes ? "5 beginbfchar\n<0003> <0061>\n<0004> <0062>\n<0009> <2060>\n"
                                                   "<0014> <D83DDE00>\n<0015> <00660069>\nendbfchar\n"
                                                 : "3 beginbfchar\n<0003> <0061>\n<0004> <0062>\n<0009> <2060>\n"
                                                   "endbfchar\n";
        EXPECT_NE(toUnicode.find(entries), std::string::npos) << toUnicode;

        // Only F3 has an encoding stream, which is why the CMap name below is fixed to F3's base
        // name.
        if (encoding != 0) {
            const std::string cmap = decodedStream(document, encoding);
            EXPECT_NE(cmap.find("/CMapName /Quorvel-ABCDEF+TestF3-H def\n"), std::string::npos) << cmap;
            // One range maps CIDs 0 to 19, that is 0 to glyphCount − 1, onto themselves. Codes 20
            // and 21 then go one by one to CIDs 4 and 3.
            EXPECT_NE(cmap.find("1 begincidrange\n<0000> <0013> 0\nendcidrange\n"
                                "2 begincidchar\n<0014> 4\n<0015> 3\nendcidchar\n"),
                      std::string::npos) << cmap;
        }
        // Only F2, TrueType with extra codes, has a map stream.
        if (gidMap != 0) {
            // Two bytes a CID: the glyphs shown are their own, codes 20 and 21 glyphs 4 and 3, the rest glyph 0.
            std::string expected(44, '\0');
            const std::pair<std::size_t, char> glyphOfCid[] = {{3, 3}, {4, 4}, {9, 9}, {20, 4}, {21, 3}};
            // The entries are big-endian and every glyph here is below 256, so only the low byte
            // at 2·cid+1 is set. For CID 20, byte 41 holds 4.
            for (const auto& [cid, glyph] : glyphOfCid) expected[2 * cid + 1] = glyph;
            EXPECT_EQ(decodedStream(document, gidMap), expected);
        }
    }
    // The CIDToGIDMap, mostly zeros, is compressed hardest; the CMaps by their size.
    std::vector<std::pair<std::size_t, bool>> hardest;
    for (const auto& entry : document.compressed)
        if (entry.second) hardest.push_back(entry);
    // Exactly one stream asked for the hardest level, and it was the 44-byte map; every other
    // stream in this document asked for the other level.
    EXPECT_EQ(hardest, (std::vector<std::pair<std::size_t, bool>>{{44, true}}));
}

TEST(FontObjects, LongTablesComeInSectionsOfAHundred) {
    test::Harness h;
    FontProgram font;
    font.resource = "F2";
    font.baseName = "ABCDEF+Long";
    font.cff = true;
    font.program = deflateFontData("a font program", false);
    // 101 × 256 = 25856 glyphs. Identity ranges of 256 CIDs each then number 101, one more than a
    // section holds.
    font.glyphCount = 101 * 256;  // 101 ranges of Identity below the extra code
    // 150 glyphs with texts plus the extra code's text make 151 bfchar entries, cut into sections
    // of 100 and 51.
    for (std::uint32_t glyph = 1; glyph <= 150; ++glyph) {
        font.widths.push_back({glyph, 500});
        font.texts.push_back({glyph, U"a"});
    }
    // The one extra code gets code glyphCount, 25856 or 0x6500, which shows glyph 1.
    font.extraCodes = {{1, 500}};
    font.texts.push_back({font.glyphCount, U"b"});
    const Document document = writeDocument(h, {font});
    // Only qpdf's status matters here, so its report is discarded.
    EXPECT_EQ(run("qpdf --check " + quoted(document.path) + " > /dev/null").first, 0);

    const std::string type0 = objectText(document.pdf, referenceAfter(objectText(document.pdf, document.resources), "/F2"));
    const std::string toUnicode = decodedStream(document, referenceAfter(type0, "/ToUnicode"));
    EXPECT_NE(toUnicode.find("100 beginbfchar\n<0001> <0061>\n"), std::string::npos);
    // The 100th entry is glyph 0x64, and glyph 0x65 opens the second section of 51.
    EXPECT_NE(toUnicode.find("<0064> <0061>\nendbfchar\n51 beginbfchar\n<0065> <0061>\n"), std::string::npos);
    // hex4 of 25856 is 6500. The extra code's text is the last entry before endcmap.
    EXPECT_NE(toUnicode.find("<" + hex4(font.glyphCount) + "> <0062>\nendbfchar\nendcmap\n"), std::string::npos);

    const std::string cmap = decodedStream(document, referenceAfter(type0, "/Encoding"));
    // Ranges start at 0 and step by 256, each mapped onto its own first CID.
    EXPECT_NE(cmap.find("100 begincidrange\n<0000> <00FF> 0\n"), std::string::npos);
    // The 100th range, <6300> <63FF> 25344, closes the first section. The 101st, from 25600,
    // stands in a section of its own, and the extra code follows as a single cidchar.
    EXPECT_NE(cmap.find("<6300> <63FF> 25344\nendcidrange\n1 begincidrange\n<6400> <64FF> 25600\nendcidrange\n"
                        "1 begincidchar\n<6500> 1\nendcidchar\n"),
              std::string::npos) << cmap.substr(cmap.size() - 300);
}

TEST(FontObjects, NoFontsWriteNothing) {
    test::Harness h;
    const std::string path = h.dir.path("none.pdf");
    auto output = h.files.createOutput(path);
    PdfWriter writer(*output, path);
    const PageLayout layout = pageLayout("Courier", 12, 0, 8.5f, 11.0f);
    const DocumentObjects objects = writePrologue(writer, layout, {}, h.clock.time);
    // The byte position before the call lets the test show that no font objects wrote anything.
    const std::int64_t before = writer.position();
    bool compressed = false;
    // The flag is set by any call, so the check below shows that no stream was even prepared for
    // compression.
    writeFontObjects(writer, objects, {}, [&compressed](std::string_view data, bool) {
        compressed = true;
        return std::string(data);
    });
    EXPECT_EQ(writer.position(), before);
    // The object count stays at the resources object's number, so no object number was taken by
    // writeFontObjects.
    EXPECT_EQ(writer.objectCount(), objects.resources);
    EXPECT_FALSE(compressed);
}

}  // namespace
}  // namespace quorvel
