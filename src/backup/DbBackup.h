#pragma once

#include "backup/BackupInfo.h"
#include "backup/BackupPorts.h"
#include "backup/PatchExecutorHost.h"
#include "backup/ServerProfile.h"
#include "core/StringList.h"
#include "ui/MsgDlg.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tarvel {

class IManageBaseConnect;
class TZipReader;
class TZipWriter;

// Cold backup and restore of the local database server's files.
//
// A backup closes the program's session, stops the service, packs the profile's files into
// `ArchiveFileName` (every copy written gets mode 0600), tests the archive, adds backup.inf last,
// and starts the service again. A restore checks the archive and its backup.inf, stops the
// service, tests the archive and puts the files back: where the profile names one folder that
// holds them all, the folder is built anew beside the old one and the two are swapped in one
// atomic rename, so an interrupted restore leaves the old folder or the restored one, never a
// mixture; without room for that copy the files are unpacked in place (said in the log).
//
// Silent mode (the second constructor) puts messages into the message list instead of dialogs,
// except the preconditions that stay dialogs (no server, no room, missing archive, wrong drive).
class TDbBackup {
public:
    enum TMode : std::uint8_t { bmBackup = 0, bmRestore = 1 };
    enum TStage : std::int32_t { bsInit = 0, bsPacking = 1, bsCheck = 2, bsRestart = 4 };

    // Messages as dialogs. The connection is not owned; it may be null.
    TDbBackup(std::unique_ptr<TServerProfile> profile, const TBackupPorts& ports,
              IManageBaseConnect* connection);
    // Silent: progress on the given controls (the cancel control may be null), messages into
    // `messageList`.
    TDbBackup(std::unique_ptr<TServerProfile> profile, const TBackupPorts& ports,
              const TProgressWindowControls& controls, ICancelControl* cancelControl,
              std::function<void(const std::string&)> messageList, IManageBaseConnect* connection);
    virtual ~TDbBackup();
    TDbBackup(const TDbBackup&) = delete;
    TDbBackup& operator=(const TDbBackup&) = delete;

    // The archive to write or read; set by the owner before preparing.
    std::filesystem::path ArchiveFileName;

    // Checks that a backup can be made (server installed, room for the archive) and gathers the
    // information values. Raises EAssertionFailed when ArchiveFileName is empty.
    bool PrepareBackUpDatabase(const std::string& comment);
    // True when the archive is complete and valid and the service runs again. Raises
    // ENotStartServer when the service is stopped and cannot be started beforehand.
    bool BackUpDatabase();

    // Checks the archive, its backup.inf, the mount point and the free space. A missing
    // backup.inf raises EAbort after its dialog; a size that is not a number EConvertError.
    bool PrepareRestoreDatabase();
    // Only after PrepareRestoreDatabase returned true.
    bool RestoreDatabase();

    // Reads backup.inf (or the first *.inf entry) of ArchiveFileName into Info().
    bool ReadArchivInformation();
    // The total-bar position for a mode, stage and percentage.
    static std::int32_t ProgressWeight(std::int32_t mode, std::int32_t stage, std::int32_t percent);

    const TBackupInfo& Info() const { return Information; }
    const std::filesystem::path& ServerFolder() const { return ServerPath; }
    const std::string& ServiceName() const { return Service; }
    TMode Mode() const { return CurrentMode; }

    const TStringList& SkippedFiles() const { return Skipped; }
    const TStringList& NotFoundFiles() const { return NotFound; }
    const TStringList& BadCrcFiles() const { return BadCrc; }
    const TStringList& IncompleteArchives() const { return Incomplete; }

protected:
    // Silent: one entry in the message list; otherwise a dialog with OK.
    virtual void ReportMessage(const std::string& text, TMsgKind kind);
    // The server folder from the machine configuration, with a trailing '/'; empty (after the
    // dialog) when no server is installed.
    virtual std::filesystem::path GetServerPath();

private:
    // A backup or restore run: the progress attached and the session closed, and the progress
    // released however the run ends.
    class TProgressRun {
    public:
        TProgressRun(TDbBackup& engine, const std::string& totalTitle);
        ~TProgressRun();
        TProgressRun(const TProgressRun&) = delete;
        TProgressRun& operator=(const TProgressRun&) = delete;
    };

    void Init();
    bool CheckNeedFreeSpace(const std::filesystem::path& fileName, std::int32_t& sizeMBytes);
    void SaveArchivInformation(std::int32_t sizeMBytes);
    void PrepareZip();
    bool IncrementingZip_UnZip();
    bool VerifyArchive();
    bool FinishArchive(bool valid, const std::filesystem::path& safetyCopy);
    void RemoveInfoWorkingFile();
    void DisconnectDatabase();
    void ReconnectDatabase();
    void CleanGarbage();
    bool StopServer(const std::string& operationName);
    bool StartServer();
    void ShowOperationReport();
    bool CheckArchiveFile();
    bool CheckServerDrive();
    bool CheckFreeSpaceForRestore();
    void Prepared2UnpackProcess();
    bool UnpackArchive();
    bool UnpackStaged(const std::filesystem::path& folder);
    bool UnpackInPlace();
    void AfterRestoreCleanup();

    void DoTotalPercentDone(int percent);
    void DoSkippingFile(int reason, const std::string& name);
    void DoNoSuchFile(const std::string& name);
    void DoBadCRC(std::size_t index);
    void DoInCompleteZip(int mode);

    std::unique_ptr<TServerProfile> Profile;
    TBackupPorts Ports;
    IManageBaseConnect* Connection;
    std::unique_ptr<TZipWriter> Zip;
    std::unique_ptr<TZipReader> UnZip;
    std::filesystem::path InfoWorkingPath; // in a private folder of its own while a backup runs
    std::string ArchiveDrive;
    TStringList Skipped, NotFound, BadCrc, Incomplete;
    TMode CurrentMode = bmBackup;
    std::vector<TArchiveListItem> NeedArchveFileList;
    bool PassResult = false, Cancelled = false, ErrorSeen = false;
    TBackupInfo Information;
    TProgressWindowControls Controls;
    ICancelControl* CancelControl = nullptr;
    std::function<void(const std::string&)> MessageList;
    bool Silent = false;
    std::int32_t Stage = bsInit;
    std::filesystem::path ServerPath;
    bool Reconnect = false;
    std::string Service;
    std::uint64_t RestoreBytes = 0;
    bool UnpackedInPlace = false;
};

} // namespace tarvel
