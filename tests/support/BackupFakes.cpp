#include "BackupFakes.h"

#include <sys/stat.h>

namespace tarvel::test {

std::uint64_t TFakeDiskSpace::AvailableBytes(const std::filesystem::path& path) {
    for (std::filesystem::path folder = path; !folder.empty(); folder = folder.parent_path()) {
        const auto it = ByFolder.find(folder);
        if (it != ByFolder.end())
            return it->second;
        if (folder == folder.parent_path())
            break;
    }
    return Available ? *Available : Real.AvailableBytes(path);
}

bool TScriptedServiceControl::NetStartService(const std::string&) {
    Calls.push_back("start");
    if (StartWorks)
        State = ssRunning;
    return StartWorks;
}

bool TScriptedServiceControl::NetStopService(const std::string&) {
    Calls.push_back("stop");
    if (StopWorks) {
        State = ssStopped;
        if (OnStop)
            OnStop();
    }
    return StopWorks;
}

TOpenFiles TFakeOpenFileScan::HeldOpenByOthers() {
    TOpenFiles files;
    for (const std::filesystem::path& file : HeldOpen) {
        struct stat info {};
        if (stat(file.c_str(), &info) == 0)
            files.Add(info.st_dev, info.st_ino);
    }
    return files;
}

} // namespace tarvel::test
