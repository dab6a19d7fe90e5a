// Message boxes on a terminal, for runs without a screen.
#pragma once

#include <iostream>
#include <string>

#include "programs/message_box.h"

namespace quorvel {

// The prompt goes to standard error, one line per CR; a question takes its
// default answer, No.
class ConsoleMessages final : public MessageBox {
public:
    int msgbox(const std::string& prompt, int style) override {
        std::string text = prompt;
        for (char& c : text)
            if (c == '\r') c = '\n';
        std::cerr << text << std::endl;
        return style == MB_OK ? IDOK : IDNO;
    }
};

}  // namespace quorvel
