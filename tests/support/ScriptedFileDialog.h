#pragma once

#include "ui/FileDialog.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::test {

// Answers file dialogs from a queue (nothing = the user cancels) and records every request.
class TScriptedFileDialog : public IFileDialogPort {
public:
    void Answer(std::optional<std::string> fileName) { Answers.push_back(std::move(fileName)); }
    std::optional<std::string> SaveFileName(const TSaveDialogRequest& request) override;

    std::vector<TSaveDialogRequest> Shown;

private:
    std::deque<std::optional<std::string>> Answers;
};

} // namespace tarvel::test
