// Modal message boxes: how the window program reports a failure or asks a question.
#pragma once

#include <string>

#include "programs/program_info.h"

namespace quorvel {

// Styles and answers keep the values the program has always used.
inline constexpr int MB_OK = 0;
inline constexpr int MB_YESNO = 4;
inline constexpr int MB_ICONQUESTION = 32;
inline constexpr int MB_DEFBUTTON2 = 256;
inline constexpr int MB_QUESTION_NO_DEFAULT = MB_YESNO + MB_ICONQUESTION + MB_DEFBUTTON2;  // 292

inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Shows `prompt` (UTF-8; each CR starts a new line) and returns the button pressed.
    virtual int msgbox(const std::string& prompt, int style) = 0;
};

}  // namespace quorvel
