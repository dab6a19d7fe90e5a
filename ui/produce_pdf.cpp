// The Produce-PDF command: the window's texts and choices become one conversion.
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <system_error>
#include <utility>

#include "programs/program_info.h"
#include "choices.h"
#include "main_window.h"

namespace quorvel::ui {

namespace {

namespace fs = std::filesystem;

std::string pathOf(const QLineEdit* box) { return fileNameBytes(box->text()); }

std::string textOf(const QLineEdit* box) { return box->text().toStdString(); }

// A failure as a box shows it: its lines separated by CRs.
std::string prompt(std::string failure) {
    for (char& c : failure)
        if (c == '\n') c = '\r';
    return failure;
}

// Shown while a long conversion runs. Esc in the window asks whether to stop
// it; the box itself has nothing to press and cannot be dismissed.
class BusyDialog final : public QProgressDialog {
public:
    explicit BusyDialog(QWidget* owner) : QProgressDialog(owner) {
        setObjectName(QStringLiteral("progress"));
        setWindowTitle(QString::fromLatin1(kProgramTitle));
        setLabelText(QStringLiteral("Producing the PDF file..."));
        setCancelButton(nullptr);
        setRange(0, 0);  // no steps to count: the bar only shows that work goes on
        setMinimumDuration(0);
        setAutoClose(false);
        setAutoReset(false);
        // The window keeps the keyboard: the box only tells that work goes on.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

void formConvertToPDF::btnConvert_Click() {
    if (converting_) return;
    expandHomeInFileBoxes();
    if (txtFilename->text().isEmpty() || txtOutputFile->text().isEmpty()) {
        services_.messages.msgbox("Please specify file names.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const PaperInches paper = paperInches(cmbPageSize->currentText());
    ConversionOptions options;
    options.font = cmbFont->currentText().toStdString();
    options.size = wholeNumber(cmbFontSize->currentText());
    options.rotation = wholeNumber(cmbRotation->currentText());
    options.paperWidth = paper.width;
    options.paperHeight = paper.height;
    options.information.author = textOf(txtAuthor);
    options.information.creator = textOf(txtCreator);
    options.information.keywords = textOf(txtKeywords);
    options.information.subject = textOf(txtSubject);
    options.information.title = textOf(txtTitle);
    options.highlight = chkHighlight->isChecked();
    startConversion(pathOf(txtFilename), pathOf(txtOutputFile), options);
}

void formConvertToPDF::startConversion(const std::string& input, const std::string& output,
                                       const ConversionOptions& options) {
    converting_ = true;
    stopRequest_ = false;
    setBusy(true);
    DocumentConverter& converter = services_.converter;
    ConversionOptions asked = options;
    asked.stopRequest = &stopRequest_;
    worker_ = std::thread([this, &converter, input, output, asked] {
        const ConversionResult result = converter.convert(input, output, asked);
        QMetaObject::invokeMethod(this, [this, result, output] { conversionDone(result, output); }, Qt::QueuedConnection);
    });
}

// Here with the run it stops, so that the window's own code calls nothing of this file.
void formConvertToPDF::reject() {
    // Esc is the Close button; during a conversion it asks whether to stop it.
    if (converting_)
        askToStop();
    else
        btnClose->click();
}

void formConvertToPDF::askToStop() {
    if (askingToStop_) return;
    askingToStop_ = true;
    const int answer = services_.messages.msgbox(
        "Stop producing the PDF file?\r\rThe output file is left as it was before.", MB_QUESTION_NO_DEFAULT);
    askingToStop_ = false;
    if (answer == IDYES) stopRequest_ = true;
    // A conversion that ended meanwhile is finished now, whatever the answer.
    if (endedWhileAsking_) {
        const auto [result, output] = *std::exchange(endedWhileAsking_, std::nullopt);
        conversionDone(result, output);
    }
}

void formConvertToPDF::conversionDone(const ConversionResult& result, const std::string& output) {
    if (askingToStop_) {
        endedWhileAsking_.emplace(result, output);
        return;
    }
    worker_.join();
    setBusy(false);
    lastCompleted_ = result.completed;
    // A run stops at its first failure: one box says what it was. A stop the
    // user asked for needs no box.
    if (!result.completed && result.error != ErrorCode::stopped)
        services_.messages.msgbox(prompt(result.message), MB_OK | MB_ICONERROR);

    const bool commandLineRun = commandLineRun_;
    commandLineRun_ = false;
    if (closeAfterConversion_ || commandLineRun || inputExists(commandLineFile_)) {
        unload();
    } else if (result.completed) {
        // After a failed or refused conversion there is nothing to open: the
        // run has said why, and the window stays as it was.
        // The file written, by its whole path: a relative name says nothing
        // about where it went, and the box may have been changed meanwhile.
        std::error_code failed;
        fs::path whole = fs::absolute(output, failed);
        const std::string where = failed ? output : whole.lexically_normal().string();
        // What the run has to tell (characters written as "?", a text read
        // byte for byte) stands between, a paragraph each.
        std::string notes;
        for (const char c : result.notice) notes += c == '\n' ? std::string("\r\r") : std::string(1, c);
        if (!notes.empty()) notes += "\r\r";
        const int answer = services_.messages.msgbox(
            "PDF file '" + where + "' is done.\r\r" + notes + "Do you want to open the generated PDF file?",
            MB_QUESTION_NO_DEFAULT);
        if (answer == IDYES && !services_.opener.open(output))
            services_.messages.msgbox("No program to open PDF files was found.\r\rThe PDF file is '" + where + "'.",
                                      MB_OK | MB_ICONEXCLAMATION);
    }
    converting_ = false;
    emit conversionFinished();
}

void formConvertToPDF::setBusy(bool busy) {
    if (busy) {
        focusBeforeConversion_ = focusWidget();
        progressDelay_->start();
    } else {
        progressDelay_->stop();
        // Where the system gave the busy box the keyboard all the same, the window takes it back.
        const bool progressActive = progress_ != nullptr && progress_->isActiveWindow();
        delete progress_;
        progress_ = nullptr;
        if (progressActive) activateWindow();
        unsetCursor();
    }
    for (QPushButton* button : {btnOpen, btnSave, btnConvert, btnClose}) button->setEnabled(!busy);
    // A disabled button gives the focus away; it gets it back.
    if (!busy && focusBeforeConversion_ && focusWidget() != focusBeforeConversion_)
        focusBeforeConversion_->setFocus();
}

void formConvertToPDF::showProgress() {
    // A conversion at start, before the window is shown, runs unseen.
    if (!converting_ || !isVisible() || progress_ != nullptr) return;
    setCursor(Qt::BusyCursor);
    progress_ = new BusyDialog(this);
    progress_->show();
}

void formConvertToPDF::waitForConversion() {
    if (!converting_) return;
    QEventLoop loop;
    connect(this, &formConvertToPDF::conversionFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace quorvel::ui
