// The command-line step: a file named at start is converted without the window.
#include <QFile>
#include <QLineEdit>

#include "engine/conversion.h"
#include "ui/choices.h"
#include "ui/main_window.h"

namespace quorvel::ui {

void formConvertToPDF::commandlinestep(const QString& argumenttext) {
    const QString name = commandlinefile(argumenttext);
    state_->cmdfile = QFile::encodeName(name).toStdString();
    if (!FileExists(services_.files, state_->cmdfile)) return;
    // Too short a name leaves nothing to make the output name from: the
    // window opens instead, as it does for a name that is no file.
    const QString outputname = commandlineoutputname(name);
    if (outputname.isEmpty()) return;
    txtFilename->setText(name);
    txtOutputFile->setText(outputname);
    btnConvert_Click();
}

}  // namespace quorvel::ui
