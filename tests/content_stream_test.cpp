// The content writer's runs: each kind of run spelled exactly, whatever its
// length, with the bytes a literal string must escape at any place in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "pdf/content_stream.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

class StringSink final : public OutputFile {
public:
    void write(std::string_view data) override { text.append(data); }
    void commit() override {}
    std::string text;
};

// Runs written as one line, and what the line reads.
std::string written(std::vector<TextRun> runs) {
    StringSink sink;
    PdfWriter writer(sink, "out.pdf");
    ContentStream content(writer, 10 * kFixedOne);
    content.showRunLine(runs);
    writer.flush();
    return sink.text;
}

// Data with the 16 readable bytes a run's data has after it.
struct Padded {
    explicit Padded(std::string text) : bytes(text + std::string(16, '\0')), size(text.size()) {}
    explicit Padded(std::initializer_list<std::uint16_t> list) : codes(list.size() + 8, 0), size(list.size()) {
        std::copy(list.begin(), list.end(), codes.begin());
    }
    std::string bytes;
    std::vector<std::uint16_t> codes;
    std::size_t size;
};

TEST(ContentStream, RunsAreSpelledWithTheirBytesEscaped) {
    // Long enough to take the blocks of sixteen, with an escape in the
    // first block, in a later one, at the end, and none at all.
    const Padded plain(std::string("plain words of a run that is long"));
    const Padded escapes(std::string("a (b) c\\d and more text (after) the end)"));
    const Padded codes({0x0412, 0x0430, 0x0428, 0x0D29, 0x0A5C, 0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x2829});
    const std::vector<std::int32_t> adjustments{0, -120, 0, 35};
    const Padded glyphs({0x0041, 0x0028, 0x0D0A});
    const Padded plainCodes({0x0412, 0x0430, 0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606, 0x0707});
    const std::u32string text = U"\u0915\u093F\U0001F600";
    const struct {
        const char* name;
        TextRun run;
        std::string expected;
    } cases[] = {
        {"standard", {QUORVEL_RUN_STANDARD, -1, 0, 0, plain.bytes.data(), plain.size, nullptr, 0, nullptr, nullptr, 0, {}},
         "T* (plain words of a run that is long) Tj\r"},
        {"standard with escapes",
         {QUORVEL_RUN_STANDARD, -1, 0, 0, escapes.bytes.data(), escapes.size, nullptr, 0, nullptr, nullptr, 0, {}},
         "T* (a \\(b\\) c\\\\d and more text \\(after\\) the end\\)) Tj\r"},
        // Marked plain by the one who made it: copied without a look.
        {"standard, plain", {QUORVEL_RUN_STANDARD, -1, 0, 1, plain.bytes.data(), plain.size, nullptr, 0, nullptr, nullptr, 0, {}},
         "T* (plain words of a run that is long) Tj\r"},
        {"codes, plain", {QUORVEL_RUN_CODES, 0, 0, 1, nullptr, 0, plainCodes.codes.data(), plainCodes.size, nullptr, nullptr, 0, {}},
         "T* /F2 10 Tf (\x04\x12\x04\x30\x01\x01\x02\x02\x03\x03\x04\x04\x05\x05\x06\x06\x07\x07) Tj /F1 10 Tf\r"s},
        {"codes", {QUORVEL_RUN_CODES, 0, 0, 0, nullptr, 0, codes.codes.data(), codes.size, nullptr, nullptr, 0, {}},
         "T* /F2 10 Tf (\x04\x12\x04\x30\x04\\(\\r\\)\\n\\\\\x01\x01\x02\x02\x03\x03\x04\x04\x05\x05\\(\\)) Tj "
         "/F1 10 Tf\r"s},
        {"glyphs, marked",
         {QUORVEL_RUN_GLYPHS, 1, 1, 0, nullptr, 0, glyphs.codes.data(), glyphs.size, adjustments.data(),
          reinterpret_cast<const std::uint32_t*>(text.data()), text.size(), {}},
         "T* /F3 10 Tf /Span <</ActualText (\xFE\xFF\x09\x15\x09\x3F\xD8\x3D\xDE\x00)>> BDC [(\x00\x41) -120 "
         "(\x00\\(\\r\\n) 35 ] TJ EMC /F1 10 Tf\r"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written({c.run}), c.expected);
    }
    // One switch a change of face, none back and forth within one.
    const TextRun standard{QUORVEL_RUN_STANDARD, -1, 0, 0, plain.bytes.data(), 5, nullptr, 0, nullptr, nullptr, 0, {}};
    const TextRun face{QUORVEL_RUN_CODES, 0, 0, 0, nullptr, 0, codes.codes.data(), 1, nullptr, nullptr, 0, {}};
    EXPECT_EQ(written({standard, face, face, standard}),
              std::string("T* (plain) Tj /F2 10 Tf (\x04\x12) Tj (\x04\x12) Tj /F1 10 Tf (plain) Tj\r"));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A tagged line: its runs in one marked sequence of its paragraph for each
// stretch of one language, a passage in another language a Span of its
// own; the pieces of one line stay one paragraph, the next line begins
// another; the structure names each sequence by its MCID on its page.
TEST(ContentStream, TaggedLinesAreMarkedByParagraphAndLanguage) {
    StringSink sink;
    PdfWriter writer(sink, "out.pdf");
    writer.writeHeader();
    const std::int32_t page = writer.newObject();
    StructureTree structure("en");
    structure.openPage(page);
    ContentStream content(writer, 10 * kFixedOne);
    content.useStructure(structure);
    const Padded plain(std::string("Say "));
    const Padded hebrew({0x0534, 0x0533});
    TextRun standard{QUORVEL_RUN_STANDARD, -1, 0, 1, plain.bytes.data(), plain.size, nullptr, 0, nullptr, nullptr, 0, {}};
    TextRun passage{QUORVEL_RUN_CODES, 0, 0, 1, nullptr, 0, hebrew.codes.data(), hebrew.size, nullptr, nullptr, 0, "he"};
    TextRun english = passage;
    std::memcpy(english.language, "en", 3);  // the document's own language is no passage
    content.newParagraph();
    content.showRunLine(std::vector<TextRun>{standard, passage, standard});
    content.showLine("rest of the line");
    content.newParagraph();
    content.showRunLine(std::vector<TextRun>{english});
    content.pageNumber("1");
    writer.flush();
    const std::string lines = sink.text.substr(sink.text.find("T*"));
    EXPECT_EQ(lines,
              "T*\r/P <</MCID 0>> BDC\r (Say ) Tj\rEMC\r/Span <</MCID 1>> BDC\r /F2 10 Tf (\x05\x34\x05\x33) Tj\rEMC\r"
              "/P <</MCID 2>> BDC\r /F1 10 Tf (Say ) Tj\rEMC\r"
              "/P <</MCID 3>> BDC\rT* (rest of the line) Tj\rEMC\r"
              "T*\r/P <</MCID 4>> BDC\r /F2 10 Tf (\x05\x34\x05\x33) Tj /F1 10 Tf\rEMC\r"
              "/Artifact <</Type /Pagination /Subtype /Footer>> BDC\r(1) Tj\rEMC\r"s);

    // Object numbers: root, document, two paragraphs, the Span.
    writer.endBody();
    EXPECT_EQ(structure.write(writer), 2);
    writer.writeEnd(2, 1);
    EXPECT_NE(sink.text.find("/Type /ObjStm /N 5"), std::string::npos);
    EXPECT_NE(sink.text.find("/Type /XRef"), std::string::npos);
}

TEST(ContentStream, DocumentLanguageComesFromTheTagOrTheLocale) {
    const struct {
        const char* tag;
        const char* locale;
        const char* language;
    } cases[] = {
        {"de_CH", "fr_FR.UTF-8", "de-CH"}, {"", "fr_FR.UTF-8", "fr-FR"}, {"", "pt_BR.ISO-8859-1@latin", "pt-BR"},
        {"", "C", "en"},                   {"", "POSIX", "en"},        {"", "", "en"},
        {"", "C.UTF-8", "en"},
    };
    for (const auto& c : cases) EXPECT_EQ(documentLanguage(c.tag, c.locale), c.language) << c.tag << c.locale;
}

}  // namespace
}  // namespace quorvel
