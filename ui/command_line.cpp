// The command-line step: a file named at start is converted without the window.
#include <QLineEdit>

#include "choices.h"
#include "main_window.h"

namespace quorvel::ui {

void formConvertToPDF::commandLineStep(const QString& argumentText) {
    // The command line's file is remembered only when it is converted here:
    // a later conversion from the window that happens to write a file of that
    // name must not close the window unasked.
    commandLineFile_.clear();
    for (const QString& name : commandLineNames(argumentText)) {
        const std::string path = fileNameBytes(name);
        if (!inputExists(path)) continue;
        // Too short a name leaves nothing to make the output name from: the
        // window opens instead, as it does for a name that is no file.
        const QString outputName = commandLineOutputName(name);
        if (outputName.isEmpty()) return;
        commandLineFile_ = path;
        txtFilename->setText(name);
        txtOutputFile->setText(outputName);
        commandLineRun_ = true;
        btnConvert_Click();
        // The window is not shown yet: it closes, unseen, once the conversion is done.
        waitForConversion();
        commandLineRun_ = false;
        return;
    }
}

}  // namespace quorvel::ui
