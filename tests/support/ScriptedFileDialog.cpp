/*
 * Replays queued answers to save dialogs in the order they were queued.
 */
#include "ScriptedFileDialog.h"

namespace tarvel::test {

std::optional<std::string> TScriptedFileDialog::SaveFileName(const TSaveDialogRequest& request) {
    // Recording comes before the queue check, so a dialog the empty queue cancels is still in
    // Shown.
    Shown.push_back(request);
    if (Answers.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(Answers.front());
    Answers.pop_front();
    return answer;
}

} // namespace tarvel::test
