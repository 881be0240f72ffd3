#include "gui/QtWindowStartup.h"

#include "gui/FrmPatchWindow.h"
#include "gui/QtPorts.h"

namespace tarvel {

TStartupResult RunQtWindowStartup(const TStartupPartsMaker& makeParts) {
    TQtPorts ports;
    return RunWindowStartup(
        makeParts(ports.FileDialogs(), [] { return std::make_unique<TfrmPatchWindow>(); }));
}

} // namespace tarvel
