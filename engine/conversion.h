// One whole conversion, from the user's choices to the finished file.
#pragma once

#include <cstdint>
#include <string>

#include "text/text_flow.h"
#include "fonts/world_text.h"
#include "highlight/highlighter.h"
#include "pdf/page_layout.h"
#include "pdf/prologue.h"
#include "pdf/writer.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file_access.h"

namespace quorvel {

// True when `filename` names a file whose length can be had and is above 0:
// a file with text to convert.
bool FileExists(FileAccess& files, const std::string& filename);

// What one conversion is asked to do. Texts are UTF-8 (taken byte for byte
// when they are not); paths are the system's own.
struct ConversionRequest {
    std::string filename;    // the text
    std::string outputfile;  // the document
    DocumentInfo info;
    // The page the options lay out, computed once (its font as the document
    // names it); the run adds the line numbers' gutter for the text's count.
    PageLayout page;
    FlowSettings flow;
    FileLimits limits;  // what one file can hold; tests lower them
    // A header on every page: the input's date, `headerText` and the page's number of the count.
    bool header = false;
    std::string headerText;
    bool compress = false;  // page content streams compressed with Flate
    bool ansi = false;      // SGR sequences become colours and faces
    bool highlight = false; // syntax highlighting, as `highlighting` asks
    HighlightRequest highlighting;
    // A structure tree of the text's lines as paragraphs, in `language`.
    bool tagged = false;
    std::string language;
    // PDF/A-2u (tagged too): the standard font embedded, metadata, an sRGB output intent, an identifier.
    bool archival = false;
};

// What a completed conversion made.
struct RunReport {
    std::int32_t pages = 0;
    std::int64_t bytes = 0;  // of the document
    MissingCharacters missing;
    std::int64_t brokenSequences = 0;  // of UTF-8 text, each written as "?"
    std::string brokenForm;  // "UTF-16" or "UTF-32": marked so but broken, read as Windows-1252
    std::string highlightNote;  // why highlighting was given up, the text printed plain; empty: it was not
};

// Converts the request's text into its document, which takes the output's
// place only once it is complete: a run that fails leaves the output as it
// was. Throws Error, the first failure met, whose message is the one to show.
RunReport ConvertToPDF(FileAccess& files, Clock& clock, const ConversionRequest& request);

}  // namespace quorvel
