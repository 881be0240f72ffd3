#pragma once

#include "core/StringList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvel {

class IDiskSpace;
class IFileDialogPort;
class IOpenFileScan;
class TOpenFiles;
class IProcessRunner;

// Disk, file and process helpers of the backup. None raises: failures come back as 0, false,
// -1 or an empty text.

// The temporary folder (TMPDIR, else /tmp) with or without its trailing '/'.
std::string GetTempFolder(bool withSlash);

// Bytes available to the caller on the filesystem of `path`, shifted right by `shift` bits
// (20 gives mebibytes); 0 for an empty path.
std::uint64_t DiskFreeSpace(IDiskSpace& disk, const std::filesystem::path& path, unsigned shift);

// Mebibytes, rounded up: 1048576 gives 1, 1048577 gives 2, 0 gives 0.
std::int32_t BytesToMBytes(std::uint64_t bytes);

// The size of a regular file; 0 when there is none.
std::uint64_t FileSizeOf(const std::filesystem::path& file);

// All regular files below the folder, subfolders included (links are not followed).
std::uint64_t DirectorySize(const std::filesystem::path& folder);

// Deletes the regular files matching any of the masks ('*' and '?') directly in the folder;
// stops at the first mask that matches nothing. Files in `keep` (those another process holds
// open) and failed deletions are passed over.
void DeleteFilesByMask(const std::filesystem::path& folder, const TStringList& masks,
                       const TOpenFiles* keep = nullptr);

// The files below the folder (masks applied in every subfolder) that another process holds
// open, as comma-separated text; empty when there are none or the folder does not exist.
std::string ListLockedFiles(const std::filesystem::path& folder, const TStringList& masks,
                            IOpenFileScan& openFiles);

// Runs a command (program and arguments, no shell), waiting in 5-second slices and calling
// `onProgress` with 0 after each slice and with 100 at the end. The exit code, or -1 when the
// program could not be started or did not exit normally.
int RunAndWait(IProcessRunner& runner, const std::vector<std::string>& command,
               const std::function<void(int)>& onProgress = {});
int RunHidden(IProcessRunner& runner, const std::vector<std::string>& command);

// Before writing a file the user chose: the disk has room, the folder exists (or the user lets
// it be made), an existing file may be overwritten, and the file can be created. Asks and
// reports through the message dialogs; true when the file may be written. Leaves no file behind.
bool CheckSaveFileName(const std::string& fileName, IDiskSpace& disk);

} // namespace tarvel
