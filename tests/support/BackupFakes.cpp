/*
 * Test doubles for the backup code: a disk-space figure the test sets per folder, a service
 * controller that records calls and answers as scripted, a helper process that keeps a file open,
 * and an open-file scan built from named paths. Each fake keeps its state in public fields. The
 * test fills them before handing the object to the code under test and reads them afterwards.
 */
#include "BackupFakes.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvel::test {

std::uint64_t TFakeDiskSpace::AvailableBytes(const std::filesystem::path& path) {
    // The walk goes from the path upward, so the nearest listed folder wins: with /srv listed,
    // /srv/backup/x gets the figure for /srv. An absolute path stops at the root because
    // parent_path of "/" is "/"; a relative path stops when it becomes empty.
    for (std::filesystem::path folder = path; !folder.empty(); folder = folder.parent_path()) {
        const auto it = ByFolder.find(folder);
        if (it != ByFolder.end())
            return it->second;
        if (folder == folder.parent_path())
            break;
    }
    // With nothing listed and no Available figure, the real free space of the path is reported.
    return Available ? *Available : Real.AvailableBytes(path);
}

bool TScriptedServiceControl::NetStartService(const std::string&) {
    Calls.push_back("start");
    // State changes only when the start works, so a scripted failure leaves the service as it was.
    if (StartWorks)
        State = ssRunning;
    return StartWorks;
}

bool TScriptedServiceControl::NetStopService(const std::string&) {
    Calls.push_back("stop");
    if (StopWorks) {
        State = ssStopped;
        // OnStop runs after State has been set, so it already sees the service stopped.
        if (OnStop)
            OnStop();
    }
    return StopWorks;
}

THeldOpenFile::THeldOpenFile(const std::filesystem::path& file) {
    // The pipe makes the constructor wait until the child has tried to open the file, so on return
    // the file is already held open.
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(file.c_str(), O_RDONLY);
        const char answer = fd >= 0 ? 'y' : 'n';
        [[maybe_unused]] const auto written = write(ready[1], &answer, 1);
        // The child keeps the descriptor until the destructor kills it; pause never returns on its
        // own.
        pause();
        // _exit avoids running the parent's exit handlers and flushing its stream buffers a second
        // time from the child.
        _exit(0);
    }
    char answer = 'n';
    // A failed fork (child < 0) counts as no answer. Otherwise read blocks until the child has
    // written its one byte.
    const bool told = child > 0 && read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    close(ready[1]);
    if (!told || answer != 'y') {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        throw std::runtime_error("cannot hold open " + file.string());
    }
    // Child is set only on success, so the destructor kills and reaps only a child that holds the
    // file.
    Child = child;
}

THeldOpenFile::~THeldOpenFile() {
    if (Child > 0) {
        kill(Child, SIGKILL);
        waitpid(Child, nullptr, 0);
        Child = -1;
    }
}

TOpenFiles TFakeOpenFileScan::HeldOpenByOthers() {
    TOpenFiles files;
    for (const std::filesystem::path& file : HeldOpen) {
        struct stat info {};
        // Files are identified by device and inode, so the scan matches however the path is
        // spelled. A path that does not exist is left out.
        if (stat(file.c_str(), &info) == 0)
            files.Add(info.st_dev, info.st_ino);
    }
    return files;
}

} // namespace tarvel::test
