// The Produce-PDF command: the window's texts and choices become one conversion.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include "engine/conversion.h"
#include "text/page_metrics.h"
#include "ui/choices.h"
#include "ui/main_window.h"

namespace quorvel::ui {

namespace {

std::string pathOf(const QLineEdit* box) { return QFile::encodeName(box->text()).toStdString(); }

std::string textOf(const QLineEdit* box) { return box->text().toStdString(); }

std::int16_t wholeNumber(const QString& item) {
    return static_cast<std::int16_t>(roundHalfEven(leadingNumber(item)));
}

}  // namespace

void formConvertToPDF::btnConvert_Click() {
    if (txtFilename->text().isEmpty() || txtOutputFile->text().isEmpty()) {
        services_.messages.msgbox("Please specify file names.", MB_OK);
        return;
    }
    const QString pageSize = cmbPageSize->currentText();
    const auto pwidth = static_cast<float>(leadingNumber(pageSize));
    const auto pheight = static_cast<float>(leadingNumber(pageSize.right(3)));

    ConversionRequest request;
    request.filename = pathOf(txtFilename);
    request.outputfile = pathOf(txtOutputFile);
    request.info = {textOf(txtAuthor), textOf(txtCreator), textOf(txtKeywords), textOf(txtSubject), textOf(txtTitle)};
    request.FontName = cmbFont->currentText().toStdString();
    request.FontSize = wholeNumber(cmbFontSize->currentText());
    request.Rotation = wholeNumber(cmbRotation->currentText());
    request.pwidth = pwidth;
    request.pheight = pheight;
    try {
        ConvertToPDF(services_.files, services_.clock, request);
        lastCompleted_ = true;
    } catch (const std::exception& e) {
        services_.messages.msgbox(e.what(), MB_OK);
        lastCompleted_ = false;
    }

    if (FileExists(services_.files, commandLineFile_)) {
        unload();
        return;
    }
    // After a failed or refused conversion there is nothing to open: the
    // run has said why, and the window stays as it was.
    if (!lastCompleted_) return;
    const int answer = services_.messages.msgbox(
        "PDF file is done.\r\rDo you want to open the generated PDF file?", MB_QUESTION_NO_DEFAULT);
    if (answer == IDYES) services_.opener.open(pathOf(txtOutputFile));
}

}  // namespace quorvel::ui
