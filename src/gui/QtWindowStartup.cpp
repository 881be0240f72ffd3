/*
 * Runs window mode in Qt by creating a QApplication when none exists, installing the Qt ports and
 * passing the patch window's maker to the start-up parts.
 */
#include "gui/QtWindowStartup.h"

#include "gui/FrmPatchWindow.h"
#include "gui/QtPorts.h"

#include <QApplication>
#include <optional>

namespace tarvel {

TStartupResult RunQtWindowStartup(const TStartupPartsMaker& makeParts) {
    // The program's own arguments ("/fast") are not Qt's to read.
    int argc = 1;
    char programName[] = "tarvel";
    char* argv[] = {programName, nullptr};
    std::optional<QApplication> application;
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    // Declared after the application, so the ports are restored before the application object
    // goes.
    TQtPorts ports;
    return RunWindowStartup(
        makeParts(ports.FileDialogs(), [] { return std::make_unique<TfrmPatchWindow>(); }));
}

} // namespace tarvel
