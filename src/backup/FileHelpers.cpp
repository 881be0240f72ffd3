/*
 * Disk, file and process helpers for the backup, built on the filesystem library and POSIX calls.
 * The folder walks share one entry reader, and each caller skips symbolic links itself, so sizes,
 * deletions and lock lists stay inside the tree. The mask-based walks share one matcher and one
 * stop rule: masks are tried in order, and the walk ends at the first mask that matches nothing.
 * Free space is asked through IDiskSpace and processes are run through IProcessRunner. Only
 * CheckSaveFileName talks to the user.
 */
#include "backup/FileHelpers.h"

#include "backup/DiskSpace.h"
#include "backup/OpenFileScan.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/Process.h"
#include "core/StringUtils.h"
#include "ui/MsgDlg.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace fs = std::filesystem;

namespace {

// FormatText fills the %s in these texts with the folder or file name, and the \r\n splits the
// dialog text into two lines.
const std::string kDiskFull = "Диск заповнено або він захищений від запису.";
const std::string kNoFolder = "Директорія %s не існує.\r\nСтворити директорію?";
const std::string kCannotMakeFolder = "Неможливо створити директорію.";
const std::string kFileExists = "Файл %s вже існує.\r\nБажаєте перезаписати?";
const std::string kCannotCreate = "Неможливо створити або редагувати файл %s.";

// With FNM_PERIOD a leading dot must be matched literally, so "*" passes over hidden files. "*.*"
// is handled outside fnmatch, so it also covers names with no dot, such as "data", and hidden
// names.
bool MatchesAny(const std::string& name, const std::string& mask) {
    // "*.*" means every file, as on the system the masks come from.
    return mask == "*.*" || fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

// The entries of a folder (no "." or ".."); empty when it cannot be read.
std::vector<fs::directory_entry> Entries(const fs::path& folder) {
    std::vector<fs::directory_entry> result;
    std::error_code error;
    // The loop ends at the first error, so a folder that fails partway gives the entries read
    // before the failure. Errors are kept in the error code and are never thrown.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        result.push_back(*it);
    return result;
}

// The nearest folder of the path that exists, so that free space can be asked of it.
fs::path ExistingAncestor(fs::path path) {
    std::error_code error;
    // Climbs one parent at a time: /srv/new/sub with only /srv present gives /srv. A relative path
    // whose parts are all missing ends as the empty path.
    while (!path.empty() && !fs::exists(path, error)) {
        // The root is its own parent, so a missing root ends the climb with the empty path instead
        // of looping forever.
        if (path == path.parent_path())
            return {};
        path = path.parent_path();
    }
    return path;
}

} // namespace

std::string GetTempFolder(bool withSlash) {
    std::string folder = TempFolder().string();
    // Trailing slashes are trimmed but a bare "/" is kept. So "/tmp//" gives "/tmp" or "/tmp/",
    // and "/" never becomes "//".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return withSlash && folder != "/" ? folder + "/" : folder;
}

std::uint64_t DiskFreeSpace(IDiskSpace& disk, const fs::path& path, unsigned shift) {
    // Shifting a 64-bit value by 64 or more is undefined, so such shifts give 0. With a shift of
    // 20, 5 GiB available gives 5120.
    if (path.empty() || shift > 63)
        return 0;
    return disk.AvailableBytes(path) >> shift;
}

std::int32_t BytesToMBytes(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = 1048576;
    // Adding one for any remainder rounds up; the quotient is then narrowed to 32 bits.
    return static_cast<std::int32_t>(bytes / mebibyte + (bytes % mebibyte != 0 ? 1 : 0));
}

std::uint64_t FileSizeOf(const fs::path& file) {
    struct stat info {};
    // lstat does not follow links, so a link, a folder or a missing file counts as 0 bytes.
    if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t DirectorySize(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const fs::directory_entry& entry : Entries(folder)) {
        std::error_code error;
        // Links are skipped before the folder test because is_directory follows them. A link to a
        // folder would otherwise count files outside the tree or loop.
        if (entry.is_symlink(error))
            continue;
        if (entry.is_directory(error))
            total += DirectorySize(entry.path());
        else
            total += FileSizeOf(entry.path());
    }
    return total;
}

void DeleteFilesByMask(const fs::path& folder, const TStringList& masks, const TOpenFiles* keep) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return;
    // The entries are read once before the masks are applied. A file already removed by an earlier
    // mask can match again, and the second remove just fails into the error code.
    const std::vector<fs::directory_entry> entries = Entries(folder);
    for (const std::string& mask : masks) {
        bool matched = false;
        for (const fs::directory_entry& entry : entries) {
            if (!entry.is_regular_file(error) || entry.is_symlink(error) ||
                !MatchesAny(entry.path().filename().string(), mask))
                continue;
            // A file counts as a match even when it is kept open, so only a mask that finds
            // nothing at all stops the deletion.
            matched = true;
            if (keep == nullptr || !keep->Contains(entry.path()))
                fs::remove(entry.path(), error);
        }
        if (!matched)
            return;
    }
}

namespace {

void CollectLocked(const fs::path& folder, const TStringList& masks, const TOpenFiles& open,
                   std::string& result) {
    std::string own;
    const std::vector<fs::directory_entry> entries = Entries(folder);
    for (const std::string& mask : masks) {
        bool matched = false;
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            std::error_code error;
            if (entry.is_symlink(error)) {
                continue;
            } else if (entry.is_directory(error)) {
                matched = true;
                // Subfolders count as a match for every mask and are walked with the whole mask
                // list. Their findings are added to result ahead of this folder's own files.
                CollectLocked(entry.path(), masks, open, result);
            } else if (MatchesAny(name, mask)) {
                matched = true;
                if (open.Contains(entry.path()))
                    own += (own.empty() ? "" : ",") + entry.path().string();
            }
        }
        // Same stop rule as DeleteFilesByMask: the first mask with no match, whether file or
        // subfolder, ends the walk of this folder.
        if (!matched)
            break;
    }
    if (!own.empty())
        result += (result.empty() ? "" : ",") + own;
}

} // namespace

std::string ListLockedFiles(const fs::path& folder, const TStringList& masks,
                            IOpenFileScan& openFiles) {
    std::error_code error;
    std::string result;
    if (!fs::is_directory(folder, error))
        return result;
    // The scan of files held open by other processes is taken once and shared by the whole
    // recursive walk.
    CollectLocked(folder, masks, openFiles.HeldOpenByOthers(), result);
    return result;
}

int RunAndWait(IProcessRunner& runner, const std::vector<std::string>& command,
               const std::function<void(int)>& onProgress) {
    if (command.empty())
        return -1;
    TProcessRun run;
    // The first word is the program and the rest are its arguments. They are passed without a
    // shell, so nothing in them is expanded.
    run.Arguments.assign(command.begin() + 1, command.end());
    run.WaitSlice = std::chrono::milliseconds(5000);
    // The lambda keeps a reference to onProgress, which is still alive because Run returns before
    // this function does.
    if (onProgress)
        run.OnWaitSlice = [&onProgress] { onProgress(0); };
    int exitCode = -1;
    try {
        exitCode = runner.Run(command.front(), run).ExitCode;
    } catch (const Exception&) {
        return -1;
    }
    if (onProgress)
        onProgress(100);
    return exitCode;
}

int RunHidden(IProcessRunner& runner, const std::vector<std::string>& command) {
    return RunAndWait(runner, command);
}

bool CheckSaveFileName(const std::string& fileName, IDiskSpace& disk) {
    const fs::path file(fileName);
    const fs::path folder = file.parent_path();
    // A folder that is about to be made has no filesystem of its own yet, so free space is asked
    // of its nearest existing ancestor. Less than one KiB (shift 10) counts as full, and a bare
    // name with no folder is refused as well.
    if (folder.empty() || DiskFreeSpace(disk, ExistingAncestor(folder), 10) == 0) {
        MsgDlg(kDiskFull, TMsgKind::mkError, MsgButtons({btOk}));
        return false;
    }
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        const std::string shown = folder.string() + "/";
        if (MsgDlg(FormatText(kNoFolder, {shown}), TMsgKind::mkConfirmation,
                   MsgButtons({btOk, btCancel})) != mrOk)
            return false;
        fs::create_directories(folder, error);
        if (error) {
            MsgDlg(kCannotMakeFolder, TMsgKind::mkError, MsgButtons({btOk}));
            return false;
        }
    }
    // The error code is reused here, so a failed exists check reads as the file being absent.
    const bool existed = fs::exists(file, error);
    if (existed && MsgDlg(FormatText(kFileExists, {fileName}), TMsgKind::mkConfirmation,
                          MsgButtons({btOk, btCancel})) != mrOk)
        return false;
    // Probes with a file of its own, so the existing file stays untouched until it is written.
    const int descriptor = existed
                               ? open(file.c_str(), O_WRONLY | O_CLOEXEC)
                               : open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Without O_TRUNC an existing file keeps its content. A new file is made with O_EXCL, so a
    // file that appears meanwhile fails the probe rather than being taken over.
    if (descriptor < 0) {
        MsgDlg(FormatText(kCannotCreate, {fileName}), TMsgKind::mkError, MsgButtons({btOk}));
        return false;
    }
    close(descriptor);
    // Only the probe file made here is removed; an existing file is left as it was.
    if (!existed)
        fs::remove(file, error);
    return true;
}

} // namespace tarvel
