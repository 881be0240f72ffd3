#pragma once

#include <filesystem>
#include <string>

namespace tarvel {

// The export every plug-in library of an update provides. Texts are Windows-1251, null for an
// empty text; true when the plug-in did its work.
using TIsUpdateCompleteFunc = bool (*)(const char* user, const char* password,
                                       const char* database);
inline constexpr const char* kIsUpdateCompleteExport = "IsUpdateComplete";

enum class TPluginOutcome { NotLoaded, NoExport, Complete, Incomplete, Crashed };

struct TPluginAnswer {
    TPluginOutcome Outcome = TPluginOutcome::NotLoaded;
    // For Crashed: how the call ended ("сигнал 11 (Segmentation fault)", "код завершення 3").
    std::string Failure;
};

// Calls the IsUpdateComplete of the library at `file` with the logon values (UTF-8 here,
// converted at the boundary) in a child process that loads the library afresh, so that neither a
// library loaded before under the same path nor a crash of this one reaches the caller. The child
// leaves the caller's connections and buffers alone. A library that does not load or lacks the
// export is reported, not raised; a child that dies or ends without an answer is Crashed. Raises
// Exception when no child process can be started.
TPluginAnswer CallPluginLibrary(const std::filesystem::path& file, const std::string& user,
                                const std::string& password, const std::string& database);

} // namespace tarvel
