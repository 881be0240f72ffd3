/*
 * Adds files, folders and in-memory data to the ZIP archive at `ZipName`, opening it when it
 * exists and creating it when not, and replacing entries of the same name. `CollectFiles` turns
 * `FilesList` (files, folders and wildcard masks) into `TZipSource` items, and `Pack` hands them
 * to libzip. Regular non-empty files, when compressing without a password, are deflated by
 * `TDeflatePipeline` and given to libzip as finished deflate data through `TDeflatedFileSource`;
 * every other item uses libzip's buffer or file source. Nothing reaches the disk until
 * `zip_close`, and `TCallbackState` carries any exception from a handler or the pipeline out of
 * libzip's callbacks so `Pack` can raise it again.
 */
#include "core/ZipWriter.h"

#include "core/DeflatePipeline.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/ZipErrorText.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <fnmatch.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <zip.h>

namespace tarvel {

namespace {

const std::string kCannotWriteArchive = "Не вдалося записати архів ";
const std::string kNoSuchFile = "Файл не знайдено: ";

// These are the characters `fnmatch` treats as pattern syntax; a last path component holding any
// of them is taken as a mask, not a name.
bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?[") != std::string::npos;
}

// Opens read-only and closes at once, so this only tests that the file can be read at this moment;
// `O_CLOEXEC` keeps the descriptor out of child processes.
bool CanOpen(const std::filesystem::path& file) {
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

// Carries an exception out of libzip's callbacks: the progress handler keeps it, the cancel
// handler then stops the write, and the caller raises it again.
struct TCallbackState {
    // Must be set before `Report` runs, which dereferences it without a check.
    const TZipPercentEvent* Event = nullptr;
    std::exception_ptr Failure;
    // Starts at -1 so the first report, 0, always reaches the handler.
    int Last = -1;

    // Skips a percent equal to the last one, an empty handler, and every call after the first
    // failure, so only the first exception is kept.
    void Report(int percent) {
        if (Failure || percent == Last || !*Event)
            return;
        Last = percent;
        try {
            (*Event)(percent);
        } catch (...) {
            Failure = std::current_exception();
        }
    }
};

void OnProgress(zip_t*, double progress, void* state) {
    // libzip gives a fraction from 0.0 to 1.0; the cast truncates, so 0.257 becomes 25.
    static_cast<TCallbackState*>(state)->Report(static_cast<int>(progress * 100.0));
}

int OnCancel(zip_t*, void* state) {
    // A non-zero return makes libzip stop the write, so once a handler or the pipeline has failed,
    // `zip_close` ends early.
    return static_cast<TCallbackState*>(state)->Failure ? 1 : 0;
}

// A file's entry, deflated by the pipeline and handed to libzip as compressed data, which
// libzip writes as it stands. Its CRC and compressed size are known only after the last read;
// libzip asks for them again then.
class TDeflatedFileSource {
public:
    // `Info` is the file's `stat` taken when the sources were sorted out; its size and time
    // describe the entry until the pipeline has finished.
    TDeflatedFileSource(TDeflatePipeline& pipeline, std::size_t index, const struct stat& info,
                        TCallbackState& state)
        : Pipeline(pipeline), Index(index), Info(info), State(state) {
        zip_error_init(&Error);
    }
    ~TDeflatedFileSource() { zip_error_fini(&Error); }
    TDeflatedFileSource(const TDeflatedFileSource&) = delete;
    TDeflatedFileSource& operator=(const TDeflatedFileSource&) = delete;

    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<TDeflatedFileSource*>(self)->Handle(data, length, command);
    }

private:
    zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
        case ZIP_SOURCE_OPEN:
            // Resets this source's read state together with the pipeline's file, so a reopened
            // source starts again from the first chunk.
            Pipeline.Open(Index);
            Piece.clear();
            Offset = 0;
            Done = false;
            return 0;
        case ZIP_SOURCE_READ:
            return Read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT:
            // `ZIP_SOURCE_GET_ARGS` yields null and sets `Error` when the buffer is too small,
            // which is why `Stat` and `Attributes` check for null.
            return Stat(ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &Error));
        case ZIP_SOURCE_GET_FILE_ATTRIBUTES:
            return Attributes(ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &Error));
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&Error, data, length);
        case ZIP_SOURCE_FREE:
            // Once `zip_source_function` has succeeded, libzip owns this object and frees it
            // through this command; no other code may delete it.
            delete this;
            return 0;
        default:
            zip_error_set(&Error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // `Piece` holds the current deflated chunk and `Offset` how much of it has been handed out.
    // The loop keeps fetching while the chunk is used up, so an empty chunk from `Next` is
    // skipped, not taken as the end. After the end, `Done` makes every later read return 0 without
    // calling `Next`. A pipeline exception is stored in `State` so `OnCancel` stops the write and
    // `Pack` raises it.
    zip_int64_t Read(char* data, zip_uint64_t length) {
        try {
            while (Offset == Piece.size()) {
                Offset = 0;
                Piece.clear();
                if (Done || !Pipeline.Next(Piece)) {
                    Done = true;
                    return 0;
                }
            }
        } catch (...) {
            State.Failure = std::current_exception();
            zip_error_set(&Error, ZIP_ER_READ, EIO);
            return -1;
        }
        // With `length` 4096, a 10000-byte `Piece` and `Offset` 8192, this copies 1808 bytes and
        // the next read fetches a new chunk.
        const std::size_t size = std::min<std::size_t>(length, Piece.size() - Offset);
        std::memcpy(data, Piece.data() + Offset, size);
        Offset += size;
        return static_cast<zip_int64_t>(size);
    }

    // Before the last read it gives only the method, the `stat` size and the time; once `Done` is
    // set, the pipeline's result adds the CRC and compressed size and its size replaces the `stat`
    // one.
    zip_int64_t Stat(zip_stat_t* stat) {
        if (stat == nullptr)
            return -1;
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_COMP_METHOD | ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->size = static_cast<zip_uint64_t>(Info.st_size);
        stat->mtime = Info.st_mtime;
        if (Done) {
            const TDeflatePipeline::TFileResult& result = Pipeline.Result();
            stat->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            stat->size = result.Size;
            stat->comp_size = result.CompressedSize;
            stat->crc = result.Crc;
        }
        return sizeof(*stat);
    }

    // What libzip's own file source gives: the Unix mode, and the DOS read-only bit.
    zip_int64_t Attributes(zip_file_attributes_t* attributes) {
        if (attributes == nullptr)
            return -1;
        zip_file_attributes_init(attributes);
        attributes->valid =
            ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
        attributes->host_system = ZIP_OPSYS_UNIX;
        // The Unix mode goes in the high 16 bits, and bit 0 is the DOS read-only flag, set when
        // the owner lacks write permission: mode 0100644 gives 0x81A40000, while 0100444 gives
        // 0x81240001.
        attributes->external_file_attributes =
            (static_cast<zip_uint32_t>(Info.st_mode) << 16) | ((Info.st_mode & S_IWUSR) ? 0 : 1);
        return sizeof(*attributes);
    }

    TDeflatePipeline& Pipeline;
    std::size_t Index;
    struct stat Info;
    TCallbackState& State;
    zip_error_t Error;
    std::string Piece;
    std::size_t Offset = 0;
    bool Done = false;
};

// Owns the libzip handle; the destructor discards every uncommitted change, so an exception before
// `Close` leaves the file on disk as it was.
class TOpenArchive {
public:
    explicit TOpenArchive(const std::filesystem::path& name) {
        int error = 0;
        Archive = zip_open(name.c_str(), ZIP_CREATE, &error);
        if (Archive == nullptr)
            throw Exception(kCannotWriteArchive + name.string() + ": " + ZipErrorText(error));
    }
    ~TOpenArchive() {
        if (Archive != nullptr)
            zip_discard(Archive);
    }
    TOpenArchive(const TOpenArchive&) = delete;
    TOpenArchive& operator=(const TOpenArchive&) = delete;

    zip_t* Get() const { return Archive; }
    std::string ErrorText() const { return zip_error_strerror(zip_get_error(Archive)); }
    // Whether the archive was written; after a failure it stays open to be discarded.
    bool Close() {
        // `zip_close` writes the whole archive; on failure the handle is kept so the destructor
        // can discard it.
        if (zip_close(Archive) != 0)
            return false;
        Archive = nullptr;
        return true;
    }

private:
    zip_t* Archive = nullptr;
};

// A folder entry with the folder's mode and time; one the archive holds already stays.
void AddFolderEntry(zip_t* archive, std::string name, const std::filesystem::path& folder) {
    // Ends the name with '/' so the lookup below matches the name a folder entry has in the
    // archive.
    if (name.empty() || name.back() != '/')
        name += '/';
    if (zip_name_locate(archive, name.c_str(), 0) >= 0)
        return;
    struct stat info {};
    // When the folder cannot be `stat`ed, the index stays -1 and the check below raises.
    const zip_int64_t index =
        stat(folder.c_str(), &info) == 0 ? zip_dir_add(archive, name.c_str(), 0) : -1;
    const auto entry = static_cast<zip_uint64_t>(index);
    // The directory type bit plus the permission bits, in the high 16 bits as for files.
    const auto attributes = static_cast<zip_uint32_t>(S_IFDIR | (info.st_mode & 07777)) << 16;
    if (index < 0 ||
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, attributes) != 0 ||
        zip_file_set_mtime(archive, entry, info.st_mtime, 0) != 0)
        throw Exception(kCannotWriteArchive + folder.string() + ": " +
                        zip_error_strerror(zip_get_error(archive)));
}

} // namespace

// The final flag marks a folder item; file items carry a path, data items carry bytes and an empty
// path.
TZipSource TZipSource::FromFile(std::string entryName, std::filesystem::path file) {
    return {std::move(entryName), std::move(file), {}, false};
}

TZipSource TZipSource::FromData(std::string entryName, std::string data) {
    return {std::move(entryName), {}, std::move(data), false};
}

TZipSource TZipSource::FromFolder(std::string entryName, std::filesystem::path folder) {
    return {std::move(entryName), std::move(folder), {}, true};
}

std::size_t TZipWriter::Zip() {
    return Pack(CollectFiles());
}

// The entry has no file behind it, so `Pack` gives it the current time.
void TZipWriter::AddFromMemory(const std::string& entryName, std::string_view data) {
    Pack({TZipSource::FromData(entryName, std::string(data))});
}

std::size_t TZipWriter::Pack(const std::vector<TZipSource>& sources) {
    if (sources.empty())
        return 0;
    // Files with data go through the pipeline, which deflates on every core; empty files and
    // encrypted or stored entries take libzip's own path.
    std::vector<std::filesystem::path> deflated;
    std::vector<struct stat> deflatedInfo;
    // Maps each source to its place in `deflated`; `sources.size()` marks "not through the
    // pipeline", and since `deflated` is never longer than `sources`, the test `pipelineIndex[i] <
    // deflated.size()` below is false for it.
    std::vector<std::size_t> pipelineIndex(sources.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        struct stat info {};
        // A password, level 0, a folder, in-memory data, a non-regular file or an empty file each
        // send the item down libzip's own path.
        if (PackLevel > 0 && Password.empty() && !sources[i].IsFolder && !sources[i].File.empty() &&
            stat(sources[i].File.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_size > 0) {
            pipelineIndex[i] = deflated.size();
            deflated.push_back(sources[i].File);
            deflatedInfo.push_back(info);
        }
    }
    std::optional<TDeflatePipeline> pipeline;
    // The pipeline and `state` are declared before `archive`, so `archive` is destroyed first and
    // libzip frees the sources that refer to them while both still exist.
    if (!deflated.empty())
        pipeline.emplace(deflated, PackLevel);
    TCallbackState state;
    state.Event = &OnTotalPercentDone;
    TOpenArchive archive(ZipName);
    const auto fail = [&](const std::string& text) {
        throw Exception(kCannotWriteArchive + ZipName.string() + ": " + text);
    };
    std::size_t files = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TZipSource& item = sources[i];
        std::string name = item.EntryName;
        std::replace(name.begin(), name.end(), '\\', '/');
        if (item.IsFolder) {
            // Folder entries are not counted in the returned number.
            AddFolderEntry(archive.Get(), name, item.File);
            continue;
        }
        const bool viaPipeline = pipelineIndex[i] < deflated.size();
        zip_source_t* source = nullptr;
        if (viaPipeline) {
            auto* deflatedSource = new TDeflatedFileSource(*pipeline, pipelineIndex[i],
                                                           deflatedInfo[pipelineIndex[i]], state);
            source =
                zip_source_function(archive.Get(), TDeflatedFileSource::Callback, deflatedSource);
            // libzip took no ownership when this failed, so the object is freed here.
            if (source == nullptr)
                delete deflatedSource;
        } else if (item.File.empty()) {
            // Passing 0 as the free flag means libzip reads `item.Data` in place at close time;
            // `sources` must outlive `archive.Close()`, as it does here.
            source = zip_source_buffer(archive.Get(), item.Data.data(), item.Data.size(), 0);
        } else {
            source = zip_source_file(archive.Get(), item.File.c_str(), 0, -1);
        }
        if (source == nullptr)
            fail(archive.ErrorText());
        const zip_int64_t index =
            zip_file_add(archive.Get(), name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            // An add that fails leaves the source with the caller, so it is freed here.
            zip_source_free(source);
            fail(archive.ErrorText());
        }
        ++files;
        // Pipeline entries already give their method, sizes, CRC and time through `Stat`, so none
        // of the settings below apply to them.
        if (viaPipeline)
            continue;
        const auto entry = static_cast<zip_uint64_t>(index);
        // Level 0 stores the entry; any other level deflates at that level clamped to 0..9.
        // In-memory data is stamped with the current time, and a non-empty password encrypts with
        // traditional PKWARE.
        const bool ok =
            zip_set_file_compression(archive.Get(), entry,
                                     PackLevel == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(std::clamp(PackLevel, 0, 9))) == 0 &&
            (!item.File.empty() ||
             zip_file_set_mtime(archive.Get(), entry, std::time(nullptr), 0) == 0) &&
            (Password.empty() || zip_file_set_encryption(archive.Get(), entry, ZIP_EM_TRAD_PKWARE,
                                                         Password.c_str()) == 0);
        if (!ok)
            fail(archive.ErrorText());
    }
    // Callbacks are registered only once all entries are added; 0.01 asks for a progress call
    // about every 1%.
    zip_register_progress_callback_with_state(archive.Get(), 0.01, OnProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(archive.Get(), OnCancel, nullptr, &state);
    state.Report(0);
    if (!archive.Close()) {
        // The stored exception is raised before libzip's own message, since the cancel it caused
        // is why the close failed.
        if (state.Failure)
            std::rethrow_exception(state.Failure);
        fail(archive.ErrorText());
    }
    state.Report(100);
    // The final report of 100 may itself have thrown inside the handler.
    if (state.Failure)
        std::rethrow_exception(state.Failure);
    return files;
}

// `seen` is shared across all list items, so an entry name appears once in the result; the first
// item to claim it wins.
std::vector<TZipSource> TZipWriter::CollectFiles() {
    std::vector<TZipSource> sources;
    std::unordered_set<std::string> seen;
    for (const std::string& item : FilesList)
        AddListItem(item, sources, seen);
    return sources;
}

void TZipWriter::AddListItem(const std::string& item, std::vector<TZipSource>& sources,
                             std::unordered_set<std::string>& seen) {
    // A last component with a wildcard becomes the mask over its parent folder; a name that is no
    // folder is a single file; a folder is taken with mask "*".
    const std::filesystem::path path = std::filesystem::absolute(item).lexically_normal();
    std::filesystem::path folder = path;
    std::string mask = "*";
    if (HasWildcard(path.filename().string())) {
        folder = path.parent_path();
        mask = path.filename().string();
    } else if (!std::filesystem::is_directory(path)) {
        if (std::filesystem::exists(path)) {
            AddFile(path, sources, seen);
        } else if (OnNoSuchFile) {
            OnNoSuchFile(item);
        } else {
            throw Exception(kNoSuchFile + item);
        }
        return;
    }
    if (!std::filesystem::is_directory(folder)) {
        if (!OnNoSuchFile)
            throw Exception(kNoSuchFile + item);
        OnNoSuchFile(item);
        return;
    }
    std::vector<std::filesystem::path> files, folders;
    std::error_code error;
    // Folder entries are recorded only when recursing, storing paths and matching everything;
    // directory links are not recorded, though regular files reached through links are.
    const bool wholeTree = Recurse && StorePaths && mask == "*";
    const auto take = [&](const std::filesystem::directory_entry& entry) {
        if (wholeTree && entry.is_directory(error) && !entry.is_symlink(error))
            folders.push_back(entry.path());
        else if (entry.is_regular_file(error) &&
                 fnmatch(mask.c_str(), entry.path().filename().c_str(), 0) == 0)
            files.push_back(entry.path());
    };
    if (Recurse) {
        // Iteration stops at the first error; entries found before it are kept, and the error is
        // reported once below.
        for (std::filesystem::recursive_directory_iterator it(folder, error), end;
             !error && it != end; it.increment(error))
            take(*it);
    } else {
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            take(*it);
    }
    if (error) {
        if (!OnSkippingFile)
            throw Exception(CannotOpenFileText(folder) + ": " + error.message());
        OnSkippingFile(TSkipReason::srFileOpenError, folder.string());
    }
    std::sort(folders.begin(), folders.end());
    // Entry names drop the root: folder `/home/u/docs/a` becomes "home/u/docs/a/". All folder
    // entries of this item come before its files, each group sorted by path.
    for (const auto& subfolder : folders)
        if (seen.insert(subfolder.relative_path().generic_string() + "/").second)
            sources.push_back(TZipSource::FromFolder(
                subfolder.relative_path().generic_string() + "/", subfolder));
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        AddFile(file, sources, seen);
}

// With `StorePaths` off, `/a/x.txt` and `/b/x.txt` both map to "x.txt", and only the first is
// kept, without any report.
void TZipWriter::AddFile(const std::filesystem::path& file, std::vector<TZipSource>& sources,
                         std::unordered_set<std::string>& seen) {
    std::string name =
        StorePaths ? file.relative_path().generic_string() : file.filename().string();
    if (seen.count(name) != 0)
        return;
    // A name is put in `seen` only after the file passes these checks, so a later item with the
    // same name can still be tried.
    if ((IsFileHeldOpen && IsFileHeldOpen(file)) || !CanOpen(file)) {
        if (!OnSkippingFile)
            throw Exception(CannotOpenFileText(file));
        OnSkippingFile(TSkipReason::srFileOpenError, file.string());
        return;
    }
    seen.insert(name);
    sources.push_back(TZipSource::FromFile(std::move(name), file));
}

} // namespace tarvel
