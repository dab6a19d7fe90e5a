// formConvertToPDF: the program's only window.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "services.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressDialog;
class QPushButton;
class QTimer;

namespace quorvel::ui {

// Gives every window, box and dialog of the program its icon.
void setProgramIcon();

// A dialog-style window: Enter presses the default button (or the push button
// that has the focus), Esc the cancel button. Conversions run on a worker
// thread, one at a time, while the window goes on answering.
class formConvertToPDF final : public QDialog {
    Q_OBJECT

public:
    explicit formConvertToPDF(const WindowServices& services, QWidget* parent = nullptr);
    ~formConvertToPDF() override;

    // Fills in the defaults, then converts the file the command line names,
    // if it names one; that conversion unloads the window before it is shown.
    void Load(const QString& argumentText);

    // The faces the layout was drawn for, the classic dialog face first.
    static QStringList classicFaces();
    // Dresses the window in the first of `faces` that is installed. When none
    // is, `fallback` is used, at the largest size at which every caption and
    // list item fits its control.
    void useFaces(const QStringList& faces, const QString& fallback);

    // Shows the window centred on its screen.
    void showCentred();

    QString OpenDialog(QWidget* Form1, const QString& Filter, const QString& Title, const QString& InitDir);
    QString SaveDialog(QWidget* Form1, const QString& Filter, const QString& Title, const QString& InitDir,
                       const QString& DefaultFilename);

    bool unloaded() const { return unloaded_; }
    // Whether the last conversion finished its document.
    bool lastCompleted() const { return lastCompleted_; }
    // From the start of a conversion until everything after it (its messages,
    // the question) is done.
    bool converting() const { return converting_; }

    // How long a conversion runs before the window shows that it is busy.
    static constexpr int kProgressDelayMs = 500;

signals:
    // The window is gone; the program ends.
    void windowUnloaded();
    // A conversion and everything after it are done.
    void conversionFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void describeControls();
    bool captionsFit(const QFont& face) const;
    void alignLabels();
    void connectControls();
    void commandLineStep(const QString& argumentText);
    void unload();

    void startConversion(const std::string& input, const std::string& output, const ConversionOptions& options);
    // `output`: the file the conversion was given, whatever the box holds now.
    void conversionDone(const ConversionResult& result, const std::string& output);
    // Esc during a conversion: asks whether to stop it.
    void askToStop();
    void setBusy(bool busy);
    void showProgress();
    // Runs the event loop until the conversion under way is done.
    void waitForConversion();

    void btnConvert_Click();
    void btnOpen_Click();
    void btnSave_Click();
    void btnClose_Click();
    // What choosing an input file does: its name, and the output name beside it.
    void takeInputFile(const QString& path);
    // A typed "~/" in the input and output names becomes the home folder.
    void expandHomeInFileBoxes();
    // The one local file a drag carries, or an empty text.
    static QString droppedFile(const QMimeData& data);

    WindowServices services_;
    // The file named on the command line, once it was converted at start: a
    // later conversion that leaves it in place closes the window unasked.
    std::string commandLineFile_;
    // The conversion running is the command line's: whatever becomes of its
    // file meanwhile, the program ends with it, as it began without the window.
    bool commandLineRun_ = false;
    bool unloaded_ = false;
    bool lastCompleted_ = false;

    std::thread worker_;
    bool converting_ = false;
    // Set when the user chose to stop the conversion under way; the engine
    // looks at it between reads.
    std::atomic<bool> stopRequest_{false};
    // While the user is asked whether to stop, a conversion that ends waits
    // here for the answer.
    bool askingToStop_ = false;
    std::optional<std::pair<ConversionResult, std::string>> endedWhileAsking_;
    bool closeAfterConversion_ = false;
    QTimer* progressDelay_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    QPointer<QWidget> focusBeforeConversion_;

    QLabel* lblAuthor = nullptr;
    QLineEdit* txtAuthor = nullptr;
    QLabel* lblCreator = nullptr;
    QLineEdit* txtCreator = nullptr;
    QLabel* lblKeyword = nullptr;
    QLineEdit* txtKeywords = nullptr;
    QLabel* lblSubject = nullptr;
    QLineEdit* txtSubject = nullptr;
    QLabel* lblTitle = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLabel* lblFilename = nullptr;
    QLineEdit* txtFilename = nullptr;
    QPushButton* btnOpen = nullptr;
    QLabel* lblOutputFile = nullptr;
    QLineEdit* txtOutputFile = nullptr;
    QPushButton* btnSave = nullptr;
    QComboBox* cmbFont = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QComboBox* cmbRotation = nullptr;
    QCheckBox* chkHighlight = nullptr;
    QPushButton* btnConvert = nullptr;
    QFrame* frmTitle = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* lblCaption = nullptr;
    QFrame* frmSep = nullptr;
    QComboBox* cmbPageSize = nullptr;
    QFrame* Picture1 = nullptr;
    QLabel* imgIcon = nullptr;
};

}  // namespace quorvel::ui
