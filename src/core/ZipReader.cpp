/*
 * Reads ZIP archives through libzip, from a file or from bytes held in Buffer, and extracts or
 * tests their entries. Opening fills StoredEntries with file entries and Folders with folder
 * entries, and Sort copies StoredEntries into Entries, whose positions are the indexes the
 * index-taking calls use; ArchiveIndex maps back to libzip. ReadEntry, or ReadDeflatedEntry for
 * plain deflated data, feeds each entry to a sink while TProgress counts bytes. Problems go to
 * OnBadPassword, OnBadCRC, OnInCompleteZip or OnSkippingFile when set, otherwise they become
 * exceptions. ExtractAll walks below an opened destination by descriptors and renames each file
 * into place, and Test can read on two threads.
 */
#include "core/ZipReader.h"

#include "core/Exceptions.h"
#include "core/FileSystem.h"
#include "core/FileUtils.h"
#include "core/InflateStream.h"
#include "core/StringUtils.h"
#include "core/ZipErrorText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <zip.h>

namespace tarvel {

namespace {

const std::string kCannotOpenArchive = "Не вдалося відкрити архів ";
const std::string kDamagedArchive = "Архів пошкоджено: ";
const std::string kWrongPassword = "Невірний пароль до файлу архіву ";
const std::string kBadCrc = "Не співпадає контрольна сума файлу архіву ";
const std::string kUnsafePath = "Файл архіву виходить за межі папки розпакування: ";

// A 256 KiB read buffer for entries that libzip inflates itself.
constexpr std::size_t kChunk = 256 * 1024;
// A 64 MiB cap on the memory reserved ahead from an entry's stored size.
constexpr std::uint64_t kMaxReserve = 64 * 1024 * 1024;

// Internal names use '\' between parts, and IndexOf, IsUnsafeName and OpenFolderChain split on it,
// so names from libzip and from callers are converted here first.
std::string Backslashed(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Only these open errors reach OnInCompleteZip; any other code just raises.
std::optional<TIncompleteZipMode> IncompleteModeOf(int zipError) {
    switch (zipError) {
    case ZIP_ER_MULTIDISK:
        return TIncompleteZipMode::izAssumeMulti;
    case ZIP_ER_NOZIP:
        return TIncompleteZipMode::izAssumeNotAZip;
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
        return TIncompleteZipMode::izAssumeBad;
    default:
        return std::nullopt;
    }
}

bool IsUnsafeName(const TZipEntry& entry) {
    const std::string name = entry.FullName();
    // Refused: links, empty names, names rooted at '\' and names with a drive letter such as
    // "C:...".
    if (entry.IsLink || name.empty() || name.front() == '\\' || (name.size() > 1 && name[1] == ':'))
        return true;
    std::size_t start = 0;
    // Using <= checks the last part too, including the empty part after a trailing '\'. Only a
    // part that is exactly ".." counts: "a\..\b" is refused, "a\..b" is not.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('\\', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

mode_t CreationMode() {
    // The umask can only be read by setting it, so it is set to 0 and put straight back; the value
    // is taken once and kept. With umask 022, new files get 0644.
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

// Folders made while unpacking belong to the owner of the folder they are made in, so a
// restore run as root gives the server back files it can open.
void AdoptOwnerOfParent(const std::filesystem::path& path) {
    struct stat parent {};
    // The owner changes only when running as root, and is taken from a stat of the parent folder.
    if (geteuid() == 0 && stat(path.parent_path().c_str(), &parent) == 0) {
        try {
            DefaultFileSystem().ChangeOwner(path, parent.st_uid, parent.st_gid);
        } catch (const Exception&) {
            // A folder that cannot take an owner (vfat) still holds the file; nothing is lost.
        }
    }
}

void EnsureFolder(const std::filesystem::path& folder) {
    // Parents are made first by recursion, which ends at an empty path or at a folder that exists.
    if (folder.empty() || std::filesystem::is_directory(folder))
        return;
    EnsureFolder(folder.parent_path());
    std::error_code error;
    // create_directory returns false without an error when the folder appeared meanwhile; only a
    // real error raises.
    if (!std::filesystem::create_directory(folder, error) && error)
        throw Exception(CannotCreateFileText(folder));
    AdoptOwnerOfParent(folder);
}

// An open descriptor, closed when the holder goes.
class TFd {
public:
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0)
            close(Fd);
    }
    TFd(TFd&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    // Swapping hands the old descriptor to `other`, which closes it when it goes. `folder =
    // OpenSubfolder(...)` relies on this to close each folder once its child is open.
    TFd& operator=(TFd&& other) noexcept {
        std::swap(Fd, other.Fd);
        return *this;
    }
    int Get() const { return Fd; }
    int Release() { return std::exchange(Fd, -1); }

private:
    int Fd;
};

// A name below the destination is a link: following it could lead anywhere.
class ELinkOnPath : public Exception {
public:
    using Exception::Exception;
};

TFd OpenFolder(const std::filesystem::path& folder) {
    // An empty folder, as from a target without a parent part, means the current directory.
    TFd fd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0)
        throw Exception(CannotCreateFileText(folder) + ": " + std::strerror(errno));
    return fd;
}

// Opens the folder `name` inside `parent` without following a link, making it when missing
// (owned like its parent). Raises `ELinkOnPath` when the name is a link.
TFd OpenSubfolder(const TFd& parent, const std::string& name,
                  const std::filesystem::path& shownPath, bool& made) {
    made = false;
    for (;;) {
        // O_NOFOLLOW makes a link at this name fail the open instead of being followed.
        TFd fd(openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Get() >= 0) {
            struct stat owner {};
            // Only a folder made by this call takes the parent's owner; an existing one keeps its
            // own.
            if (made && geteuid() == 0 && fstat(parent.Get(), &owner) == 0) {
                // A folder that cannot take an owner (vfat) still holds the files.
                [[maybe_unused]] const int ignored = fchown(fd.Get(), owner.st_uid, owner.st_gid);
            }
            return fd;
        }
        // errno is saved before mkdirat and fstatat can change it, so the message names the open's
        // failure.
        const int openError = errno;
        // A missing name is made (0777, narrowed by the umask) and the open retried. EEXIST means
        // another process made it first, so the open is retried too. After one successful mkdir, a
        // further ENOENT becomes an error.
        if (openError == ENOENT && !made) {
            if (mkdirat(parent.Get(), name.c_str(), 0777) == 0) {
                made = true;
                continue;
            }
            if (errno == EEXIST)
                continue;
        }
        // A link is raised as ELinkOnPath so callers can file it under srUnsafePath rather than as
        // a creation error.
        struct stat link {};
        if (fstatat(parent.Get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode))
            throw ELinkOnPath(kUnsafePath + shownPath.string());
        throw Exception(CannotCreateFileText(shownPath) + ": " + std::strerror(openError));
    }
}

// The folders of `relative` ('\' between names) below `root`, walked one name at a time.
TFd OpenFolderChain(int root, const std::string& relative, const std::filesystem::path& destDir,
                    bool& madeLast) {
    // The root is duplicated so the returned holder owns its own descriptor and closing it leaves
    // `root` open. With an empty relative path, the result is this copy and madeLast stays false.
    TFd folder(fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (folder.Get() < 0)
        throw Exception(CannotCreateFileText(destDir) + ": " + std::strerror(errno));
    std::filesystem::path shown = destDir;
    madeLast = false;
    std::size_t start = 0;
    while (start < relative.size()) {
        const std::size_t end = std::min(relative.find('\\', start), relative.size());
        const std::string name = relative.substr(start, end - start);
        start = end + 1;
        // Empty parts from doubled separators and "." parts are passed over; ".." parts never
        // arrive, because callers run IsUnsafeName first.
        if (name.empty() || name == ".")
            continue;
        shown /= name;
        // Each call resets madeLast, so at the end it tells only whether the last folder of the
        // chain was made.
        folder = OpenSubfolder(folder, name, shown, madeLast);
    }
    return folder;
}

// Closes the libzip entry handle when a read ends, by return or by exception.
class TFileCloser {
public:
    explicit TFileCloser(zip_file_t* file) : File(file) {}
    ~TFileCloser() { zip_fclose(File); }
    TFileCloser(const TFileCloser&) = delete;
    TFileCloser& operator=(const TFileCloser&) = delete;

private:
    zip_file_t* File;
};

} // namespace

namespace {

// Raised in a side thread's reading once the pass it helps has ended.
struct TPassStopped {};

} // namespace

// Counts the bytes of a pass; side threads add to it, and only the thread that started the
// pass reports percentages, so the event always runs on the caller's thread.
class TZipReader::TProgress {
public:
    // The event is held by reference, so the pass must end before the handler object it names
    // goes; 0% is reported at once.
    TProgress(const TZipPercentEvent& event, std::uint64_t total)
        : Event(event), Total(total), Owner(std::this_thread::get_id()) {
        Report(0);
    }
    void Advance(std::uint64_t bytes) {
        // Checked first so that a side thread stops in the middle of an entry once the pass is
        // over.
        if (Stopped)
            throw TPassStopped{};
        Done += bytes;
        // Only the owning thread reports; bytes a side thread adds show up at the owner's next
        // Poll.
        if (std::this_thread::get_id() == Owner)
            Poll();
    }
    void Poll() {
        const std::uint64_t done = Done;
        // Example: a Total of 400 and 150 bytes done give 37%, and an empty pass counts as
        // complete. Done only grows, so percentages are reported in rising order, each at most
        // once.
        const int percent =
            Total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(100, done * 100 / Total));
        if (percent != Last)
            Report(percent);
    }
    void Finish() {
        if (Last != 100)
            Report(100);
    }
    void Stop() { Stopped = true; }

private:
    void Report(int percent) {
        Last = percent;
        if (Event)
            Event(percent);
    }
    const TZipPercentEvent& Event;
    std::uint64_t Total;
    std::thread::id Owner;
    std::atomic<std::uint64_t> Done{0};
    std::atomic<bool> Stopped{false};
    int Last = -1;
};

TZipReader::TZipReader() = default;

TZipReader::~TZipReader() {
    Close();
}

// The archive is discarded before Buffer is cleared, because an archive opened from memory reads
// from Buffer.
void TZipReader::Close() {
    if (Archive != nullptr)
        zip_discard(Archive);
    Archive = nullptr;
    Name.clear();
    Buffer.clear();
    Entries.clear();
    StoredEntries.clear();
    Folders.clear();
}

void TZipReader::Open(const std::filesystem::path& zipName, TZipOrder order) {
    Close();
    zip_error_t error;
    zip_error_init(&error);
    // A start of 0 and a length of -1 take the whole file.
    zip_source_t* source = zip_source_file_create(zipName.c_str(), 0, -1, &error);
    if (source == nullptr) {
        // The message is copied before zip_error_fini releases it.
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Exception(kCannotOpenArchive + zipName.string() + ": " + text);
    }
    zip_error_fini(&error);
    // Name is set only once the source exists. It names the file in later messages, and Test needs
    // it to open a second handle.
    Name = zipName;
    OpenSource(source, order);
}

void TZipReader::OpenFromMemory(std::string data, TZipOrder order) {
    Close();
    // Buffer takes the bytes before the source is made on them and must stay as it is while the
    // archive is open; the 0 tells libzip not to free them.
    Buffer = std::move(data);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(Buffer.data(), Buffer.size(), 0, &error);
    zip_error_fini(&error);
    if (source == nullptr)
        throw Exception(kCannotOpenArchive + ZipErrorText(ZIP_ER_MEMORY));
    OpenSource(source, order);
}

void TZipReader::OpenSource(void* sourceHandle, TZipOrder order) {
    auto* source = static_cast<zip_source_t*>(sourceHandle);
    zip_error_t error;
    zip_error_init(&error);
    Archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // On failure the source still belongs to the caller and is freed here.
    if (Archive == nullptr) {
        const int code = zip_error_code_zip(&error);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        // The name is copied before Close clears it, and the reader is already closed when the
        // handler runs.
        const std::string name = Name.string();
        Close();
        if (const auto mode = IncompleteModeOf(code); mode && OnInCompleteZip)
            OnInCompleteZip(*mode);
        throw Exception(kCannotOpenArchive + name + ": " + text);
    }
    zip_error_fini(&error);
    ReadDirectory();
    Sort(order);
}

void TZipReader::ReadDirectory() {
    const zip_int64_t count = zip_get_num_entries(Archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(Archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            throw Exception(kDamagedArchive + Name.string() + ": " +
                            zip_error_strerror(zip_get_error(Archive)));
        // Entries with no name are skipped.
        const std::string name = Backslashed(stat.name);
        if (name.empty())
            continue;
        TZipEntry entry;
        // Example: "docs/a.txt" gives PathName "docs\" and FileName "a.txt"; "docs/" gives an
        // empty FileName and goes to Folders.
        const std::size_t slash = name.rfind('\\');
        entry.PathName = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        entry.FileName = slash == std::string::npos ? name : name.substr(slash + 1);
        entry.UncompressedSize = stat.size;
        entry.CompressedSize = stat.comp_size;
        entry.Crc = stat.crc;
        entry.Encrypted = stat.encryption_method != ZIP_EM_NONE;
        // The archive's own index is kept because sorting moves entries away from archive order.
        entry.ArchiveIndex = static_cast<zip_uint64_t>(i);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(Archive, entry.ArchiveIndex, 0, &system,
                                             &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // Archives made on Unix keep st_mode in the high 16 bits. Only the file type and the
            // 0777 permission bits are used, so set-id and sticky bits are dropped. Entries from
            // other hosts leave IsLink and UnixMode at their defaults.
            const std::uint32_t mode = attributes >> 16;
            entry.IsLink = (mode & S_IFMT) == S_IFLNK;
            entry.UnixMode = mode & 0777;
        }
        entry.ModifiedTime = stat.mtime;
        if (entry.FileName.empty())
            Folders.push_back(std::move(entry));
        else
            StoredEntries.push_back(std::move(entry));
    }
}

void TZipReader::SetOrder(TZipOrder order) {
    Sort(order);
}

void TZipReader::Sort(TZipOrder order) {
    // Entries is rebuilt from StoredEntries each time, so either order can be restored, and
    // indexes taken before a change no longer hold. The stable sort keeps archive order among
    // names that differ only in the case of Latin letters.
    Entries = StoredEntries;
    if (order == TZipOrder::SortedByName)
        std::stable_sort(Entries.begin(), Entries.end(),
                         [](const TZipEntry& a, const TZipEntry& b) {
                             return AsciiUpperCase(a.FullName()) < AsciiUpperCase(b.FullName());
                         });
}

std::optional<std::size_t> TZipReader::IndexOf(const std::string& fullName) const {
    // A linear, case-insensitive search for Latin letters, in which '/' and '\' both match; the
    // first matching entry wins.
    const std::string wanted = AsciiUpperCase(Backslashed(fullName));
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (AsciiUpperCase(Entries[i].FullName()) == wanted)
            return i;
    return std::nullopt;
}

TZipReader::TReadOutcome TZipReader::ReadEntry(zip* archive, std::size_t index,
                                               const TZipSink& sink, TProgress& progress) {
    const TZipEntry& entry = Entries.at(index);
    zip_stat_t stat;
    // Only unencrypted entries whose stat reports deflate go to the own inflater; stored,
    // encrypted and otherwise compressed entries are read through libzip, which inflates them
    // itself.
    if (!entry.Encrypted && zip_stat_index(archive, entry.ArchiveIndex, 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_COMP_METHOD) != 0 && stat.comp_method == ZIP_CM_DEFLATE)
        return ReadDeflatedEntry(archive, entry, sink, progress);
    zip_file_t* file = entry.Encrypted ? zip_fopen_index_encrypted(archive, entry.ArchiveIndex, 0,
                                                                   Password.c_str())
                                       : zip_fopen_index(archive, entry.ArchiveIndex, 0);
    if (file == nullptr)
        return OpenFailure(archive);
    TFileCloser closer(file);
    // The CRC is counted here so that OnBadCRC can be given the value found.
    std::uint32_t crc = 0;
    // Left uncleared: an update's scripts are small entries, and clearing the whole buffer for
    // each of them cost more than reading them.
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk.get(), kChunk);
        if (got < 0) {
            zip_error_t* error = zip_file_get_error(file);
            const int code = zip_error_code_zip(error);
            // A read error defaults to BadCrc, and the error code then narrows it to a wrong
            // password or a cut-short archive.
            TReadOutcome outcome{TReadResult::BadCrc, crc, zip_error_strerror(error)};
            // The password check byte lets one wrong password in 256 through; what follows
            // is garbage that will not inflate.
            if (code == ZIP_ER_COMPRESSED_DATA && entry.Encrypted)
                outcome.Result = TReadResult::BadPassword;
            else if (code == ZIP_ER_EOF || code == ZIP_ER_READ || code == ZIP_ER_INCONS)
                outcome.Result = TReadResult::Incomplete;
            return outcome;
        }
        if (got == 0)
            break;
        const auto size = static_cast<std::size_t>(got);
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, chunk.get(), size));
        // A null sink, as Test passes, only reads and checks the data.
        if (sink)
            sink(chunk.get(), size);
        // Advance can throw TPassStopped, and the closer still closes the entry.
        progress.Advance(size);
    }
    return {TReadResult::Ok, crc, {}};
}

TZipReader::TReadOutcome TZipReader::OpenFailure(zip* archive) {
    zip_error_t* error = zip_get_error(archive);
    const int code = zip_error_code_zip(error);
    // The message is copied before zip_error_clear resets the archive's error for later opens. Any
    // failure but a password error counts as an incomplete archive.
    TReadOutcome outcome{TReadResult::Incomplete, 0, zip_error_strerror(error)};
    zip_error_clear(archive);
    if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
        outcome.Result = TReadResult::BadPassword;
    return outcome;
}

// Unencrypted deflated entries, the bulk of a backup: the stored bytes are read raw and
// inflated here (see TInflateStream), with one CRC pass over the result, instead of libzip's
// layered sources and a second CRC of our own.
TZipReader::TReadOutcome TZipReader::ReadDeflatedEntry(zip* archive, const TZipEntry& entry,
                                                       const TZipSink& sink, TProgress& progress) {
    // ZIP_FL_COMPRESSED yields the stored bytes as they are, without libzip inflating them.
    zip_file_t* file = zip_fopen_index(archive, entry.ArchiveIndex, ZIP_FL_COMPRESSED);
    if (file == nullptr)
        return OpenFailure(archive);
    TFileCloser closer(file);
    std::uint32_t crc = 0;
    std::uint64_t produced = 0;
    TInflateStream inflater;
    // The inflater is bounded by both sizes from the directory.
    const TInflateStream::TResult result = inflater.Inflate(
        [file](char* data, std::size_t size) { return zip_fread(file, data, size); },
        entry.CompressedSize, entry.UncompressedSize,
        [&](const char* data, std::size_t size) {
            crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, data, size));
            produced += size;
            if (sink)
                sink(data, size);
            progress.Advance(size);
        });
    switch (result) {
    case TInflateStream::TResult::Ended:
        break;
    case TInflateStream::TResult::BadData:
        return {TReadResult::BadCrc, crc, ZipErrorText(ZIP_ER_COMPRESSED_DATA)};
    case TInflateStream::TResult::Truncated:
        return {TReadResult::Incomplete, crc, ZipErrorText(ZIP_ER_EOF)};
    case TInflateStream::TResult::ReadError:
        return {TReadResult::Incomplete, crc, zip_error_strerror(zip_file_get_error(file))};
    }
    // Output that ends cleanly must still match the directory's CRC and size; a mismatch in either
    // is reported as BadCrc.
    if (crc != entry.Crc || produced != entry.UncompressedSize)
        return {TReadResult::BadCrc, crc, ZipErrorText(ZIP_ER_CRC)};
    return {TReadResult::Ok, crc, {}};
}

void TZipReader::RaiseOnProblem(std::size_t index, const TReadOutcome& outcome) {
    const std::string name = Entries.at(index).FullName();
    switch (outcome.Result) {
    case TReadResult::Ok:
        return;
    case TReadResult::BadPassword:
        // The handler is told, but the read still raises.
        if (OnBadPassword)
            OnBadPassword(index);
        throw Exception(kWrongPassword + name);
    case TReadResult::BadCrc:
        throw Exception(kBadCrc + name);
    case TReadResult::Incomplete:
        throw Exception(kDamagedArchive + name + ": " + outcome.Error);
    }
}

bool TZipReader::ReportProblem(std::size_t index, const TReadOutcome& outcome) {
    // True only for Ok. With the matching handler set, the handler is told and false skips the
    // entry while the pass goes on; without it, RaiseOnProblem throws.
    switch (outcome.Result) {
    case TReadResult::Ok:
        return true;
    case TReadResult::BadPassword:
        if (!OnBadPassword)
            break;
        OnBadPassword(index);
        return false;
    case TReadResult::BadCrc:
        if (!OnBadCRC)
            break;
        OnBadCRC(outcome.Crc, Entries.at(index).Crc, index);
        return false;
    case TReadResult::Incomplete:
        if (!OnInCompleteZip)
            break;
        // Every read failure inside an entry maps to izAssumeBad.
        OnInCompleteZip(TIncompleteZipMode::izAssumeBad);
        return false;
    }
    RaiseOnProblem(index, outcome);
    return false;
}

void TZipReader::Extract(std::size_t index, const TZipSink& sink) {
    // The pass covers this one entry, and any problem raises; only OnBadPassword is told first.
    TProgress progress(OnTotalPercentDone, Entries.at(index).UncompressedSize);
    RaiseOnProblem(index, ReadEntry(Archive, index, sink, progress));
    progress.Finish();
}

std::string TZipReader::ExtractToMemory(std::size_t index) {
    std::string data;
    // The stored size is only a claim until the data is read; it does not get to size memory.
    data.reserve(std::min<std::uint64_t>(Entries.at(index).UncompressedSize, kMaxReserve));
    Extract(index, [&data](const char* bytes, std::size_t size) { data.append(bytes, size); });
    return data;
}

std::string TZipReader::ExtractToMemory(const std::string& fullName) {
    const auto index = IndexOf(fullName);
    // A name not in the directory gives an empty string, the same as an empty entry.
    return index ? ExtractToMemory(*index) : std::string();
}

namespace {

// A file written beside its target and put in place only once complete, so a failed entry
// never replaces a good file. It is made and renamed inside an open folder, so no link on the
// way to it is followed once the folder is open, and a link at its own name is replaced.
class TPendingFile {
public:
    TPendingFile(TFd folder, std::string name, std::filesystem::path shownPath)
        : Folder(std::move(folder)), Name(std::move(name)), Shown(std::move(shownPath)) {
        std::random_device seed;
        std::mt19937 random(seed());
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        // The temporary name takes eight characters from 36. O_EXCL makes a name already taken
        // fail with EEXIST, and only that error leads to another try, up to 100.
        for (int attempt = 0; Descriptor < 0 && attempt < 100; ++attempt) {
            Temporary = ".tarvel-unzip-";
            for (int i = 0; i < 8; ++i)
                Temporary += kLetters[random() % (sizeof kLetters - 1)];
            // Mode 0600 keeps the partial file to its owner until Commit sets the real mode.
            Descriptor = openat(Folder.Get(), Temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (Descriptor < 0 && errno != EEXIST)
                break;
        }
        if (Descriptor < 0) {
            Temporary.clear();
            throw Exception(CannotCreateFileText(Shown) + ": " + std::strerror(errno));
        }
    }
    ~TPendingFile() {
        if (Descriptor >= 0)
            close(Descriptor);
        // A temporary that was never committed is removed, and any file at the target name stays
        // untouched.
        if (!Temporary.empty())
            unlinkat(Folder.Get(), Temporary.c_str(), 0);
    }
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    void Write(const char* data, std::size_t size) {
        while (size > 0) {
            // write may take fewer bytes than given; the rest is written in turn, and a zero
            // return counts as failure.
            const ssize_t written = write(Descriptor, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw Exception(CannotCreateFileText(Shown) + ": " + std::strerror(errno));
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    // Keeps the mode and owner of the file it replaces; a new file takes the stored mode and
    // the owner of its folder.
    void Commit(std::uint32_t storedMode, std::int64_t modifiedTime) {
        struct stat old {};
        const bool replacing =
            fstatat(Folder.Get(), Name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(old.st_mode);
        // Only a regular file at the name counts as replaced. A link or anything else is treated
        // as absent, and the rename puts the new file over the link itself. A zero stored mode
        // means none was recorded, so the umask-based CreationMode applies.
        const mode_t mode =
            replacing ? (old.st_mode & 07777) : (storedMode != 0 ? storedMode : CreationMode());
        // UTIME_OMIT leaves the access time alone. The modification time is set to the entry's
        // seconds, and a zero time skips this.
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modifiedTime), 0}};
        bool ok = fchmod(Descriptor, mode) == 0 &&
                  (modifiedTime == 0 || futimens(Descriptor, times) == 0);
        struct stat folder {};
        // As root, a replaced file keeps its owner, and failing to set that fails the commit; a
        // new file takes its folder's owner.
        if (replacing && geteuid() == 0)
            ok = fchown(Descriptor, old.st_uid, old.st_gid) == 0 && ok;
        else if (geteuid() == 0 && fstat(Folder.Get(), &folder) == 0) {
            // A folder that cannot take an owner (vfat) still holds the file.
            [[maybe_unused]] const int ignored = fchown(Descriptor, folder.st_uid, folder.st_gid);
        }
        // A failed close can mean lost data, so it fails the commit too.
        ok = close(Descriptor) == 0 && ok;
        Descriptor = -1;
        // renameat inside the same open folder puts the complete file in place in one step.
        if (!ok || renameat(Folder.Get(), Temporary.c_str(), Folder.Get(), Name.c_str()) != 0)
            throw Exception(CannotCreateFileText(Shown) + ": " + std::strerror(errno));
        // Cleared so that the destructor does not remove the file now at the target name.
        Temporary.clear();
    }

private:
    TFd Folder;
    std::string Name;
    std::filesystem::path Shown;
    std::string Temporary;
    int Descriptor = -1;
};

} // namespace

void TZipReader::ExtractToFile(std::size_t index, const std::filesystem::path& target) {
    // The parent folder must exist and is opened as given, links included. Commit(0, 0) keeps the
    // mode of a file being replaced, else uses the umask mode, and leaves the modification time as
    // the write set it.
    TPendingFile file(OpenFolder(target.parent_path()), target.filename().string(), target);
    Extract(index, [&file](const char* data, std::size_t size) { file.Write(data, size); });
    file.Commit(0, 0);
}

bool TZipReader::WriteEntryUnder(std::size_t index, int root, const std::filesystem::path& destDir,
                                 TProgress& progress) {
    const TZipEntry& entry = Entries.at(index);
    // A skipped entry still advances progress by its full size, so the pass's total is still
    // covered.
    if (IsUnsafeName(entry)) {
        if (!OnSkippingFile)
            throw Exception(kUnsafePath + entry.FullName());
        OnSkippingFile(TSkipReason::srUnsafePath, entry.FullName());
        progress.Advance(entry.UncompressedSize);
        return false;
    }
    // The folders and the temporary file are made before any data is read, so a failure here skips
    // the entry without reading it.
    std::optional<TPendingFile> file;
    try {
        bool made = false;
        TFd folder = OpenFolderChain(root, entry.PathName, destDir, made);
        std::filesystem::path shown = destDir / entry.PathName;
        file.emplace(std::move(folder), entry.FileName, shown / entry.FileName);
    } catch (const Exception& error) {
        if (!OnSkippingFile)
            throw;
        // ELinkOnPath derives from Exception, and the cast tells a link on the path from other
        // creation errors.
        const bool link = dynamic_cast<const ELinkOnPath*>(&error) != nullptr;
        OnSkippingFile(link ? TSkipReason::srUnsafePath : TSkipReason::srCreateError,
                       entry.FullName());
        progress.Advance(entry.UncompressedSize);
        return false;
    }
    const TReadOutcome outcome = ReadEntry(
        Archive, index, [&file](const char* data, std::size_t size) { file->Write(data, size); },
        progress);
    // On a reported problem the pending file is dropped and its temporary removed, so an older
    // file at the target survives.
    if (!ReportProblem(index, outcome))
        return false;
    file->Commit(entry.UnixMode, entry.ModifiedTime);
    return true;
}

void TZipReader::MakeFolderUnder(const TZipEntry& folder, int root,
                                 const std::filesystem::path& destDir) {
    if (IsUnsafeName(folder)) {
        if (!OnSkippingFile)
            throw Exception(kUnsafePath + folder.FullName());
        OnSkippingFile(TSkipReason::srUnsafePath, folder.FullName());
        return;
    }
    try {
        bool made = false;
        const TFd opened = OpenFolderChain(root, folder.PathName, destDir, made);
        // The stored mode is applied only to a folder this call made; folders already there keep
        // their own.
        if (made && folder.UnixMode != 0 && fchmod(opened.Get(), folder.UnixMode) != 0)
            throw Exception(CannotCreateFileText(destDir / folder.PathName) + ": " +
                            std::strerror(errno));
    } catch (const Exception& error) {
        if (!OnSkippingFile)
            throw;
        const bool link = dynamic_cast<const ELinkOnPath*>(&error) != nullptr;
        OnSkippingFile(link ? TSkipReason::srUnsafePath : TSkipReason::srCreateError,
                       folder.FullName());
    }
}

std::size_t TZipReader::ExtractAll(const std::filesystem::path& destDir) {
    // Only file entries count toward the total, because folders carry no data.
    std::uint64_t total = 0;
    for (const TZipEntry& entry : Entries)
        total += entry.UncompressedSize;
    TProgress progress(OnTotalPercentDone, total);
    // The destination itself is made through ordinary path calls and opened once; everything below
    // it is reached by descriptors from that root.
    EnsureFolder(destDir);
    const TFd root = OpenFolder(destDir);
    // Folders come first, because a folder made on the way to a file would already exist and so
    // never get its stored mode.
    for (const TZipEntry& folder : Folders)
        MakeFolderUnder(folder, root.Get(), destDir);
    std::size_t written = 0;
    // The count returned holds only the files written; skipped entries are left out.
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (WriteEntryUnder(i, root.Get(), destDir, progress))
            ++written;
    progress.Finish();
    return written;
}

bool TZipReader::Test() {
    std::uint64_t total = 0;
    for (const TZipEntry& entry : Entries)
        total += entry.UncompressedSize;
    TProgress progress(OnTotalPercentDone, total);
    const std::size_t count = Entries.size();
    struct TResult {
        bool Ready = false;
        TReadOutcome Outcome;
        std::exception_ptr Failure;
    };
    // Results are stored by entry index and reported strictly in index order; Ready marks a filled
    // slot and is guarded by lock.
    std::vector<TResult> results(count);
    std::mutex lock;
    std::condition_variable published;
    // next hands each index to exactly one thread.
    std::atomic<std::size_t> next{0};
    // The slot is filled under the lock, and waiters are woken after the lock is released.
    const auto publish = [&](std::size_t index, TReadOutcome outcome, std::exception_ptr failure) {
        {
            std::lock_guard<std::mutex> guard(lock);
            results[index] = {true, std::move(outcome), std::move(failure)};
        }
        published.notify_all();
    };

    // A second handle on the archive file lets another core inflate the next entries while
    // this thread works on one; problems are still reported here, in entry order. This thread
    // takes the first entry before the other starts, so it reads too and reports progress.
    std::size_t mine = next++;
    // It is declared after everything the side thread uses, so its destructor runs first on any
    // exit. Stop makes the thread's next Advance throw TPassStopped, the join waits for the thread
    // to end, and only then is its handle discarded.
    struct TSideReader {
        TProgress& Progress;
        zip* Archive = nullptr;
        std::thread Thread;
        ~TSideReader() {
            Progress.Stop();
            if (Thread.joinable())
                Thread.join();
            if (Archive != nullptr)
                zip_discard(Archive);
        }
    } side{progress, nullptr, {}};
    // The second handle is opened only for an archive read from a file, with more than one entry,
    // on a machine with more than one core. If zip_open fails, the main thread reads every entry
    // alone.
    if (!Name.empty() && count > 1 && std::thread::hardware_concurrency() > 1)
        side.Archive = zip_open(Name.c_str(), ZIP_RDONLY, nullptr);
    if (side.Archive != nullptr)
        side.Thread = std::thread([&] {
            // Each libzip handle is used by one thread only, so the side thread reads through its
            // own archive.
            for (std::size_t i; (i = next++) < count;) {
                try {
                    publish(i, ReadEntry(side.Archive, i, nullptr, progress), nullptr);
                } catch (const TPassStopped&) {
                    return;
                } catch (...) {
                    // Any other failure is handed to the main thread, which rethrows it when that
                    // entry's turn comes.
                    publish(i, {}, std::current_exception());
                }
            }
        });

    bool allPassed = true;
    std::size_t reported = 0;
    // Example with three entries: the main thread reads 0 while the side thread takes 1. After
    // reporting 0, the main thread finds 1 not ready, takes 2 and reads it, then waits for 1 and
    // reports 1 and 2.
    while (reported < count) {
        // The main thread reads its own entry, then takes the next free index.
        if (mine < count)
            publish(mine, ReadEntry(Archive, mine, nullptr, progress), nullptr);
        mine = next++;
        for (;;) {
            std::unique_lock<std::mutex> guard(lock);
            // The loop leaves to read more when the next result is not ready and an entry is still
            // to be taken; with nothing left to take, it waits.
            if (reported == count || (!results[reported].Ready && mine < count))
                break;
            while (!results[reported].Ready) {
                // Waiting in 50 ms slices lets the main thread poll progress, which is how bytes
                // counted by the side thread reach the event.
                published.wait_for(guard, std::chrono::milliseconds(50));
                guard.unlock();
                progress.Poll();
                guard.lock();
            }
            TResult result = std::move(results[reported]);
            guard.unlock();
            if (result.Failure)
                std::rethrow_exception(result.Failure);
            // A handled problem marks the pass as failed, but testing goes on.
            if (!ReportProblem(reported, result.Outcome))
                allPassed = false;
            ++reported;
        }
    }
    progress.Finish();
    return allPassed;
}

} // namespace tarvel
