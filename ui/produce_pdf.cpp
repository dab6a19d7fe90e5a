// The Produce-PDF command: the window's texts and choices become one conversion.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include "engine/conversion.h"
#include "layout/page_metrics.h"
#include "ui/choices.h"
#include "ui/main_window.h"

namespace quorvel::ui {

namespace {

std::string pathof(const QLineEdit* box) { return QFile::encodeName(box->text()).toStdString(); }

std::string textof(const QLineEdit* box) { return box->text().toStdString(); }

std::int16_t wholenumber(const QString& item) {
    return static_cast<std::int16_t>(roundhalfeven(leadingnumber(item)));
}

}  // namespace

void formConvertToPDF::btnConvert_Click() {
    if (txtFilename->text().isEmpty() || txtOutputFile->text().isEmpty()) {
        services_.messages.msgbox("Please specify file names.", MB_OK);
        return;
    }
    const QString pagesize = cmbPageSize->currentText();
    const auto pwidth = static_cast<float>(leadingnumber(pagesize));
    const auto pheight = static_cast<float>(leadingnumber(pagesize.right(3)));

    const Platform platform{services_.messages, services_.clock, services_.files};
    lastcompleted_ = ConvertToPDF(*state_, platform, pathof(txtFilename), pathof(txtOutputFile), textof(txtAuthor),
                                  textof(txtCreator), textof(txtKeywords), textof(txtSubject), textof(txtTitle),
                                  cmbFont->currentText().toStdString(), wholenumber(cmbFontSize->currentText()),
                                  wholenumber(cmbRotation->currentText()), pwidth, pheight);

    if (FileExists(services_.files, state_->cmdfile)) {
        unload();
        return;
    }
    // After a failed or refused conversion there is nothing to open: the
    // run has said why, and the window stays as it was.
    if (!lastcompleted_) return;
    const int answer = services_.messages.msgbox(
        "PDF file is done.\r\rDo you want to open the generated PDF file?", MB_QUESTION_NO_DEFAULT);
    if (answer == IDYES) services_.opener.open(pathof(txtOutputFile));
}

}  // namespace quorvel::ui
