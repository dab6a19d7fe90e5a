// How the window's texts and list items become conversion arguments and names.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "services.h"

namespace quorvel::ui {

// The number a text starts with: digits with at most one "." (whatever the
// locale says); 0 when the text does not start with one.
double leadingNumber(const QString& text);

// The leading number of a list item, rounded to a whole number, a half going
// to the even neighbour.
int wholeNumber(const QString& item);

// A paper's width and height in inches, in single precision as the page
// metrics take them.
struct PaperInches {
    float width = 0;
    float height = 0;
    bool operator==(const PaperInches&) const = default;
};

// The paper an item of the page-size list stands for: "A4" and "A5" by their
// millimetres; any other item gives the leading number of its whole text and
// that of its last three characters, so «8.5" x 11"» is 8.5 by 11.
PaperInches paperInches(const QString& item);

// The output name the file picker proposes: the input without its last three
// characters, then "pdf". Empty when the input is shorter than three characters.
QString pickerOutputName(const QString& inputName);

// The output name of a command-line conversion: the input without its last
// four characters, then ".pdf", when those four lie in the file name's
// extension (notes.txt, readme.text); otherwise the input with ".pdf" added
// (chapter1, .profile, notes.md). Empty when the input is shorter than four.
QString commandLineOutputName(const QString& inputName);

// A typed file name with "~" or a leading "~/" standing for `home`, as a
// shell would read it; any other name as it is.
QString expandHome(const QString& typed, const QString& home);
// A file name's bytes as text, every one kept: UTF-8 is decoded, and each
// byte that is not part of a valid sequence becomes the lone surrogate
// U+DC80 + its value (as Python's surrogateescape does), so a name that is
// not valid UTF-8 still names its file.
QString fileNameText(const std::string& bytes);
// The bytes a text from fileNameText (or typed) stands for: its escaped bytes
// as they were, the rest as UTF-8.
std::string fileNameBytes(const QString& text);

// A "description|pattern|description|pattern" list as filters; a final bar
// changes nothing.
std::vector<FileFilter> convertFilter(const QString& filter);

// The names the command line's argument text may stand for, in the order they
// are looked up: the text as given, then in lower case, each without one
// outer pair of double quotes. The lower-case name is left out when it is the
// same; an empty text gives no names.
QStringList commandLineNames(const QString& argumentText);

}  // namespace quorvel::ui
