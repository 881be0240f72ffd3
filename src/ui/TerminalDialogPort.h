#pragma once

#include "ui/MsgDlg.h"

#include <cstdio>
#include <string>

namespace tarvel {

// One line of input without its line feed; false at the end of input with nothing read.
bool ReadTerminalLine(std::FILE* in, std::string& line);

// Dialogs on the terminal: prints caption and text, offers the buttons by their accelerator
// letters and reads the answer. When input is not a terminal it answers as Escape would.
// Unattended, it reads nothing and answers as Enter would: the first button.
class TTerminalDialogPort : public IMessageDialogPort {
public:
    TTerminalDialogPort(std::FILE* in = stdin, std::FILE* out = stderr, bool unattended = false);
    std::uint16_t ShowMessageDlg(const TMsgDialogRequest& request) override;
    void ShowErrorDlg(const std::string& caption, const std::string& message,
                      const std::string& details) override;

private:
    std::FILE* In;
    std::FILE* Out;
    bool Unattended;
};

} // namespace tarvel
