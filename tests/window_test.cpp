// The window as a user meets it, on Qt's offscreen platform with the desktop
// services (boxes, file choosers, viewer) answered by the test.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStyleOption>
#include <QTimer>
#include <QUrl>
#include <QElapsedTimer>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "support.h"
#include "ui/choices.h"
#include "ui/desktop_services.h"
#include "ui/main_window.h"

// Readable failures for Qt's texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
// Lists print joined by '|', so a missing, extra or reordered item shows on one line.
inline void PrintTo(const QStringList& texts, std::ostream* out) { *out << texts.join(u'|').toStdString(); }

namespace quorvel::ui {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// Every chooser is answered with the same answer, and the tests use an empty string as a cancel.
// Each question is recorded with its kind, "open" or "save", so tests can check the title, the
// filters, the starting folder and the proposed name.
class ScriptedDialogs final : public FileDialogs {
public:
    std::string openFile(const FileQuestion& question) override { return answerTo("open", question); }
    std::string saveFile(const FileQuestion& question) override { return answerTo("save", question); }
    std::vector<std::pair<std::string, FileQuestion>> asked;
    std::string answer;

private:
    std::string answerTo(const char* kind, const FileQuestion& question) {
        asked.emplace_back(kind, question);
        return answer;
    }
};

// Records each path handed to the viewer. With viewerInstalled false, open reports failure, and
// the window then shows its no-viewer box.
class RecordingOpener final : public DocumentOpener {
public:
    bool open(const std::string& path) override {
        opened.push_back(path);
        return viewerInstalled;
    }
    std::vector<std::string> opened;
    bool viewerInstalled = true;
};

// The question after a finished document, naming where it went.
std::string done(const std::string& output) {
    // Paragraphs in the box text are separated by "\r\r". The path is made absolute against the
    // current folder, which the fixture sets to the temporary folder, so done("out.pdf") names
    // that folder's out.pdf.
    return "PDF file '" + std::filesystem::absolute(output).string() +
           "' is done.\r\rDo you want to open the generated PDF file?";
}

// Where the pictures of the boxes go when QUORVEL_BOX_PICTURES names a folder.
void keepPicture(QWidget* box, const char* name) {
    // An unset or empty variable keeps nothing. Otherwise the folder is created, with any missing
    // parents, and the widget's grab is saved there as the given name plus ".png".
    const QByteArray folder = qgetenv("QUORVEL_BOX_PICTURES");
    if (folder.isEmpty()) return;
    fs::create_directories(folder.toStdString());
    box->grab().save(QString::fromLocal8Bit(folder) + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// Stands in for the library: records what it is asked, holds each conversion
// until it is let go, then gives `result`.
class HeldConverter final : public DocumentConverter {
public:
    // One call's arguments, copied, so a test can read them after the conversion thread has
    // returned.
    struct Asked {
        std::string input;
        std::string output;
        ConversionOptions options;
    };
    // Records the arguments under the mutex, then blocks until release opens the gate. The wait
    // gives up after ten seconds and still returns result. Once the gate is open, every later call
    // returns at once, so a test that calls release before the click gets an immediate conversion.
    ConversionResult convert(const std::string& input, const std::string& output,
                             const ConversionOptions& options) override {
        std::unique_lock lock(mutex_);
        asked_.push_back({input, output, options});
        // Not forever: a window that waited for its conversion on its own
        // thread fails its test instead of hanging it.
        letGo_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
        // result is returned without taking the lock, so tests set it before starting any
        // conversion.
        return result;
    }
    // The flag is set under the mutex before notifying, so a waiter that is about to check the
    // predicate cannot miss the change. Nothing closes the gate again for this object.
    void release() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        letGo_.notify_all();
    }
    // Returns a copy made under the lock, so the test reads a fixed snapshot while a conversion
    // thread may still be appending.
    std::vector<Asked> asked() {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    ConversionResult result;

private:
    std::mutex mutex_;
    std::condition_variable letGo_;
    // False until release is called; afterwards it stays true for the object's lifetime.
    bool open_ = false;
    std::vector<Asked> asked_;
};

// Runs in a private folder, so command lines can name files by their plain
// (lower-case) names.
class Window : public ::testing::Test {
protected:
    // The current folder belongs to the whole process, so every relative name in these tests
    // resolves inside dir. The destructor body runs before the members are destroyed, so the
    // process has returned to previous_ before dir's folder is removed.
    Window() : previous_(fs::current_path()) { fs::current_path(dir.path(".")); }
    ~Window() override {
        held.release();  // a window waits for its conversion as it goes
        // The window is destroyed here, before the services that load passed to it are destroyed
        // with the fixture's other members.
        window.reset();
        fs::current_path(previous_);
    }

    // Each call builds a fresh window with whatever converter points at right now. Tests that
    // switch converters, or loop over cases, therefore call load again; replacing the pointer
    // destroys the previous window. An empty argument string means a start with no command line.
    void load(const QString& arguments = {}) {
        window = std::make_unique<formConvertToPDF>(WindowServices{messages, dialogs, opener, *converter});
        window->Load(arguments);
    }
    // Waits until the window is the active one. The focus, key presses and grabs that follow
    // depend on this.
    void show() {
        window->showCentred();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Finds a descendant by its object name. A missing one fails the current test with that name
    // and returns null, so a caller that dereferences the result relies on an earlier ASSERT, as
    // the layout loop has.
    template <typename Control = QWidget>
    Control* control(const char* name) {
        auto* found = window->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* box(const char* name) { return control<QLineEdit>(name); }
    QComboBox* list(const char* name) { return control<QComboBox>(name); }
    // The object name of the widget that holds the application's focus, or an empty string when no
    // widget does.
    QString focused() const {
        const QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName() : QString();
    }
    // Sets both file boxes directly, without focus or typing, so no leave-the-box handling runs.
    void names(const std::string& input, const std::string& output) {
        box("txtFilename")->setText(QString::fromStdString(input));
        box("txtOutputFile")->setText(QString::fromStdString(output));
    }
    // Clicks Produce PDF and waits until the conversion and what follows it are done.
    void produce() {
        control<QPushButton>("btnConvert")->click();
        // qWaitFor keeps processing events while it polls. The conversion's end, and any box that
        // follows it, are therefore handled before this returns. If the run is still going when
        // Qt's default timeout ends, the expectation fails.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->converting(); }));
    }

    test::TempDir dir;
    test::RecordingMessages messages;
    ScriptedDialogs dialogs;
    RecordingOpener opener;
    FileConverter library;
    HeldConverter held;
    DocumentConverter* converter = &library;
    std::unique_ptr<formConvertToPDF> window;

private:
    fs::path previous_;
};

// Every item text of the list, in order, for comparing with an expected QStringList.
QStringList items(QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
}

TEST_F(Window, OpensWithItsDefaults) {
    load();
    show();
    EXPECT_EQ(window->windowTitle(), "Quorvel PDF Converter v2.0");
    EXPECT_EQ(box("txtCreator")->text(), "Quorvel PDF Converter v2.0");
    for (const char* name : {"txtAuthor", "txtKeywords", "txtSubject", "txtTitle", "txtFilename", "txtOutputFile"})
        EXPECT_EQ(box(name)->text(), "") << name;
    EXPECT_EQ(items(list("cmbFont")), (QStringList{"Courier", "Times-Roman", "Arial"}));
    EXPECT_EQ(items(list("cmbFontSize")), (QStringList{"8pt", "10pt", "12pt", "14pt", "16pt", "18pt", "20pt"}));
    EXPECT_EQ(items(list("cmbRotation")), (QStringList{QStringLiteral("0\u00B0"), QStringLiteral("90\u00B0"), QStringLiteral("180\u00B0"), QStringLiteral("270\u00B0"), QStringLiteral("360\u00B0")}));
    EXPECT_EQ(items(list("cmbPageSize")), (QStringList{"8.5\" x 11\"", "8.5\" x 14\"", "14\" x 11\"", "A4", "A5"}));
    EXPECT_EQ(list("cmbFont")->currentText(), "Times-Roman");
    EXPECT_EQ(list("cmbFontSize")->currentText(), "10pt");
    EXPECT_EQ(list("cmbRotation")->currentText(), QStringLiteral("0\u00B0"));
    EXPECT_EQ(list("cmbPageSize")->currentText(), "8.5\" x 11\"");
    for (const char* name : {"cmbFont", "cmbFontSize", "cmbRotation", "cmbPageSize"})
        EXPECT_FALSE(list(name)->isEditable()) << name;
    EXPECT_EQ(focused(), "txtAuthor");
    // The size is fixed in pixels. The window's centre may lie at most two pixels away from the
    // centre of the screen's available area, as a Manhattan distance, which leaves room for
    // rounding.
    EXPECT_EQ(window->size(), QSize(442, 438));
    const QPoint offCentre = window->geometry().center() - window->screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);
    EXPECT_FALSE(window->windowIcon().isNull());

    box("txtCreator")->setText("Someone else");  // the caption was taken once, at loading
    EXPECT_EQ(window->windowTitle(), "Quorvel PDF Converter v2.0");
}

TEST_F(Window, ControlsSitWhereTheLayoutPutsThem) {
    load();
    const struct {
        const char* name;
        const char* kind;
        const char* container;
        const char* caption;
        QRect pixels;
    } layout[] = {
        {"lblAuthor", "QLabel", "formConvertToPDF", "Author Name:", {10, 82, 82, 17}},
        {"txtAuthor", "QLineEdit", "formConvertToPDF", "", {98, 79, 340, 24}},
        {"lblCreator", "QLabel", "formConvertToPDF", "Creator:", {10, 112, 82, 17}},
        {"txtCreator", "QLineEdit", "formConvertToPDF", "Quorvel PDF Converter v2.0", {98, 109, 340, 24}},
        {"lblKeyword", "QLabel", "formConvertToPDF", "Keywords:", {10, 143, 82, 17}},
        {"txtKeywords", "QLineEdit", "formConvertToPDF", "", {98, 140, 340, 24}},
        {"lblSubject", "QLabel", "formConvertToPDF", "Subject:", {10, 174, 82, 17}},
        {"txtSubject", "QLineEdit", "formConvertToPDF", "", {98, 171, 340, 24}},
        {"lblTitle", "QLabel", "formConvertToPDF", "Title", {10, 206, 82, 17}},
        {"txtTitle", "QLineEdit", "formConvertToPDF", "", {98, 203, 340, 24}},
        {"lblFilename", "QLabel", "formConvertToPDF", "Input File:", {9, 235, 193, 16}},
        {"txtFilename", "QLineEdit", "formConvertToPDF", "", {8, 252, 428, 23}},
        {"btnOpen", "QPushButton", "formConvertToPDF", "&Browse..", {332, 276, 104, 22}},
        {"lblOutputFile", "QLabel", "formConvertToPDF", "Output File:", {8, 295, 193, 15}},
        {"txtOutputFile", "QLineEdit", "formConvertToPDF", "", {8, 310, 428, 23}},
        {"btnSave", "QPushButton", "formConvertToPDF", "Br&owse..", {332, 334, 104, 22}},
        {"cmbFont", "QComboBox", "formConvertToPDF", "Times-Roman", {8, 336, 137, 21}},
        {"cmbFontSize", "QComboBox", "formConvertToPDF", "10pt", {144, 336, 46, 21}},
        {"cmbRotation", "QComboBox", "formConvertToPDF", "0\u00B0", {189, 336, 46, 21}},
        {"chkHighlight", "QCheckBox", "formConvertToPDF", "&Highlight code", {8, 392, 233, 20}},
        {"btnConvert", "QPushButton", "formConvertToPDF", "&Produce PDF", {250, 388, 90, 28}},
        {"frmTitle", "QFrame", "formConvertToPDF", "", {-3, -1, 448, 68}},
        {"btnClose", "QPushButton", "formConvertToPDF", "Close", {346, 388, 90, 28}},
        {"lblCaption", "QLabel", "frmTitle", "Quorvel PDF Converter 2", {14, 15, 335, 39}},
        {"frmSep", "QFrame", "formConvertToPDF", "", {-4, 359, 451, 8}},
        {"cmbPageSize", "QComboBox", "formConvertToPDF", "8.5\" x 11\"", {236, 336, 71, 21}},
        {"Picture1", "QFrame", "frmTitle", "", {368, 8, 33, 41}},
        {"imgIcon", "QLabel", "Picture1", "", {0, 0, 38, 41}},
    };
    // The caption comes from whichever cast succeeds. A QFrame matches none of them, so its
    // caption stays empty and is compared with "".
    for (const auto& c : layout) {
        SCOPED_TRACE(c.name);
        QWidget* widget = control(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        EXPECT_EQ(widget->parentWidget()->objectName(), c.container);
        EXPECT_EQ(widget->geometry(), c.pixels);
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(widget)) caption = label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) caption = edit->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) caption = button->text();
        if (auto* combo = qobject_cast<QComboBox*>(widget)) caption = combo->currentText();
        if (auto* box = qobject_cast<QCheckBox*>(widget)) caption = box->text();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    }
    for (const char* name : {"lblAuthor", "lblCreator", "lblKeyword", "lblSubject", "lblTitle"})
        EXPECT_TRUE(control<QLabel>(name)->alignment() & Qt::AlignRight) << name;
    const QFont caption = control("lblCaption")->font();
    EXPECT_TRUE(caption.bold());
    EXPECT_EQ(caption.pointSize(), 18);
    for (const char* name : {"frmTitle", "lblCaption"}) {
        EXPECT_TRUE(control(name)->autoFillBackground()) << name;
        EXPECT_EQ(control(name)->palette().color(QPalette::Window), QColor(Qt::white)) << name;
    }
    EXPECT_EQ(control<QFrame>("frmTitle")->frameShape(), QFrame::NoFrame);
    // The banner frame draws no frame, while the separator frame must have a visible shape.
    EXPECT_NE(control<QFrame>("frmSep")->frameShape(), QFrame::NoFrame);
    const auto* icon = control<QLabel>("imgIcon");
    EXPECT_TRUE(icon->hasScaledContents());
    // The pixmap is 32 by 32 pixels, but imgIcon is 38 by 41, so the scaled contents stretch it to
    // fill the label.
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    // As the default button, Produce PDF is pressed by Return from a text box or a list, which
    // KeysReachTheButtons relies on.
    EXPECT_TRUE(control<QPushButton>("btnConvert")->isDefault());
}

TEST_F(Window, KeepsItsSizeAndHasNothingToMaximise) {
    load();
    show();
    EXPECT_EQ(window->minimumSize(), QSize(442, 438));
    EXPECT_EQ(window->maximumSize(), QSize(442, 438));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Both a larger and a smaller size are asked for, and both are refused.
    for (const QSize asked : {QSize(800, 600), QSize(300, 200)}) {
        window->resize(asked);
        EXPECT_EQ(window->size(), QSize(442, 438));
    }
    window->showMaximized();
    // qWaitFor lets the platform handle the maximise request. The window must settle back,
    // unmaximised, at its fixed size.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized() && window->size() == QSize(442, 438); }));
}

TEST_F(Window, TheBannerPictureIsCrispAtEveryScale) {
    load();
    show();
    auto* icon = control<QLabel>("imgIcon");
    const QImage art = icon->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    // Every distinct colour of the source pixmap. A rendered pixel outside this set means that
    // smoothing mixed neighbouring colours.
    QSet<QRgb> palette;
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x) palette.insert(art.pixel(x, y));
    // The label is rendered at device pixel ratios 1, 2 and 3. The image's pixel size is the
    // label's size times the scale.
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE(scale);
        // At scale 2 the image is 76 by 82 pixels. The fill check below reads the middle column at
        // row 82 - 1 - (2*41/32)*4 = 82 - 1 - 8 = 73, near the bottom, which stays white unless
        // the stretched picture reaches it.
        QImage drawn(icon->size() * scale, QImage::Format_RGB32);
        drawn.setDevicePixelRatio(scale);
        drawn.fill(Qt::white);
        icon->render(&drawn);
        // Stretched, but never blurred: every screen pixel has a colour of the picture.
        int blended = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) blended += palette.contains(drawn.pixel(x, y)) ? 0 : 1;
        EXPECT_EQ(blended, 0);
        // And the picture fills the label.
        EXPECT_NE(drawn.pixel(drawn.width() / 2, drawn.height() - 1 - scale * 41 / 32 * 4), qRgb(255, 255, 255));
    }
}

TEST_F(Window, LabelsStandOnTheLineOfTheTextBesideThem) {
    const QStringList missing{"Quorvel Missing Face"};
    // The listed face is absent, so the window falls back to each fallback face in turn. A fresh
    // window is loaded for each one, because useFaces is called before show.
    for (const QString& fallback : {QString("DejaVu Sans"), QString("Liberation Sans")}) {
        SCOPED_TRACE(fallback.toStdString());
        load();
        window->useFaces(missing, fallback);
        show();
        control("btnClose")->setFocus();  // no focus frame in a box
        // Scans each row from left to right and stops at its first pixel darker than gray 110.
        // first and last are therefore the top and bottom rows that hold any ink, or -1 when there
        // are none.
        const auto rows = [](const QImage& image, QRect area) {
            // The first and last rows with ink in them.
            int first = -1;
            int last = -1;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qGray(image.pixel(x, y)) < 110) {
                        if (first < 0) first = y;
                        last = y;
                        break;
                    }
            return std::pair{first, last};
        };
        for (const auto& [label, field] : {std::pair{"lblAuthor", "txtAuthor"}, std::pair{"lblCreator", "txtCreator"},
                                           std::pair{"lblKeyword", "txtKeywords"}, std::pair{"lblSubject", "txtSubject"},
                                           std::pair{"lblTitle", "txtTitle"}}) {
            SCOPED_TRACE(label);
            // The same words in the same face: their ink rows must be the same.
            box(field)->setText(control<QLabel>(label)->text());
            box(field)->setCursorPosition(0);
            const QImage picture = window->grab().toImage();
            // The box's rectangle, shrunk by 4 pixels on the left and right and 3 pixels at the
            // top and bottom, so its border never counts as ink.
            const QRect inside = control(field)->geometry().adjusted(4, 3, -4, -3);
            const auto labelRows = rows(picture, control(label)->geometry());
            const auto fieldRows = rows(picture, inside);
            ASSERT_GE(labelRows.first, 0);
            // Both scans come from one grab of the window, in window coordinates. Equal top and
            // bottom ink rows mean the label's words and the box's identical words sit at the same
            // height.
            EXPECT_EQ(labelRows, fieldRows);
        }
    }
}

TEST_F(Window, EveryCaptionAndListItemFitsItsControlWhateverFaceIsInstalled) {
    // None of the classic faces installed: the platform's face, or the wide
    // DejaVu Sans of a system that has only that.
    const QStringList missing{"Quorvel Missing Face"};
    // When the classic faces are available, the test expects one fixed face at exactly 8 points.
    // When they are absent, it expects the fallback itself at 6 to 8 points, small enough to fit
    // and large enough to read.
    const struct {
        QStringList faces;
        QString fallback;
    } cases[] = {
        {formConvertToPDF::classicFaces(), "DejaVu Sans"},
        {missing, "DejaVu Sans"},
        {missing, "DejaVu Serif"},
        {missing, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.faces.join(u',') + " / " + c.fallback).toStdString());
        load();
        window->useFaces(c.faces, c.fallback);
        show();
        if (c.faces == missing) {
            EXPECT_EQ(QFontInfo(window->font()).family().toStdString(), QFontInfo(QFont(c.fallback)).family().toStdString());
            EXPECT_LE(window->font().pointSizeF(), 8);
            EXPECT_GE(window->font().pointSizeF(), 6);  // still readable
        } else {
            EXPECT_EQ(QFontInfo(window->font()).family().toStdString(), "Liberation Sans");
            EXPECT_EQ(window->font().pointSizeF(), 8);
        }
        // A text fits when its advance is within room and its line height is within the control's
        // height. A failure names the control, and the text for the width check.
        const auto fits = [](const QWidget* control, const QString& text, int room) {
            const QFontMetrics metrics(control->font());
            EXPECT_LE(metrics.horizontalAdvance(text), room) << control->objectName().toStdString() << " " << text.toStdString();
            EXPECT_LE(metrics.height(), control->height()) << control->objectName().toStdString();
        };
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (!label->text().isEmpty()) fits(label, label->text(), label->contentsRect().width());
        for (const QLineEdit* edit : window->findChildren<QLineEdit*>()) {
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
            const QRect inside = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            fits(edit, edit->text(), inside.width() - 4);  // the box keeps two pixels free each side
        }
        for (const QPushButton* button : window->findChildren<QPushButton*>()) {
            QStyleOptionButton option;
            option.initFrom(button);
            // The option is built as for an auto-default button, so the contents rectangle is
            // measured as the style lays out such a button.
            option.features = QStyleOptionButton::AutoDefaultButton;
            const QRect inside = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // The '&' that marks an access key is not drawn, so "&Produce PDF" is measured as
            // "Produce PDF".
            fits(button, QString(button->text()).remove(u'&'), inside.width());
        }
        for (const QComboBox* list : window->findChildren<QComboBox*>()) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            const QRect field =
                list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
            // The item is drawn one pixel in from each side of the field.
            for (int i = 0; i < list->count(); ++i) fits(list, list->itemText(i), field.width() - 2);
        }
    }
}

// Pixels where two pictures of one control differ in any colour by at least a sixth of the range.
int changedPixels(const QImage& a, const QImage& b) {
    // Only the area both images cover is compared. A pixel counts when any one channel differs by
    // 42 or more, about a sixth of 255.
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) >= 42)
                ++count;
        }
    return count;
}

TEST_F(Window, TabVisitsOnlyControlsThatShowTheFocusAndWrapsAround) {
    load();
    show();
    // The lists as they stand, Paper size after Rotation, then the buttons.
    const QStringList order{"txtCreator", "txtKeywords", "txtSubject",  "txtTitle",    "txtFilename",
                            "btnOpen",    "txtOutputFile", "btnSave",   "cmbFont",     "cmbFontSize",
                            "cmbRotation", "cmbPageSize", "chkHighlight", "btnConvert", "btnClose", "txtAuthor"};
    QStringList visited;
    // One Tab per entry, starting from txtAuthor, which holds the focus after show. The sixteenth
    // Tab must wrap back to txtAuthor.
    for (qsizetype i = 0; i < order.size(); ++i) {
        QWidget* before = QApplication::focusWidget();
        QTest::keyClick(before, Qt::Key_Tab);
        visited << focused();
        // The control looks different with the focus than without it.
        QWidget* now = QApplication::focusWidget();
        // If the focus stayed put or went nowhere, there is nothing to compare; the order check
        // below reports that case.
        if (now == nullptr || now == before) continue;
        // The control is grabbed once after the focus goes back to the previous control, and again
        // once it has the focus.
        before->setFocus();
        const QImage unfocused = now->grab().toImage();
        now->setFocus();
        const QImage withFocus = now->grab().toImage();
        // The threshold is half the control's width plus height. For the 90 by 28 Produce button
        // that is (90 + 28) / 2 = 59 changed pixels.
        EXPECT_GE(changedPixels(unfocused, withFocus), (now->width() + now->height()) / 2)
            << now->objectName().toStdString() << " shows no focus";
    }
    EXPECT_EQ(visited, order);
    // Nothing else takes the focus from the keyboard; the banner takes it in no way.
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        // Any visible, enabled widget that accepts Tab focus must be one of the controls in the
        // order.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window.get()) && widget->isEnabled()) {
            EXPECT_TRUE(order.contains(widget->objectName())) << widget->objectName().toStdString();
        }
    }
    // The banner and its parts refuse focus in every way, not only from the Tab key.
    for (const char* name : {"frmTitle", "lblCaption", "Picture1", "imgIcon"})
        EXPECT_EQ(control(name)->focusPolicy(), Qt::NoFocus) << name;
}

// Pixels where two pictures of one control differ in brightness by at least half the range.
int starkDifferences(const QImage& a, const QImage& b) {
    // Only the overlapping area is compared. A pixel counts when its gray level differs by at
    // least 128, half of 255.
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) >= 128) ++count;
    return count;
}

TEST_F(Window, TheFocusedButtonLooksDifferentFromTheDefaultOne) {
    load();
    show();
    auto* produce = control<QPushButton>("btnConvert");
    const QImage defaultOnly = produce->grab().toImage();
    control("chkHighlight")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focused(), "btnConvert");
    // For the 90 by 28 button, the threshold below is (90 + 28) * 2 / 3 / 2 = 39 stark pixels. A
    // faint tint cannot reach that many.
    const QImage focusedToo = produce->grab().toImage();
    // A mark around the caption, not a tint: at least a third of its outline.
    EXPECT_GE(starkDifferences(defaultOnly, focusedToo), (produce->width() + produce->height()) * 2 / 3 / 2)
        << "no visible focus";
    // The platform's style still draws the button.
    const auto* style = qobject_cast<const QProxyStyle*>(produce->style());
    ASSERT_NE(style, nullptr);
    // The proxy style must wrap the application's own style, which is compared by its name.
    EXPECT_EQ(style->baseStyle()->name(), QApplication::style()->name());
}

TEST_F(Window, EnteringATextBoxSelectsItsWholeText) {
    load();
    show();
    box("txtSubject")->setText("old subject");
    box("txtKeywords")->setFocus();
    QTest::keyClick(box("txtKeywords"), Qt::Key_Tab);
    ASSERT_EQ(focused(), "txtSubject");
    EXPECT_EQ(box("txtSubject")->selectedText(), "old subject");
    // Typing replaces the selection, so "old subject" becomes "new" rather than being extended.
    QTest::keyClicks(box("txtSubject"), "new");
    EXPECT_EQ(box("txtSubject")->text(), "new");

    box("txtOutputFile")->setText("chosen.pdf");
    box("txtOutputFile")->setFocus(Qt::OtherFocusReason);  // any way in, not only Tab
    EXPECT_EQ(box("txtOutputFile")->selectedText(), "chosen.pdf");
}

TEST_F(Window, KeysReachTheButtons) {
    const struct {
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* outcome;  // "convert": the names check speaks; "open"/"save": a chooser; "close"
    } cases[] = {
        {"txtAuthor", Qt::Key_Return, Qt::NoModifier, "convert"},
        {"txtFilename", Qt::Key_Enter, Qt::KeypadModifier, "convert"},
        {"cmbFontSize", Qt::Key_Return, Qt::NoModifier, "convert"},
        {"cmbPageSize", Qt::Key_Return, Qt::NoModifier, "convert"},
        {"btnOpen", Qt::Key_Return, Qt::NoModifier, "open"},
        {"btnSave", Qt::Key_Return, Qt::NoModifier, "save"},
        {"btnClose", Qt::Key_Return, Qt::NoModifier, "close"},
        {"txtTitle", Qt::Key_P, Qt::AltModifier, "convert"},
        {"txtTitle", Qt::Key_B, Qt::AltModifier, "open"},
        {"txtTitle", Qt::Key_O, Qt::AltModifier, "save"},
        {"cmbFont", Qt::Key_Escape, Qt::NoModifier, "close"},
        {"txtAuthor", Qt::Key_Escape, Qt::NoModifier, "close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " " + QKeySequence(c.key | c.modifiers).toString().toStdString());
        // Each case starts with empty records and a freshly loaded window, so one case's box,
        // chooser or unload cannot leak into the next.
        messages.shown.clear();
        dialogs.asked.clear();
        load();
        show();
        control(c.focus)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        // An access key presses its button the way a click looks: a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty() || !dialogs.asked.empty() || window->unloaded(); }));
        const std::string outcome = c.outcome;
        // Both names are empty, so every convert outcome stops at the names check with that single
        // prompt. Every other outcome shows no box at all.
        EXPECT_EQ(messages.prompts(),
                  outcome == "convert" ? std::vector<std::string>{"Please specify file names."}
                                       : std::vector<std::string>{});
        EXPECT_EQ(dialogs.asked.size() == 1 ? dialogs.asked.front().first : "", outcome == "open" || outcome == "save" ? outcome : "");
        // Only the close outcome may unload the window.
        EXPECT_EQ(window->unloaded(), outcome == "close");
    }
}

TEST_F(Window, ClosingTheWindowEndsTheProgram) {
    load();
    show();
    bool ended = false;
    // No events are processed between close and the check, so windowUnloaded has to be emitted
    // within close itself.
    QObject::connect(window.get(), &formConvertToPDF::windowUnloaded, [&] { ended = true; });
    window->close();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(window->unloaded());
}

TEST_F(Window, BothNamesAreNeededBeforeAnythingIsWritten) {
    const std::string input = dir.write("in.txt", "text\n");
    // Each pair leaves one or both names empty. Each must produce only the exclamation box, no
    // out.pdf and a window that is still loaded.
    for (const auto& [in, out] : {std::pair{input, std::string()}, std::pair{std::string(), std::string("out.pdf")},
                                  std::pair{std::string(), std::string()}}) {
        messages.shown.clear();
        load();
        names(in, out);
        produce();
        EXPECT_EQ(messages.shown, (std::vector<std::pair<std::string, int>>{{"Please specify file names.", MB_OK | MB_ICONEXCLAMATION}}));
        EXPECT_FALSE(fs::exists("out.pdf"));
        EXPECT_FALSE(window->unloaded());
    }
}

TEST_F(Window, AFinishedDocumentIsOfferedToTheViewer) {
    dir.write("in.txt", "Hello\r\nWorld\r\n");
    // The path in this box is the absolute path built from dir. The done question, in contrast, is
    // built by done from the relative name.
    const std::string noViewer =
        "No program to open PDF files was found.\r\rThe PDF file is '" + dir.path("out file.pdf") + "'.";
    const struct {
        int answer;
        bool viewerInstalled;
        bool opened;
        bool toldNoViewer;
    } cases[] = {
        {IDYES, true, true, false},
        {IDNO, true, false, false},
        {IDYES, false, true, true},  // asked, and nothing took it
        {IDNO, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + (c.viewerInstalled ? " with a viewer" : " without a viewer"));
        messages.shown.clear();
        opener.opened.clear();
        // The answer is given to every yes/no box, and viewerInstalled becomes the opener's return
        // value.
        messages.answer = c.answer;
        opener.viewerInstalled = c.viewerInstalled;
        load();
        names("in.txt", "out file.pdf");
        box("txtTitle")->setText("Greeting");
        produce();
        // The done question uses style 292, the question with Yes and No that the MessageBoxes
        // table defines. The no-viewer box follows only after Yes, when the opener then fails.
        std::vector<std::pair<std::string, int>> shown{{done("out file.pdf"), 292}};
        if (c.toldNoViewer) shown.emplace_back(noViewer, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(messages.shown, shown);
        // The opener receives the output name as it was typed, relative, not made absolute.
        EXPECT_EQ(opener.opened, c.opened ? std::vector<std::string>{"out file.pdf"} : std::vector<std::string>{});
        EXPECT_EQ(test::structureProblem(readFile("out file.pdf")), "");
        EXPECT_EQ(test::pageTexts(readFile("out file.pdf")), (test::Pages{{"Hello", "World"}}));
        // The window stays as it was, ready for another run.
        EXPECT_FALSE(window->unloaded());
        EXPECT_EQ(box("txtFilename")->text(), "in.txt");
        EXPECT_EQ(box("txtOutputFile")->text(), "out file.pdf");
        EXPECT_EQ(box("txtTitle")->text(), "Greeting");
        EXPECT_EQ(list("cmbFont")->currentText(), "Times-Roman");
    }
}

TEST_F(Window, AFailedConversionAsksNothing) {
    dir.write("empty.txt", "");
    dir.write("same.txt", "text\n");
    // A missing input, an empty input, and an output that names the input. Each shows only its own
    // message, opens nothing and writes no out.pdf.
    for (const auto& [in, out, message] : {
             std::tuple{"missing.txt", "out.pdf", "File 'missing.txt' does not exist."},
             std::tuple{"empty.txt", "out.pdf", "File 'empty.txt' is empty."},
             std::tuple{"same.txt", "./same.txt", "Output file './same.txt' is the input file."},
         }) {
        messages.shown.clear();
        messages.answer = IDYES;
        load();
        names(in, out);
        produce();
        // prompts leaves out any later question, so exactly one message means no done question
        // followed the failure.
        EXPECT_EQ(messages.prompts(), std::vector<std::string>{message});
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_FALSE(window->unloaded());
        EXPECT_FALSE(fs::exists("out.pdf"));
    }
    // "./same.txt" differs from "same.txt" as text but names the same file. It is refused, and the
    // input keeps its bytes.
    EXPECT_EQ(readFile("same.txt"), "text\n");
}

TEST_F(Window, ALongConversionLeavesTheWindowAnsweringAndShowsThatItIsBusy) {
    // held is not released until later in the test, so the conversion blocks inside convert while
    // the test drives the window.
    converter = &held;
    held.result.completed = true;
    held.result.pages = 1;
    load();
    show();
    names("in.txt", "out.pdf");
    box("txtAuthor")->setText("Ann");
    auto* produce = control<QPushButton>("btnConvert");
    produce->setFocus();
    const QStringList buttons{"btnOpen", "btnSave", "btnConvert", "btnClose"};
    const auto enabledButtons = [&] {
        QStringList enabled;
        for (const QString& name : buttons)
            if (control(name.toLatin1().constData())->isEnabled()) enabled << name;
        return enabled;
    };
    const auto progressShown = [&] {
        const auto* progress = window->findChild<QProgressDialog*>();
        return progress != nullptr && progress->isVisible();
    };

    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(produce, Qt::Key_Space);  // returns while the conversion is held
    ASSERT_TRUE(window->converting());
    // Every button is disabled while the conversion runs, so none can start a second run or close
    // the window.
    EXPECT_EQ(enabledButtons(), QStringList{});
    // The progress must not be visible yet. This is checked only when the key press returned at
    // least 100 ms before kProgressDelayMs, so a slow machine does not fail it.
    if (clock.elapsed() < formConvertToPDF::kProgressDelayMs - 100) {
        EXPECT_FALSE(progressShown());
    }
    // The event loop goes on: the progress shows once half a second has passed.
    EXPECT_TRUE(QTest::qWaitFor(progressShown));
    EXPECT_GE(clock.elapsed(), formConvertToPDF::kProgressDelayMs - 5);  // timers round to milliseconds
    const auto* progress = window->findChild<QProgressDialog*>();
    EXPECT_EQ(progress->windowTitle(), "Quorvel PDF Converter");
    EXPECT_EQ(progress->maximum(), 0);  // busy, not counting
    EXPECT_TRUE(messages.shown.empty());
    // The window takes typing meanwhile; nothing can start a second run or close it.
    QTest::keyClicks(box("txtTitle"), "typed meanwhile");
    EXPECT_EQ(box("txtTitle")->text(), "typed meanwhile");
    // Return would press the default Produce button, which is disabled, so no second conversion is
    // asked for; held.asked stays at one entry.
    QTest::keyClick(box("txtTitle"), Qt::Key_Return);
    // Esc only asks whether to stop; answered no, the run goes on.
    QTest::keyClick(box("txtTitle"), Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_FALSE(window->unloaded());
    // Esc and Return together still leave exactly one request with the converter.
    EXPECT_EQ(held.asked().size(), 1u);

    held.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->converting(); }));
    ASSERT_FALSE(messages.prompts().empty());
    EXPECT_TRUE(messages.prompts().front().starts_with("Stop producing the PDF file?"));
    // Exactly two prompts: the stop question raised by Esc, then the done question once the
    // released run returns.
    EXPECT_EQ(messages.prompts().back(), done("out.pdf"));
    EXPECT_EQ(messages.prompts().size(), 2u);
    EXPECT_FALSE(progressShown());
    EXPECT_EQ(enabledButtons(), buttons);
    EXPECT_EQ(focused(), "btnConvert");  // the focus comes back to the button that gave it away
    EXPECT_FALSE(window->unloaded());
    EXPECT_TRUE(window->lastCompleted());

    // What the window asked for: its names and choices, as they were at the click.
    const auto asked = held.asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].input, "in.txt");
    EXPECT_EQ(asked[0].output, "out.pdf");
    const ConversionOptions& options = asked[0].options;
    EXPECT_EQ(options.font, "Times-Roman");
    EXPECT_EQ(options.size, 10);
    EXPECT_EQ(options.rotation, 0);
    EXPECT_EQ(options.paperWidth, 8.5);
    EXPECT_EQ(options.paperHeight, 11.0);
    // These are the defaults: Times-Roman, 10 points, rotation 0, and the first paper item, 8.5 by
    // 11 inches, with a tab size of 8.
    EXPECT_EQ(options.tabSize, 8);
    EXPECT_EQ(options.information.author, "Ann");
    // The title is empty even though "typed meanwhile" was typed during the run, because the
    // options were taken from the boxes at the click.
    EXPECT_EQ(options.information.title, "");
    EXPECT_EQ(options.information.creator, "Quorvel PDF Converter v2.0");
    EXPECT_FALSE(options.highlight);
}

TEST_F(Window, TheHighlightBoxAsksForHighlightingByTheFileName) {
    converter = &held;
    // Released before the click, so the conversion returns at once.
    held.release();
    held.result.completed = true;
    load();
    control<QCheckBox>("chkHighlight")->setChecked(true);
    names("main.c", "out.pdf");
    produce();
    const auto asked = held.asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].options.highlight);
    EXPECT_EQ(asked[0].options.highlightLanguage, "");  // told by the file name
}

TEST_F(Window, TheDoneMessageTellsWhatBecameAQuestionMark) {
    // An unassigned code, which no font has: a real run, then a run with two notes.
    dir.write("in.txt", "Hello \xCD\xB8\n");
    load();
    names("in.txt", "out.pdf");
    produce();
    ASSERT_EQ(messages.prompts().size(), 1u);
    const std::string prompt = messages.prompts()[0];
    // The first paragraph of the done question; any notes about characters come between it and the
    // question.
    const std::string head = "PDF file '" + std::filesystem::absolute("out.pdf").string() + "' is done.\r\r";
    EXPECT_TRUE(prompt.starts_with(head)) << prompt;
    EXPECT_TRUE(prompt.ends_with("\r\rDo you want to open the generated PDF file?")) << prompt;
    EXPECT_NE(prompt.find("1 character is not assigned in Unicode, so no font has it; it was written as \"?\""),
              std::string::npos)
        << prompt;

    messages.shown.clear();
    converter = &held;
    held.release();
    held.result.completed = true;
    held.result.missingCharacters = 3;
    held.result.notice = "3 characters have no glyph.\nThe text is not valid UTF-16.";
    load();
    names("in.txt", "out.pdf");
    produce();
    // The notice's "\n" becomes the box's paragraph break "\r\r": "...no glyph.\nThe text..." is
    // shown as "...no glyph.\r\rThe text...".
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{head + "3 characters have no glyph.\r\rThe text is not valid "
                                                                  "UTF-16.\r\rDo you want to open the generated PDF file?"});
}

TEST_F(Window, AQuickConversionShowsNoProgress) {
    converter = &held;
    held.release();
    held.result.completed = true;
    load();
    show();
    bool progressSeen = false;
    // The check runs when conversionFinished is emitted, and looks for a progress dialog that
    // exists at all, not only for a visible one.
    QObject::connect(window.get(), &formConvertToPDF::conversionFinished,
                     [&] { progressSeen = window->findChild<QProgressDialog*>() != nullptr; });
    names("in.txt", "out.pdf");
    produce();
    EXPECT_FALSE(progressSeen);
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{done("out.pdf")});
}

TEST_F(Window, ClosingDuringAConversionClosesOnceItIsDone) {
    converter = &held;
    held.result.completed = true;
    load();
    show();
    names("in.txt", "out.pdf");
    control<QPushButton>("btnConvert")->click();
    ASSERT_TRUE(window->converting());
    // Closing during a run is held back. The window stays visible and loaded until the conversion
    // ends, then unloads without asking anything or opening the document.
    window->close();
    EXPECT_FALSE(window->unloaded());
    EXPECT_TRUE(window->isVisible());
    held.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->unloaded(); }));
    EXPECT_TRUE(messages.shown.empty());  // nothing to ask of a user who has gone
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(Window, TheFailureHasAnErrorBoxOfItsOwn) {
    // A run stops at its first failure: one box, its lines as the box breaks them.
    converter = &held;
    held.release();
    held.result.error = ErrorCode::unreadable;
    held.result.message = "File 'in.txt' could not be read.\nInput/output error";
    held.result.failurePath = "in.txt";
    // The failure list holds just the one message, so exactly one box is expected.
    held.result.failures = {held.result.message};
    load();
    names("in.txt", "out.pdf");
    produce();
    // The "\n" in the message becomes "\r" in the box. The style is OK with the error icon, not
    // the done question.
    EXPECT_EQ(messages.shown, (std::vector<std::pair<std::string, int>>{
                                  {"File 'in.txt' could not be read.\rInput/output error", MB_OK | MB_ICONERROR}}));
    EXPECT_FALSE(window->lastCompleted());
    EXPECT_FALSE(window->unloaded());
}

TEST_F(Window, EveryListChoiceReachesTheDocument) {
    dir.write("in.txt", "text\n");
    // The numbers are indexes into the font, size, rotation and paper lists. For paper 1 (8.5" x
    // 14") the MediaBox is 8.5*72 by 14*72 = 612 by 1008 points, and paper 2 (14" x 11") gives
    // 1008 by 792. Rotation 360 is written as it stands.
    const struct {
        int font, size, rotation, paper;
        const char* basefont;
        const char* tf;
        const char* rotate;
        const char* mediaBox;
    } cases[] = {
        {0, 0, 0, 0, "/BaseFont /Courier", "/F1 8 Tf", "/Rotate 0", "/MediaBox [ 0 0 612 792 ]"},
        {1, 1, 1, 1, "/BaseFont /Times-Roman", "/F1 10 Tf", "/Rotate 90", "/MediaBox [ 0 0 612 1008 ]"},
        {2, 2, 2, 2, "/BaseFont /Arial", "/F1 12 Tf", "/Rotate 180", "/MediaBox [ 0 0 1008 792 ]"},
        {0, 3, 4, 0, "/BaseFont /Courier", "/F1 14 Tf", "/Rotate 360", "/MediaBox [ 0 0 612 792 ]"},
        {1, 4, 0, 1, "/BaseFont /Times-Roman", "/F1 16 Tf", "/Rotate 0", "/MediaBox [ 0 0 612 1008 ]"},
        {2, 5, 1, 2, "/BaseFont /Arial", "/F1 18 Tf", "/Rotate 90", "/MediaBox [ 0 0 1008 792 ]"},
        {0, 6, 2, 0, "/BaseFont /Courier", "/F1 20 Tf", "/Rotate 180", "/MediaBox [ 0 0 612 792 ]"},
        {1, 2, 3, 3, "/BaseFont /Times-Roman", "/F1 12 Tf", "/Rotate 270", "/MediaBox [ 0 0 595 842 ]"},
        {2, 0, 4, 4, "/BaseFont /Arial", "/F1 8 Tf", "/Rotate 360", "/MediaBox [ 0 0 420 595 ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tf);
        load();
        names("in.txt", "out.pdf");
        list("cmbFont")->setCurrentIndex(c.font);
        list("cmbFontSize")->setCurrentIndex(c.size);
        list("cmbRotation")->setCurrentIndex(c.rotation);
        list("cmbPageSize")->setCurrentIndex(c.paper);
        // Each information box gets its own name plus " (x)". The PDF must show the parentheses
        // escaped with backslashes, and the Creator must keep its default.
        for (const char* name : {"txtAuthor", "txtKeywords", "txtSubject", "txtTitle"})
            box(name)->setText(QString::fromLatin1(name) + " (x)");
        produce();
        const std::string pdf = readFile("out.pdf");
        for (const char* expected : {c.basefont, c.tf, c.rotate, c.mediaBox, "/Author (txtAuthor \\(x\\))",
                                     "/Creator (Quorvel PDF Converter v2.0)", "/Keywords (txtKeywords \\(x\\))",
                                     "/Subject (txtSubject \\(x\\))", "/Title (txtTitle \\(x\\))"})
            EXPECT_NE(pdf.find(expected), std::string::npos) << expected;
    }
}

TEST_F(Window, AfterACommandLineThatConvertedNothingTheWindowAsksAsUsual) {
    // A name too short to make an output name from, one that is no file yet
    // and an empty file: none of them is remembered, so the window's own
    // conversions, also one that writes exactly that name, end with the question.
    dir.write("in.txt", "text\n");
    dir.write("ab", "short\n");
    dir.write("empty.txt", "");
    const struct {
        const char* arguments;
        const char* output;
    } cases[] = {
        {"ab", "ab.pdf"},
        {"ab", "ab"},
        {"later.pdf", "later.pdf"},
        {"empty.txt", "empty.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        messages.shown.clear();
        load(QString::fromUtf8(c.arguments));
        ASSERT_FALSE(window->unloaded());
        // None of these arguments converted anything, so the input box stays empty.
        EXPECT_EQ(box("txtFilename")->text(), "");
        names("in.txt", c.output);
        produce();
        EXPECT_EQ(messages.prompts(), std::vector<std::string>{done(c.output)});
        EXPECT_FALSE(window->unloaded());
        EXPECT_EQ(test::structureProblem(readFile(c.output)), "");
        // The output now exists. The second run overwrites it and must end with the same question
        // again.
        produce();  // and again, now that the file is there
        EXPECT_EQ(messages.prompts(), (std::vector<std::string>{done(c.output), done(c.output)}));
        EXPECT_FALSE(window->unloaded());
        fs::remove(c.output);
        // The case that writes to "ab" replaces that input's content, and the removal above
        // deletes the file, so ab is written again for the next case.
        dir.write("ab", "short\n");
    }
}

TEST_F(Window, BrowseForInputProposesAnOutputBesideIt) {
    // The proposal replaces the last three characters of the chosen name with "pdf":
    // "/docs/readme.text" becomes "/docs/readme.tpdf", and "README" becomes "REApdf". A
    // two-character name such as "ab" becomes the input but leaves the typed output. An empty
    // answer, a cancel, changes neither box.
    const struct {
        const char* chosen;
        const char* output;
    } cases[] = {
        {"/docs/notes.txt", "/docs/notes.pdf"},
        {"/docs/readme.text", "/docs/readme.tpdf"},
        {"README", "REApdf"},
        {"ab", "typed.pdf"},  // too short to propose anything
        {"", "typed.pdf"},    // cancelled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs.asked.clear();
        load();
        names("typed.txt", "typed.pdf");
        dialogs.answer = c.chosen;
        control<QPushButton>("btnOpen")->click();
        ASSERT_EQ(dialogs.asked.size(), 1u);
        const auto& [kind, question] = dialogs.asked.front();
        EXPECT_EQ(kind, "open");
        EXPECT_EQ(question.owner, window.get());
        EXPECT_EQ(question.title, "Select a text file");
        EXPECT_EQ(question.initialDir, "");
        EXPECT_EQ(question.filters,
                  (std::vector<FileFilter>{{"Text files (*.txt)", "*.txt"}, {"All files (*.*)", "*.*"}}));
        // A chosen name always becomes the input. After a cancel, the typed name stays.
        EXPECT_EQ(box("txtFilename")->text(), *c.chosen ? c.chosen : "typed.txt");
        EXPECT_EQ(box("txtOutputFile")->text(), c.output);
    }
}

TEST_F(Window, BrowseForOutputStartsAtTheProposedOutputAndTakesTheChosenName) {
    const std::string here = fs::current_path().string();
    // An output with a folder splits into that folder and its file name, so "/docs/old/report.pdf"
    // gives "/docs/old" and "report.pdf". A relative output starts in the current folder. Without
    // an output, the input's Browse proposal is used: "/docs/notes.txt" gives "/docs" and
    // "notes.pdf". An empty or two-letter input gives neither.
    const struct {
        const char* input;
        const char* output;
        const char* chosen;
        std::string folder;  // where the chooser starts
        const char* name;    // the name it proposes
    } cases[] = {
        {"typed.txt", "typed.pdf", "/docs/report.pdf", here, "typed.pdf"},
        {"typed.txt", "typed.pdf", "", here, "typed.pdf"},  // cancelled
        {"typed.txt", "/docs/old/report.pdf", "", "/docs/old", "report.pdf"},
        {"/docs/notes.txt", "", "", "/docs", "notes.pdf"},  // no output yet: Browse's proposal for the input
        {"", "", "", "", ""},
        {"ab", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " / " + c.output);
        dialogs.asked.clear();
        load();
        names(c.input, c.output);
        dialogs.answer = c.chosen;
        control<QPushButton>("btnSave")->click();
        ASSERT_EQ(dialogs.asked.size(), 1u);
        const auto& [kind, question] = dialogs.asked.front();
        EXPECT_EQ(kind, "save");
        EXPECT_EQ(question.title, "Save PDF As");
        EXPECT_EQ(question.initialDir, c.folder);
        EXPECT_EQ(question.defaultName, c.name);
        EXPECT_EQ(question.defaultSuffix, "pdf");
        EXPECT_EQ(question.filters, (std::vector<FileFilter>{{"Portable Document Format files (*.pdf)", "*.pdf"}}));
        EXPECT_EQ(box("txtFilename")->text(), c.input);
        EXPECT_EQ(box("txtOutputFile")->text(), *c.chosen ? c.chosen : c.output);
    }
}

TEST_F(Window, ATypedHomeFolderIsExpandedInBothFileBoxes) {
    const QByteArray home = qgetenv("HOME");
    // HOME points at the temporary folder, so "~/" expands to it. The old value is put back at the
    // end of the test.
    qputenv("HOME", QByteArray::fromStdString(fs::current_path().string()));
    dir.write("in.txt", "text\n");
    load();
    names("~/in.txt", "~/out.pdf");
    // Producing expands "~" in both file boxes before the conversion, and the boxes then show the
    // full paths.
    produce();
    EXPECT_EQ(box("txtFilename")->text().toStdString(), dir.path("in.txt"));
    EXPECT_EQ(box("txtOutputFile")->text().toStdString(), dir.path("out.pdf"));
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{done("out.pdf")});
    EXPECT_EQ(test::structureProblem(readFile("out.pdf")), "");

    // Leaving a box shows the expanded name; the save chooser starts there.
    show();
    // Leaving the output box, by moving the focus to txtAuthor, expands its text.
    box("txtOutputFile")->setFocus();
    box("txtOutputFile")->setText("~/later.pdf");
    box("txtAuthor")->setFocus();
    EXPECT_EQ(box("txtOutputFile")->text().toStdString(), dir.path("later.pdf"));
    box("txtOutputFile")->setText("~/chosen.pdf");
    control<QPushButton>("btnSave")->click();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // The box still holds "~/chosen.pdf", because it never lost the focus again. The chooser is
    // nevertheless given the expanded folder and the plain file name.
    EXPECT_EQ(dialogs.asked.front().second.initialDir, fs::current_path().string());
    EXPECT_EQ(dialogs.asked.front().second.defaultName, "chosen.pdf");
    qputenv("HOME", home);
}

TEST_F(Window, AFileDroppedOnTheWindowOrAnyTextBoxBecomesTheInput) {
    fs::create_directory("folder");
    const std::string local = dir.path("My Notes.txt");
    // Only a single local file is taken. A web link, two files and a folder are all refused. When
    // a drag carries a local file URL together with different plain text, the URL decides and the
    // text is ignored.
    const struct {
        const char* what;
        QList<QUrl> urls;
        const char* text;  // plain text the drag carries as well
        bool taken;
    } drags[] = {
        {"a local file", {QUrl::fromLocalFile(QString::fromStdString(local))}, nullptr, true},
        {"a local file and its URL as text", {QUrl::fromLocalFile(QString::fromStdString(local))},
         "file:///elsewhere/My%20Notes.txt", true},
        {"a web link", {QUrl("https://example.org/notes.txt")}, "https://example.org/notes.txt", false},
        {"two files", {QUrl::fromLocalFile("/docs/a.txt"), QUrl::fromLocalFile("/docs/b.txt")}, nullptr, false},
        {"a folder", {QUrl::fromLocalFile(QString::fromStdString(dir.path("folder")))}, nullptr, false},
    };
    const char* const targets[] = {"formConvertToPDF", "txtAuthor",   "txtCreator",   "txtKeywords",
                                   "txtSubject",       "txtTitle",    "txtFilename",  "txtOutputFile"};
    const char* const information[] = {"txtAuthor", "txtCreator", "txtKeywords", "txtSubject", "txtTitle"};
    for (const auto& d : drags)
        for (const char* target : targets) {
            SCOPED_TRACE(std::string(d.what) + " on " + target);
            load();
            show();
            for (const char* name : information) box(name)->setText(QString::fromLatin1(name));
            names("typed.txt", "typed.pdf");
            // The window's own object name means the drop goes to the window itself; any other
            // name means the child with that name.
            QWidget* on = QString::fromLatin1(target) == window->objectName() ? window.get() : control(target);
            QMimeData data;
            data.setUrls(d.urls);
            if (d.text) data.setText(QString::fromLatin1(d.text));
            const QPoint at = on == window.get() ? QPoint(10, 10) : on->rect().center();
            // Enter, move and drop are sent in that order, directly to the target. Each must be
            // accepted exactly when the drag is taken.
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(on, &enter);
            EXPECT_EQ(enter.isAccepted(), d.taken);
            QDragMoveEvent move(at + QPoint(1, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(on, &move);
            EXPECT_EQ(move.isAccepted(), d.taken);
            QDropEvent drop(QPointF(at + QPoint(1, 0)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(on, &drop);
            EXPECT_EQ(drop.isAccepted(), d.taken);
            // The local path, never a URL; the output proposed as Browse proposes it.
            EXPECT_EQ(box("txtFilename")->text().toStdString(), d.taken ? local : "typed.txt");
            // The output is proposed as Browse would propose it: "My Notes.txt" becomes "My
            // Notes.pdf" in the same folder.
            EXPECT_EQ(box("txtOutputFile")->text().toStdString(), d.taken ? dir.path("My Notes.pdf") : "typed.pdf");
            // The dropped file never lands in an information box as text.
            for (const char* name : information) EXPECT_EQ(box(name)->text(), QString::fromLatin1(name)) << name;
        }
}

// Drops the URLs on the window as a file manager would; true when it took them.
bool dropOn(QWidget* on, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = on->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &drop);
    // Taken only when both the enter and the drop were accepted. No move event is sent between
    // them.
    return enter.isAccepted() && drop.isAccepted();
}

TEST_F(Window, ADroppedFileUrlGivesItsPathWithItsBytesAsTheyAre) {
    // A name that is not UTF-8 (Latin-1's "é") and one with a space, each
    // converted from the name the drop gave.
    dir.write("caf\xE9.txt", "Latin-1 name\n");
    dir.write("My Notes.txt", "spaced name\n");
    const std::string here = fs::current_path().string();
    const std::string latin1 = here + "/caf\xE9.txt";
    const std::string spaced = here + "/My Notes.txt";
    const QString where = QString::fromStdString(here);
    // "%E9" must give the single byte E9 in the path, not its UTF-8 form C3 A9. "localhost" and an
    // empty host both count as local, and another host is refused. A path that is well formed but
    // names no file may be taken like any name.
    const struct {
        QString url;
        std::string path;  // empty: not taken
    } drops[] = {
        {"file://localhost" + where + "/My%20Notes.txt", spaced},
        {"file:///" + where.mid(1) + "/caf%E9.txt", latin1},
        {"file://localhost" + where + "/caf%E9.txt", latin1},
        {"file://" + where + "/caf%C3%A9.txt", ""},  // no such file: taken, as any name
        {"file://elsewhere" + where + "/My%20Notes.txt", ""},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.url.toStdString());
        messages.shown.clear();
        load();
        show();
        names("typed.txt", "typed.pdf");
        // StrictMode makes the URL parse exactly as written.
        const bool taken = dropOn(window.get(), {QUrl(d.url, QUrl::StrictMode)});
        if (d.path.empty()) {
            // The "%C3%A9" URL names no existing file. If it is taken, the box holds that UTF-8
            // path; if it is refused, the typed name stays.
            EXPECT_EQ(fileNameBytes(box("txtFilename")->text()), taken ? here + "/caf\xC3\xA9.txt" : "typed.txt");
            continue;
        }
        ASSERT_TRUE(taken);
        EXPECT_EQ(fileNameBytes(box("txtFilename")->text()), d.path);
        produce();
        // The last three characters are replaced, so "My Notes.txt" gives "My Notes.pdf".
        const std::string output = d.path.substr(0, d.path.size() - 3) + "pdf";
        EXPECT_EQ(messages.prompts(), std::vector<std::string>{done(output)});
        EXPECT_EQ(test::structureProblem(readFile(output)), "");
    }
}

TEST_F(Window, APastedPathLosesItsLineEnds) {
    dir.write("in.txt", "text\n");
    load();
    show();
    const struct {
        const char* box;
        const char* pasted;
        const char* kept;
    } pastes[] = {
        {"txtFilename", "in.txt\n", "in.txt"},
        {"txtFilename", "\r\nin.txt\r\n", "in.txt"},
        {"txtOutputFile", "out.pdf\n", "out.pdf"},
    };
    for (const auto& p : pastes) {
        SCOPED_TRACE(p.pasted);
        QLineEdit* target = box(p.box);
        target->setFocus();
        // The box is cleared first, so the paste alone decides its text.
        target->clear();
        QApplication::clipboard()->setText(QString::fromLatin1(p.pasted));
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        // Line ends are removed from both sides: "\r\nin.txt\r\n" leaves "in.txt".
        EXPECT_EQ(target->text(), p.kept);
    }
    box("txtTitle")->setText("Title\n");  // only the file boxes: a text box keeps what it is given
    EXPECT_EQ(box("txtTitle")->text(), "Title\n");
    produce();
    // Only the input and out.pdf are in the folder, so the conversion used the cleaned names and
    // no file name kept a line end.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "out.pdf"}));
}

TEST_F(Window, TheDoneMessageNamesTheFileWrittenNotTheBoxAsItIsNow) {
    converter = &held;
    held.result.completed = true;
    messages.answer = IDYES;
    load();
    show();
    names("in.txt", "out.pdf");
    control<QPushButton>("btnConvert")->click();
    ASSERT_TRUE(window->converting());
    // The output box changes while the conversion is blocked.
    box("txtOutputFile")->setText("changed meanwhile.pdf");
    held.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->converting(); }));
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{done("out.pdf")});
    // Both the done question and the viewer use the name taken at the click.
    EXPECT_EQ(opener.opened, std::vector<std::string>{"out.pdf"});
}

// Stands in for the library: runs until it is asked to stop (or, not to hang
// a failing test, ten seconds), then ends as the library does when stopped.
class StoppableConverter final : public DocumentConverter {
public:
    // Polls every 5 ms for the stop request passed in the options, for finish, or for the
    // ten-second limit. A stop and the limit both end as stopped.
    ConversionResult convert(const std::string&, const std::string&, const ConversionOptions& options) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(options.stopRequest != nullptr && options.stopRequest->load()) && !finish &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ConversionResult result;
        // finish wins even when a stop was also asked for.
        if (finish) {
            result.completed = true;
        } else {
            result.error = ErrorCode::stopped;
            result.message = "The conversion was stopped before its document was complete.";
        }
        return result;
    }
    std::atomic<bool> finish{false};
};

TEST_F(Window, EscAsksToStopARunningConversion) {
    const std::string question = "Stop producing the PDF file?\r\rThe output file is left as it was before.";
    // Yes stops the run. After No, the test sets finish, so the run completes and the document is
    // offered as usual.
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        StoppableConverter stoppable;
        converter = &stoppable;
        messages.shown.clear();
        messages.answer = answer;
        load();
        show();
        names("in.txt", "out.pdf");
        control<QPushButton>("btnConvert")->click();
        ASSERT_TRUE(window->converting());
        // Esc goes to the focused widget, or to the window when no widget has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
        EXPECT_EQ(messages.shown, (std::vector<std::pair<std::string, int>>{{question, MB_QUESTION_NO_DEFAULT}}));
        EXPECT_FALSE(window->unloaded());  // Esc closes the window only when nothing runs
        if (answer == IDNO) stoppable.finish = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->converting(); }));
        // Stopped: nothing more to say; let run: the document is offered as ever.
        EXPECT_EQ(messages.prompts().size(), answer == IDYES ? 1u : 2u);
        EXPECT_EQ(window->lastCompleted(), answer == IDNO);
        EXPECT_FALSE(window->unloaded());
        // The converter goes back to the library and the window is destroyed before stoppable,
        // which is local to this iteration, goes out of scope.
        converter = &library;
        window.reset();
    }
}

// The real library stops too, and the old output stays.
TEST_F(Window, AStoppedConversionLeavesTheOldOutput) {
    std::string big;
    // About 400000 lines, so the real conversion is still running when Esc arrives.
    for (int i = 0; i < 400000; ++i) big += "A line of text that fills the page, number " + std::to_string(i) + "\n";
    dir.write("big.txt", big);
    dir.write("out.pdf", "the old output");
    messages.answer = IDYES;
    load();
    show();
    names("big.txt", "out.pdf");
    control<QPushButton>("btnConvert")->click();
    ASSERT_TRUE(window->converting());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
    // A 20-second limit, for a large input that has to notice the stop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->converting(); }, 20000));
    EXPECT_FALSE(window->lastCompleted());
    EXPECT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(readFile("out.pdf"), "the old output");
    // Nothing is left beside the old output, not even a partly written file.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.txt", "out.pdf"}));
}

TEST_F(Window, PlainTextStillDropsIntoATextBox) {
    load();
    show();
    QLineEdit* title = box("txtTitle");
    QMimeData data;
    data.setText("Dropped words");
    const QPoint at = title->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &drop);
    EXPECT_EQ(title->text(), "Dropped words");
    // Plain text typed into a box, with no file URL, never touches the input box.
    EXPECT_EQ(box("txtFilename")->text(), "");
}

TEST_F(Window, EveryControlHasAnAccessibleNameAndDescription) {
    load();
    const struct {
        const char* name;
        const char* spoken;  // what a screen reader calls it
        const char* label;   // the label that leads to it, if any
    } controls[] = {
        {"txtAuthor", "Author Name", "lblAuthor"},
        {"txtCreator", "Creator", "lblCreator"},
        {"txtKeywords", "Keywords", "lblKeyword"},
        {"txtSubject", "Subject", "lblSubject"},
        {"txtTitle", "Title", "lblTitle"},
        {"txtFilename", "Input File", "lblFilename"},
        {"txtOutputFile", "Output File", "lblOutputFile"},
        {"btnOpen", "Choose the input file", nullptr},
        {"btnSave", "Choose the output file", nullptr},
        {"cmbFont", "Font", nullptr},
        {"cmbFontSize", "Size", nullptr},
        {"cmbRotation", "Rotation", nullptr},
        {"cmbPageSize", "Paper size", nullptr},
        {"chkHighlight", "Highlight source code", nullptr},
        {"btnConvert", "Produce PDF", nullptr},
        {"btnClose", "Close", nullptr},
        {"lblAuthor", "Author Name", nullptr},
        {"lblCreator", "Creator", nullptr},
        {"lblKeyword", "Keywords", nullptr},
        {"lblSubject", "Subject", nullptr},
        {"lblTitle", "Title", nullptr},
        {"lblFilename", "Input File", nullptr},
        {"lblOutputFile", "Output File", nullptr},
        {"frmTitle", "Banner", nullptr},
        {"lblCaption", "Quorvel PDF Converter 2", nullptr},
        {"Picture1", "Program picture", nullptr},
        {"imgIcon", "Program picture", nullptr},
        {"frmSep", "Separator", nullptr},
    };
    QStringList named;
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = control(c.name);
        ASSERT_NE(widget, nullptr);
        named << c.name;
        // Each control's accessible interface must give the expected name and a non-empty
        // description.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromUtf8(c.spoken));
        EXPECT_FALSE(spoken->text(QAccessible::Description).isEmpty());
        if (c.label) {
            // A label that leads to a box is its buddy. It must also appear among the box's Label
            // relations, which is what a screen reader follows.
            EXPECT_EQ(control<QLabel>(c.label)->buddy(), widget);
            // The label's relation is what tells a screen reader where it belongs.
            bool labelled = false;
            for (const auto& [other, relation] : spoken->relations(QAccessible::Label))
                labelled = labelled || other->object() == control(c.label);
            EXPECT_TRUE(labelled);
        }
    }
    QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(window.get());
    EXPECT_EQ(whole->text(QAccessible::Name), "Quorvel PDF Converter v2.0");
    EXPECT_FALSE(whole->text(QAccessible::Description).isEmpty());
    // A list's chosen item is its value and the selected one of its items.
    for (const char* name : {"cmbFont", "cmbFontSize", "cmbRotation", "cmbPageSize"}) {
        SCOPED_TRACE(name);
        QComboBox* chosen = list(name);
        // The last item is chosen so that the value differs from each list's default. For the font
        // list, Arial replaces Times-Roman.
        chosen->setCurrentIndex(chosen->count() - 1);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(chosen);
        EXPECT_EQ(spoken->text(QAccessible::Value), chosen->currentText());
        // A list has one accessible child, its item list. Exactly the current item must be marked
        // selected among that child's items.
        ASSERT_EQ(spoken->childCount(), 1);
        QAccessibleInterface* items = spoken->child(0);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(spoken->indexOfChild(items), 0);
        QStringList selected;
        for (int i = 0; i < items->childCount(); ++i)
            if (items->child(i)->state().selected) selected << items->child(i)->text(QAccessible::Name);
        EXPECT_EQ(selected, QStringList{chosen->currentText()});
    }
    // No control of the window is left out of the table.
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        // Every named widget must be in the table. Names beginning "qt_" belong to Qt's own inner
        // widgets and are skipped.
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(u"qt_")) {
            EXPECT_TRUE(named.contains(widget->objectName())) << widget->objectName().toStdString();
        }
    }
}

TEST_F(Window, SaveChooserTakesATypedNameWithDoubleQuotesAsOneName) {
    dir.write("say \"hi\".pdf", "old");
    const struct {
        const char* typed;
        const char* chosen;
    } names[] = {
        {"d\"q", "d\"q.pdf"},
        {"\"quoted\"", "\"quoted\".pdf"},
        {"a \"b\" c.pdf", "a \"b\" c.pdf"},
        {"say \"hi\".pdf", "say \"hi\".pdf"},  // there already: replaced once the user agrees
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.typed);
        // The real Qt chooser is used here, not the scripted one, because the typed name's parsing
        // is what is under test.
        QtFileDialogs chooser;
        bool askedToReplace = false;
        // A zero-delay timer fires once the chooser's own modal loop is running, so the active
        // modal widget is the chooser.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(QString::fromStdString(dir.path(".")));
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromUtf8(n.typed));
            if (std::string(n.typed) == "d\"q") keepPicture(dialog, "save-chooser-quote");
            // A second timer, queued before accept, catches the replace confirmation if one
            // appears and presses Yes. If none appears, askedToReplace stays false.
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    askedToReplace = true;
                    keepPicture(box, "save-chooser-replace");
                    box->button(QMessageBox::Yes)->click();
                }
            });
            QMetaObject::invokeMethod(dialog, "accept");  // as the dialog's own button does
        });
        FileQuestion question;
        question.title = "Save PDF As";
        question.filters = {{"Portable Document Format files (*.pdf)", "*.pdf"}};
        question.defaultSuffix = "pdf";
        const std::string chosen = chooser.saveFile(question);
        // A name with double quotes is taken as one name, not a list, and ".pdf" is added when it
        // is missing: "d\"q" becomes "d\"q.pdf". A name that already ends in .pdf is left as
        // typed.
        EXPECT_EQ(fs::path(chosen).filename(), n.chosen);
        EXPECT_EQ(fs::path(chosen).parent_path(), fs::canonical(dir.path(".")));
        EXPECT_EQ(askedToReplace, std::string(n.chosen) == "say \"hi\".pdf");
    }
}

TEST_F(Window, SaveChooserAddsThePdfSuffixToATypedName) {
    QtFileDialogs chooser;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Save PDF As");
        dialog->setDirectory(QString::fromStdString(dir.path(".")));
        // "report" has no suffix, so the chooser's default suffix turns it into "report.pdf".
        dialog->selectFile("report");
        QMetaObject::invokeMethod(dialog, "accept");  // as the dialog's own button does
    });
    FileQuestion question;
    question.title = "Save PDF As";
    question.filters = {{"Portable Document Format files (*.pdf)", "*.pdf"}};
    question.defaultSuffix = "pdf";
    const std::string chosen = chooser.saveFile(question);
    EXPECT_EQ(fs::path(chosen).filename(), "report.pdf");
    EXPECT_EQ(fs::path(chosen).parent_path(), fs::canonical(dir.path(".")));
}

TEST(MessageBoxes, ShowTheTitleThePromptAndTheButtonsOfTheirStyle) {
    // Style 292 pairs the question icon with Yes and No, with No as the default. It is listed
    // twice so that each button is pressed once and gives its own answer.
    const struct {
        int style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton press;
        int answer;
    } cases[] = {
        {MB_OK, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {MB_OK | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {MB_OK | MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {292, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes, IDYES},
        {292, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No, IDNO},
    };
    // Sets the application icon, which each box must share, compared by cache key.
    setProgramIcon();
    // The title bar must hold the caption, in the bold face title bars use,
    // and at least three buttons as wide as the bar is high.
    QFont titleFace = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFace.setBold(true);
    const QFontMetrics title(titleFace);
    // The title font's bold caption width, plus room for three buttons each two line heights wide.
    const int captionWidth = title.horizontalAdvance("Quorvel PDF Converter") + 3 * 2 * title.height();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        QtMessageBox boxes;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "Quorvel PDF Converter");
            EXPECT_GE(box->width(), captionWidth);
            EXPECT_FALSE(box->windowIcon().isNull());
            EXPECT_EQ(box->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
            // The "\r\r" in the prompt becomes "\n\n". The markup is shown as plain text, not
            // rendered.
            EXPECT_EQ(box->text(), "First <b>line</b>\n\nThird");
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
            box->button(c.press)->click();
        });
        EXPECT_EQ(boxes.msgbox("First <b>line</b>\r\rThird", c.style), c.answer);
    }
}

TEST(MessageBoxes, FitTheScreenWhateverTheTextsLength) {
    setProgramIcon();
    std::string path = "/home/user";
    while (path.size() < 4000) path += "/a-folder-with-a-long-name";
    path += "/notes.pdf";
    // The many-lines prompt is 200 x's, then 80 line breaks, then "end": 283 characters in all.
    const struct {
        const char* picture;
        std::string prompt;
        int style;
    } boxes[] = {
        {"long-path", "File '" + path + "' could not be written.\rNo space left on device", MB_OK | MB_ICONERROR},
        {"many-lines", std::string(200, 'x') + std::string(80, '\r') + "end", MB_OK | MB_ICONEXCLAMATION},
        {"done", "PDF file '/home/user/out.pdf' is done.\r\rDo you want to open the generated PDF file?", 292},
        {"stop", "Stop producing the PDF file?\r\rThe output file is left as it was before.", 292},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.picture);
        QtMessageBox messages;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_LE(box->frameGeometry().height(), screen.height());
            EXPECT_LE(box->frameGeometry().width(), screen.width());
            QAbstractButton* button = box->buttons().front();
            EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
            // What is shortened keeps both ends, so the file stays recognisable.
            if (b.prompt.size() > 1000) {
                EXPECT_TRUE(box->text().startsWith("File '/home/user/a-folder")) << box->text().toStdString();
                EXPECT_TRUE(box->text().contains("notes.pdf' could not be written.")) << box->text().toStdString();
                EXPECT_TRUE(box->text().endsWith("\nNo space left on device")) << box->text().toStdString();
            } else if (b.prompt.size() < 200) {
                // A prompt under 200 characters only has '\r' turned into '\n'. The 283-character
                // many-lines prompt is checked only for fitting the screen.
                EXPECT_EQ(box->text(), QString::fromStdString(b.prompt).replace(u'\r', u'\n'));
            }
            keepPicture(box, b.picture);
            button->click();
        });
        messages.msgbox(b.prompt, b.style);
    }
}

// Stands in for the desktop's handler of file URLs.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void openFile(const QUrl& url) { urls << url; }
};

TEST_F(Window, ViewerIsHandedAnAbsoluteFileUrl) {
    UrlCatcher catcher;
    // File URLs go to the catcher's openFile slot instead of the desktop. The handler is removed
    // straight after the single call.
    QDesktopServices::setUrlHandler("file", &catcher, "openFile");
    EXPECT_TRUE(DesktopOpener().open("out (1) #2.pdf"));
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls.front().isLocalFile());
    // The relative name is made absolute in the current folder. The spaces, parentheses and "#"
    // survive the trip through the URL.
    EXPECT_EQ(catcher.urls.front().toLocalFile().toStdString(), dir.path("out (1) #2.pdf"));
}

TEST_F(Window, CommandLineConvertsANamedFileWithoutTheWindow) {
    // Worked outputs: "notes.txt" gives "notes.pdf", and "readme.text" gives "readme..pdf",
    // because its last four characters become ".pdf". "a.t" is too short. A name that is missing
    // as given falls back to its lower-case form, as does "Hollow.txt", which is empty as given.
    // An extra argument, an empty file, a missing file and empty quotes leave the window open with
    // empty names.
    const struct {
        const char* arguments;
        const char* input;   // the file converted
        const char* output;  // nullptr: the window opens with empty names
        const char* message;
    } cases[] = {
        {"notes.txt", "notes.txt", "notes.pdf", nullptr},
        {"\"notes.txt\"", "notes.txt", "notes.pdf", nullptr},
        {"Documents/Notes.txt", "Documents/Notes.txt", "Documents/Notes.pdf", nullptr},
        {"\"Documents/Notes.txt\"", "Documents/Notes.txt", "Documents/Notes.pdf", nullptr},
        {"NOTES.TXT", "notes.txt", "notes.pdf", nullptr},  // no such name: the lower-case one is found
        {"\"NOTES.TXT\"", "notes.txt", "notes.pdf", nullptr},
        {"Both.txt", "Both.txt", "Both.pdf", nullptr},  // the name as given comes first
        {"Hollow.txt", "hollow.txt", "hollow.pdf", nullptr},  // as given it is empty
        {"my notes.txt", "my notes.txt", "my notes.pdf", nullptr},
        {"\"my notes.txt\"", "my notes.txt", "my notes.pdf", nullptr},
        {"readme.text", "readme.text", "readme..pdf", nullptr},
        {"\"notes.txt\" extra", nullptr, nullptr, nullptr},
        {"empty.txt", nullptr, nullptr, nullptr},
        {"a.t", nullptr, nullptr, nullptr},  // too short to name an output
        {"A.T", nullptr, nullptr, nullptr},
        {"missing.txt", nullptr, nullptr, nullptr},
        {"\"\"", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},
        {"done.pdf", "done.pdf", "done.pdf", "Output file 'done.pdf' is the input file."},
    };
    fs::create_directory("Documents");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Outputs from earlier cases are removed, and the inputs are written afresh below, so each
        // case starts from the same folder.
        for (const char* name : {"notes.pdf", "Documents/Notes.pdf", "Both.pdf", "both.pdf", "hollow.pdf",
                                 "Hollow.pdf", "my notes.pdf", "readme..pdf"})
            fs::remove(name);
        // The inputs are rewritten before every case, so each case sees the same content.
        dir.write("notes.txt", "notes\n");
        dir.write("Documents/Notes.txt", "capital notes\n");
        dir.write("Both.txt", "capital\n");
        dir.write("both.txt", "small\n");
        dir.write("Hollow.txt", "");
        dir.write("hollow.txt", "full\n");
        dir.write("my notes.txt", "mine\n");
        dir.write("readme.text", "readme\n");
        dir.write("empty.txt", "");
        dir.write("a.t", "short\n");
        dir.write("done.pdf", "not really a pdf\n");
        messages.shown.clear();
        messages.answer = IDYES;
        load(QString::fromUtf8(c.arguments));
        const bool converted = c.output && !c.message;
        // The window unloads exactly when a name gave an output, and this includes "done.pdf",
        // which is refused as its own output.
        EXPECT_EQ(window->unloaded(), c.output != nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->lastCompleted(), converted);
        EXPECT_EQ(messages.prompts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_TRUE(opener.opened.empty());
        if (c.output) {
            EXPECT_EQ(box("txtFilename")->text(), c.input);
            EXPECT_EQ(box("txtOutputFile")->text(), c.output);
        }
        if (converted) {
            EXPECT_EQ(test::structureProblem(readFile(c.output)), "");
            // The first line of the first page, plus a newline, must equal the whole input file.
            EXPECT_EQ(test::pageTexts(readFile(c.output)).at(0).at(0) + "\n", readFile(c.input));
        }
        if (!c.output) {
            EXPECT_EQ(box("txtFilename")->text(), "");
            EXPECT_EQ(box("txtOutputFile")->text(), "");
        }
    }
    EXPECT_EQ(readFile("done.pdf"), "not really a pdf\n");
    // None of the refused arguments left an output behind.
    EXPECT_FALSE(fs::exists("empty.pdf") || fs::exists(".pdf") || fs::exists("a.pdf"));
}

}  // namespace
}  // namespace quorvel::ui

#include "window_test.moc"
