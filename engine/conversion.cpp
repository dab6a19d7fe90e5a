// The conversion run: file checks, the line numbers' gutter, prologue, text, epilogue.
#include "engine/conversion.h"

#include <cstdio>

#include "fonts/font_faces.h"
#include "input/encoding.h"
#include "fonts/world_text.h"
#include "pdf/archival.h"
#include "pdf/page.h"
#include "quorvel/fonts.h"
#include "pdf/pdf_string.h"
#include "pdf/structure.h"
#include "pdf/writer.h"
#include "text/terminal_styles.h"

namespace quorvel {

bool FileExists(FileAccess& files, const std::string& filename) {
    const auto length = files.fileLength(filename);
    return length && *length > 0;
}

namespace {

// The sRGB profile of Ghostscript's colour files (package libgs-common).
constexpr const char* kSrgbProfile = "/usr/share/color/icc/ghostscript/srgb.icc";

std::string readProfile(FileAccess& files) {
    std::string profile;
    try {
        const std::unique_ptr<InputFile> file = files.openRead(kSrgbProfile);
        char buffer[4096];
        for (std::size_t got; (got = file->read(buffer, sizeof buffer)) > 0;) profile.append(buffer, got);
    } catch (const Error&) {
        profile.clear();
    }
    if (profile.size() < 128)
        throw Error(Problem::fonts,
                    std::string("The colour profile ") + kSrgbProfile +
                        " (package libgs-common), which an archival document embeds, cannot be read.",
                    kSrgbProfile);
    return profile;
}

}  // namespace

RunReport ConvertToPDF(FileAccess& files, Clock& clock, const ConversionRequest& request) {
    const std::string& input = request.filename;
    const std::string& output = request.outputfile;
    if (!FileExists(files, input)) {
        // An input that is there but holds nothing is called empty, not missing.
        const bool there = files.fileLength(input).has_value();
        throw Error(Problem::inputMissing, "File '" + input + (there ? "' is empty." : "' does not exist."), input);
    }
    // Nothing is written or read before the output is known not to be the input.
    if (files.sameFile(input, output))
        throw Error(Problem::sameFile, "Output file '" + output + "' is the input file.", output);
    // An archival document's font and colour profile, found before anything is written.
    EmbeddedFont embedded;
    std::string profile;
    if (request.archival) {
        embedded.standardName = canonicalFontName(request.page.fontName);
        EmbeddedStandardFont made = standardFontProgram(std::string(embedded.standardName));
        embedded.program = std::move(made.program);
        embedded.postScriptName = std::move(made.postScriptName);
        embedded.widths = &fontWidths(request.page.fontName);
        profile = readProfile(files);
    }
    // The document goes to a new file that takes the output's place only once
    // it is complete; dropped unfinished, it is removed.
    const std::unique_ptr<OutputFile> file = files.createOutput(output);
    PageLayout page = request.page;
    FlowSettings flow = request.flow;
    if (flow.lineNumbers) {
        if (flow.numberDigits <= 0)
            flow.numberDigits = static_cast<std::int32_t>(std::to_string(countLines({files, input})).size());
        addNumberGutter(page, flow.numberDigits);
    }
    PdfWriter writer(*file, output, request.limits);
    if (request.compress) writer.useCompression();
    const LocalTime now = clock.now();
    // Styled text names the standard font's other faces; plain text only the one.
    std::unique_ptr<LineStyler> styler;
    HighlightStyles* highlighter = nullptr;
    if (request.highlight) {
        auto made = std::make_unique<HighlightStyles>(request.highlighting);
        highlighter = made.get();
        styler = std::move(made);
    } else if (request.ansi) {
        styler = std::make_unique<TerminalStyles>();
    }
    flow.styler = styler.get();
    const std::array<std::string, 3> faces = faceBaseNames(page.fontName);
    const DocumentObjects objects =
        writePrologue(writer, page, request.info, now, styler ? std::span<const std::string>(faces) : std::span<const std::string>(),
                      request.archival ? &embedded : nullptr);
    // The structure's packed objects and their cross-reference stream: PDF 1.5.
    if (request.tagged) writer.requireVersion(5);
    PageHeader header;
    if (request.header) {
        // The text's own date where it has one; a stream's is now.
        const std::optional<long long> modified = files.modified(input);
        const LocalTime t = modified ? localTime(*modified) : now;
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
        header = {date, toAnsi(request.headerText), &fontWidths(page.fontName)};
    }
    PageSequence pages(writer, page, objects, request.header ? &header : nullptr);
    StructureTree structure(request.language);
    if (request.tagged) pages.useStructure(structure);
    RunReport report;
    writeText({files, input}, flow, {writer, page, objects, pages, report.missing, report.brokenSequences,
                                report.brokenForm});
    pages.finish();
    pages.writeHeaders();
    std::string catalog;
    if (request.tagged) {
        writer.endBody();
        catalog = "/StructTreeRoot " + reference(structure.write(writer)) +
                  "\r/MarkInfo << /Marked true >>\r/Lang " + literalString(request.language) +
                  "\r/ViewerPreferences << /DisplayDocTitle true >>";
    }
    std::string identifier;
    if (request.archival) {
        catalog += "\r" + writeArchivalObjects(writer, request.info, now, request.language, profile);
        identifier = fileIdentifier(request.info, now, writer.position(), pages.count());
    }
    writeEpilogue(writer, page, objects, pages, catalog, identifier);
    file->commit();
    if (highlighter != nullptr) report.highlightNote = highlighter->note();
    report.pages = pages.count();
    report.bytes = writer.position();
    return report;
}

}  // namespace quorvel
