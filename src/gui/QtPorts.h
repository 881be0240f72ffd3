#pragma once

#include "gui/QtBusyWindowPort.h"
#include "gui/QtDialogPort.h"
#include "gui/QtFileDialogPort.h"

#include <functional>

namespace tarvel {

// Puts the Qt windows behind the ports for its lifetime: message dialogs, the busy window and
// event processing during long work. It also holds the file dialogs, which callers hand on.
// Create it after the QApplication; on destruction it closes what is still open and restores the
// ports found before.
class TQtPorts {
public:
    TQtPorts();
    ~TQtPorts();
    TQtPorts(const TQtPorts&) = delete;
    TQtPorts& operator=(const TQtPorts&) = delete;

    TQtBusyWindowPort& BusyWindow() { return Busy; }
    TQtFileDialogPort& FileDialogs() { return Files; }

private:
    TQtDialogPort Dialogs;
    TQtBusyWindowPort Busy;
    TQtFileDialogPort Files;
    IMessageDialogPort* PreviousDialogs;
    IBusyWindowPort* PreviousBusy;
    std::function<void()> PreviousPump;
};

} // namespace tarvel
