// The two Browse buttons and the file choosers behind them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include "choices.h"
#include "main_window.h"

namespace quorvel::ui {

namespace {

// Builds what both choosers share: the filter text split by convertFilter into description and
// pattern pairs, and the start folder as file-name bytes; an empty InitDir leaves the chooser's
// folder unset.
FileQuestion question(QWidget* Form1, const QString& Filter, const QString& Title, const QString& InitDir) {
    FileQuestion asked;
    asked.owner = Form1;
    asked.filters = convertFilter(Filter);
    asked.title = Title.toStdString();
    asked.initialDir = QFile::encodeName(InitDir).toStdString();
    return asked;
}

}  // namespace

QString formConvertToPDF::OpenDialog(QWidget* Form1, const QString& Filter, const QString& Title,
                                     const QString& InitDir) {
    // The chooser answers in bytes; a cancelled chooser answers empty, which decodes to an empty
    // text.
    return QFile::decodeName(services_.dialogs.openFile(question(Form1, Filter, Title, InitDir)).c_str());
}

QString formConvertToPDF::SaveDialog(QWidget* Form1, const QString& Filter, const QString& Title,
                                     const QString& InitDir, const QString& DefaultFilename) {
    FileQuestion asked = question(Form1, Filter, Title, InitDir);
    asked.defaultName = QFile::encodeName(DefaultFilename).toStdString();
    // A typed name without a suffix gets ".pdf" added by the save chooser.
    asked.defaultSuffix = "pdf";
    return QFile::decodeName(services_.dialogs.saveFile(asked).c_str());
}

void formConvertToPDF::btnOpen_Click() {
    const QString chosen =
        OpenDialog(this, QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"),
                   QStringLiteral("Select a text file"), QString());
    // Cancelling leaves both boxes as they were.
    if (!chosen.isEmpty()) takeInputFile(chosen);
}

// The proposed output replaces the output box only for an input of three or more characters:
// "notes.txt" gives "notes.pdf", while "ab" keeps the old output.
void formConvertToPDF::takeInputFile(const QString& path) {
    txtFilename->setText(path);
    const QString proposed = pickerOutputName(txtFilename->text());
    if (!proposed.isEmpty()) txtOutputFile->setText(proposed);
}

void formConvertToPDF::btnSave_Click() {
    // Expanded first, so "~/out.pdf" gives the chooser a real folder rather than a "~" folder
    // under the current one.
    expandHomeInFileBoxes();
    // The chooser starts at the output the window proposes: the one in its
    // box, or else the one Browse would propose for the input.
    QString proposed = txtOutputFile->text();
    if (proposed.isEmpty()) proposed = pickerOutputName(txtFilename->text());
    QString folder;
    QString name;
    // For "/home/me/a.pdf" the chooser opens in "/home/me" with "a.pdf" filled in; with nothing
    // proposed, both stay empty.
    if (!proposed.isEmpty()) {
        const QFileInfo where(proposed);
        folder = where.absolutePath();
        name = where.fileName();
    }
    const QString chosen = SaveDialog(this, QStringLiteral("Portable Document Format files (*.pdf)|*.pdf"),
                                      QStringLiteral("Save PDF As"), folder, name);
    if (!chosen.isEmpty()) txtOutputFile->setText(chosen);
}

void formConvertToPDF::expandHomeInFileBoxes() {
    const QString home = QDir::homePath();
    for (QLineEdit* box : {txtFilename, txtOutputFile}) {
        const QString expanded = expandHome(box->text(), home);
        // Only a box whose text changes is set again.
        if (expanded != box->text()) box->setText(expanded);
    }
}

}  // namespace quorvel::ui
