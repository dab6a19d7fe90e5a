// formConvertToPDF: the program's only window.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>

#include <string>

#include "ui/services.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel::ui {

// Gives every window, box and dialog of the program its icon.
void setProgramIcon();

// A dialog-style window: Enter presses the default button (or the push button
// that has the focus), Esc the cancel button. It owns the one conversion state
// for its whole life.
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

signals:
    // The window is gone; the program ends.
    void windowUnloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    bool captionsFit(const QFont& face) const;
    void connectControls();
    void commandLineStep(const QString& argumentText);
    void unload();

    void btnConvert_Click();
    void btnOpen_Click();
    void btnSave_Click();
    void btnClose_Click();
    // What choosing an input file does: its name, and the output name beside it.
    void takeInputFile(const QString& path);

    WindowServices services_;
    std::string commandLineFile_;  // the file named at start, once it is converted
    bool unloaded_ = false;
    bool lastCompleted_ = false;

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
