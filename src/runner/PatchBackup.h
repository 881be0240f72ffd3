#pragma once

#include <filesystem>

namespace tarvel {

// What the run sequence needs of the silent backup helper: choosing and checking the backup
// file, the backup before the update, the restore after a failed one, and a copy of the archive
// for technical support. The helper's destruction deletes the archive.
class IPatchBackup {
public:
    virtual ~IPatchBackup() = default;
    // True when a backup can be made to the archive now named; may ask the user for another
    // file. False when the user gave up.
    virtual bool PrepareBackup() = 0;
    // The backup's result; the session is connected again afterwards. May raise (for instance
    // ENotStartServer when the server does not start again).
    virtual bool Backup() = 0;
    // The restore's result. May raise.
    virtual bool Restore() = 0;
    // Copies the archive to `destination`, replacing a file there; a failed copy is ignored.
    virtual void CopyBackupTo(const std::filesystem::path& destination) = 0;
};

} // namespace tarvel
