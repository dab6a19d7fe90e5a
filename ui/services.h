// What the window needs from the desktop and the library: boxes, file
// choosers, a viewer and conversions, each behind a small interface so tests
// can answer in the user's place.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <quorvel/converter.h>

#include "programs/message_box.h"

class QWidget;

namespace quorvel::ui {

// Icons a box may add to its buttons, in the values the program's styles use:
// a failure, and a note the user should heed.
inline constexpr int MB_ICONERROR = 16;
inline constexpr int MB_ICONEXCLAMATION = 48;

// One filter of a file chooser: what the user reads and the pattern it stands for.
struct FileFilter {
    std::string description;
    std::string pattern;
    bool operator==(const FileFilter&) const = default;
};

struct FileQuestion {
    QWidget* owner = nullptr;
    std::vector<FileFilter> filters;
    std::string title;
    std::string initialDir;
    std::string defaultName;    // save only
    std::string defaultSuffix;  // save only: added to a name typed without one
};

// Modal file choosers. Each returns the chosen path (the system's bytes), or
// an empty text when the user cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::string openFile(const FileQuestion& question) = 0;
    virtual std::string saveFile(const FileQuestion& question) = 0;
};

// Hands a finished document to the desktop's viewer for its type.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // False when no program took it.
    virtual bool open(const std::string& path) = 0;
};

// Runs one conversion, on a worker thread: the window goes on answering.
class DocumentConverter {
public:
    virtual ~DocumentConverter() = default;
    virtual ConversionResult convert(const std::string& input, const std::string& output,
                                     const ConversionOptions& options) = 0;
};

// The library's own conversion of one file into another.
class FileConverter final : public DocumentConverter {
public:
    ConversionResult convert(const std::string& input, const std::string& output,
                             const ConversionOptions& options) override {
        return convertFile(input, output, options);
    }
};

struct WindowServices {
    MessageBox& messages;
    FileDialogs& dialogs;
    DocumentOpener& opener;
    DocumentConverter& converter;
};

}  // namespace quorvel::ui
