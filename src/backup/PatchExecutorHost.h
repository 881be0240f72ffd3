#pragma once

#include "ui/ProgressControls.h"

#include <string>

namespace tarvel {

// The bars and labels of the patch window's embedded progress window (not owned).
struct TProgressWindowControls {
    IProgressBar* prgbTotal = nullptr;
    IProgressBar* prgbDetail = nullptr;
    IProgressLabel* lblTotal = nullptr;
    IProgressLabel* lblDetail = nullptr;
};

// What the patch window offers the silent backup helper: its progress window and its log.
class IPatchExecutorHost {
public:
    virtual ~IPatchExecutorHost() = default;
    virtual TProgressWindowControls ProgressWindow() = 0;
    // Appends one entry (it may hold several lines) to the window's log.
    virtual void AddLogLine(const std::string& line) = 0;
};

} // namespace tarvel
