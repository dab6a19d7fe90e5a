// The window's services on a real desktop.
#include "desktop_services.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QUrl>

#include <algorithm>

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

// Qt's own save chooser reads a typed name with a double quote as a list of
// quoted names ("a" "b") and keeps only a piece of it. A save chooser asks
// for one name, so what is typed is taken whole: a file of that name in the
// chooser's folder, with the default suffix when it has none, asked about
// before it is replaced as the chooser asks.
class OneNameSaveDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // The name taken whole, or empty when the chooser chose by itself.
    const QString& typedName() const { return typed_; }

    void accept() override {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit == nullptr || !edit->text().contains(u'"')) {
            QFileDialog::accept();
            return;
        }
        QFileInfo chosen(directory(), edit->text());
        if (chosen.suffix().isEmpty() && !defaultSuffix().isEmpty())
            chosen.setFile(chosen.filePath() + u'.' + defaultSuffix());
        if (chosen.isDir()) return;
        if (chosen.exists() &&
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1 already exists.\nDo you want to replace it?").arg(chosen.fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        typed_ = chosen.absoluteFilePath();
        done(QDialog::Accepted);
    }

private:
    QString typed_;
};

std::string ask(QFileDialog& dialog, const FileQuestion& question) {
    dialog.setWindowTitle(QString::fromStdString(question.title));
    if (!question.initialDir.empty()) dialog.setDirectory(QFile::decodeName(question.initialDir.c_str()));
    dialog.setNameFilters(nameFilters(question.filters));
    if (!question.defaultName.empty()) dialog.selectFile(QFile::decodeName(question.defaultName.c_str()));
    if (dialog.exec() != QDialog::Accepted) return {};
    if (const auto* oneName = dynamic_cast<const OneNameSaveDialog*>(&dialog); oneName && !oneName->typedName().isEmpty())
        return QFile::encodeName(oneName->typedName()).toStdString();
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

// A box grows as tall as its text wraps, and a long path (thousands of
// characters, with no space to wrap at) would take it past the screen's foot
// and its buttons out of reach. The longest lines are shortened in their
// middle, with "…", until the text fits the screen's height at the narrowest
// width a box wraps at (half the screen, at most 500 pixels, as Qt's box does).
QString fitForScreen(const QString& text, const QFont& face, const QScreen* screen) {
    if (screen == nullptr) return text;
    const QRect room = screen->availableGeometry();
    const QFontMetrics metrics(face);
    const int wrapWidth = std::max(100, std::min(room.width() / 2, 500) - 100);
    // The icon, the buttons, the margins and the title bar take about 12 lines.
    const int allowed = std::max(4, room.height() / metrics.lineSpacing() - 12);
    QStringList lines = text.split(u'\n');
    const auto rows = [&](const QString& line) { return 1 + metrics.horizontalAdvance(line) / wrapWidth; };
    for (;;) {
        int total = 0;
        qsizetype longest = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            total += rows(lines[i]);
            if (rows(lines[i]) > rows(lines[longest])) longest = i;
        }
        if (total <= allowed) break;
        if (rows(lines[longest]) <= 1) {
            // Too many short lines: those in the middle give way to one "…".
            const qsizetype head = allowed / 2;
            const qsizetype tail = allowed - head - 1;
            lines = lines.mid(0, head) + QStringList{QStringLiteral("\u2026")} + lines.mid(lines.size() - tail);
            break;
        }
        const int keep = std::max(1, rows(lines[longest]) - (total - allowed));
        lines[longest] = metrics.elidedText(lines[longest], Qt::ElideMiddle, keep * wrapWidth - wrapWidth / 4);
    }
    return lines.join(u'\n');
}

}  // namespace

int QtMessageBox::msgbox(const std::string& prompt, int style) {
    QString text = QString::fromStdString(prompt);
    text.replace(u'\r', u'\n');
    QWidget* parent = owner_ && owner_->isVisible() ? owner_ : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLatin1(kProgramTitle));
    box.setTextFormat(Qt::PlainText);  // paths may hold anything that looks like markup
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    box.setText(fitForScreen(text, box.font(), screen));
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
    OneNameSaveDialog dialog(question.owner);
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
