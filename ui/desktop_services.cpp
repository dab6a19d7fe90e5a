// The window's services on a real desktop.
#include "desktop_services.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>
#include <QUrl>

namespace quorvel::ui {

namespace {

// A description that already names its pattern is shown as it is; otherwise
// the pattern is added so the chooser knows what to list.
QStringList nameFilters(const std::vector<FileFilter>& filters) {
    QStringList list;
    for (const FileFilter& filter : filters) {
        QString description = QString::fromStdString(filter.description);
        QString pattern = QString::fromStdString(filter.pattern).replace(u';', u' ');
#ifndef _WIN32
        // "*.*" means every file on Windows; here it would hide names without a dot.
        if (pattern == u"*.*") {
            pattern = QStringLiteral("*");
            description.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
        }
#endif
        if (description.endsWith(QStringLiteral("(") + pattern + QStringLiteral(")")))
            list << description;
        else
            list << description + QStringLiteral(" (") + pattern + QStringLiteral(")");
    }
    return list;
}

std::string ask(QFileDialog& dialog, const FileQuestion& question) {
    dialog.setWindowTitle(QString::fromStdString(question.title));
    if (!question.initialDir.empty()) dialog.setDirectory(QFile::decodeName(question.initialDir.c_str()));
    dialog.setNameFilters(nameFilters(question.filters));
    if (!question.defaultName.empty()) dialog.selectFile(QFile::decodeName(question.defaultName.c_str()));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? std::string() : QFile::encodeName(chosen.front()).toStdString();
}

// A window manager cuts a caption that does not fit the title bar. A box is
// made at least as wide as its caption in a bold title face, plus room for the
// frame's icon and buttons, each about twice as wide as the text is high.
void makeRoomForCaption(QMessageBox& box) {
    QFont face = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    face.setBold(true);
    const QFontMetrics metrics(face);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 4 * 2 * metrics.height();
    // The box sizes itself to its layout when shown, whatever minimum it had.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

}  // namespace

int QtMessageBox::msgbox(const std::string& prompt, int style) {
    QString text = QString::fromStdString(prompt);
    text.replace(u'\r', u'\n');
    QWidget* parent = owner_ && owner_->isVisible() ? owner_ : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLatin1(kProgramTitle));
    box.setTextFormat(Qt::PlainText);  // paths may hold anything that looks like markup
    box.setText(text);
    switch (style & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if ((style & 0x0F) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton((style & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    makeRoomForCaption(box);
    const int pressed = box.exec();
    if (pressed == QMessageBox::Yes) return IDYES;
    if (pressed == QMessageBox::Ok) return IDOK;
    return IDNO;
}

std::string QtFileDialogs::openFile(const FileQuestion& question) {
    QFileDialog dialog(question.owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);  // only a file that exists
    return ask(dialog, question);
}

std::string QtFileDialogs::saveFile(const FileQuestion& question) {
    QFileDialog dialog(question.owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);  // asks before replacing a file
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(question.defaultSuffix));
    return ask(dialog, question);
}

bool DesktopOpener::open(const std::string& path) {
    // A URL, not a command line: nothing in the path can become a command.
    // A file URL must be absolute; the window's names may be relative.
    const QString file = QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

}  // namespace quorvel::ui
