// The window's services on a real desktop: Qt message boxes, Qt file
// choosers, and the desktop's viewer.
#pragma once

#include "services.h"

namespace quorvel::ui {

class QtMessageBox final : public MessageBox {
public:
    // Boxes are centred on `owner` while it is on screen.
    void setOwner(QWidget* owner) { owner_ = owner; }
    int msgbox(const std::string& prompt, int style) override;

private:
    QWidget* owner_ = nullptr;
};

class QtFileDialogs final : public FileDialogs {
public:
    std::string openFile(const FileQuestion& question) override;
    std::string saveFile(const FileQuestion& question) override;
};

class DesktopOpener final : public DocumentOpener {
public:
    bool open(const std::string& path) override;
};

}  // namespace quorvel::ui
