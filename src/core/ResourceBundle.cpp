/*
 * Appends named resources to the end of a file and reads them back: the resources' bytes, then a
 * directory of entries, then a 32-byte trailer whose last 8 bytes are kMagic. WriteResourceBundle
 * cuts off any bundle already there and writes data, directory and trailer in that order before
 * syncing. The TResourceBundle constructor checks trailer and directory and, instead of raising,
 * records the reason in Damage and empties Entries; Find then raises with that reason, while
 * Contains and Names simply see no resources. Read and SaveToFile open the file again on each call
 * and find the bytes by the offsets kept in Entries.
 */
#include "core/ResourceBundle.h"

#include "core/Exceptions.h"
#include "core/FileSystem.h"
#include "core/FileUtils.h"
#include "core/StringUtils.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvel {
namespace {

const char* const kResourceNotFound = "Ресурс \"%s\" не знайдено у файлі \"%s\"";
const char* const kResourceDamaged =
    "Ресурс \"%s\" неможливо прочитати: набір ресурсів файлу \"%s\" пошкоджено (%s)";
const char* const kBundleDamaged = "Набір ресурсів файлу \"%s\" пошкоджено (%s)";
const char* const kResourceTwice = "Ресурс \"%s\" вказано двічі";
const char* const kBadResourceName = "Неприпустима назва ресурсу \"%s\"";
const char* const kModuleNotFound = "Не вдалося визначити файл модуля для читання ресурсів";

constexpr std::array<char, 8> kMagic = {'T', 'R', 'V', 'L', 'R', 'E', 'S', '1'};
constexpr std::uint32_t kFormat = 1;
constexpr std::uint64_t kTrailerSize = 32;
constexpr std::uint64_t kMaxDirectorySize = 16u << 20;
constexpr std::size_t kMaxNameLength = 0xFFFF;
constexpr std::size_t kChunk = 1u << 20;

// Owns a file descriptor.
class TFile {
public:
    // O_CLOEXEC is added to whatever flags are given; `mode` matters only when the flags create
    // the file.
    TFile(const std::filesystem::path& path, int flags, mode_t mode = 0644)
        : Fd(::open(path.c_str(), flags | O_CLOEXEC, mode)) {}
    ~TFile() {
        if (Fd >= 0)
            ::close(Fd);
    }
    explicit TFile(int fd) : Fd(fd) {}
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    bool IsOpen() const { return Fd >= 0; }
    // The descriptor is given up whether or not close succeeds, so the destructor never closes it
    // twice.
    bool Close() { return ::close(std::exchange(Fd, -1)) == 0; }
    int Get() const { return Fd; }

    std::uint64_t Size() const {
        struct stat st;
        // A failed fstat reports size 0, which ReadTrailer then treats as a file with no bundle.
        return ::fstat(Fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    // Whether all `size` bytes at `offset` were read.
    bool ReadAt(void* buffer, std::size_t size, std::uint64_t offset) const {
        auto* p = static_cast<char*>(buffer);
        while (size > 0) {
            // Short reads are continued and EINTR is retried; a read of 0 bytes, the end of the
            // file before `size` bytes came, fails the call.
            ssize_t n = ::pread(Fd, p, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n, size -= static_cast<std::size_t>(n), offset += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    bool Write(const void* buffer, std::size_t size) const {
        const auto* p = static_cast<const char*>(buffer);
        while (size > 0) {
            // Writes at the descriptor's current position, which WriteResourceBundle sets to the
            // bundle start beforehand.
            ssize_t n = ::write(Fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n, size -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int Fd;
};

mode_t CurrentUmask() {
    // The umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void PutU16(std::string& out, std::uint16_t v) {
    // Little-endian, lowest byte first: 0x1234 is stored as 0x34 then 0x12.
    for (int i = 0; i < 2; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads little-endian numbers from a byte range; Ok turns false at the first read past its end.
class TReader {
public:
    explicit TReader(std::string_view data) : Data(data) {}
    std::uint64_t Get(int bytes) {
        // Ok is sticky: after the first short read every Get returns 0 and every GetBytes returns
        // empty, so callers check Ok once at the end.
        if (!Ok || Data.size() < static_cast<std::size_t>(bytes)) {
            Ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(Data[i])) << (8 * i);
        Data.remove_prefix(bytes);
        return v;
    }
    std::string GetBytes(std::size_t n) {
        if (!Ok || Data.size() < n) {
            Ok = false;
            return {};
        }
        std::string s(Data.substr(0, n));
        Data.remove_prefix(n);
        return s;
    }
    bool AtEnd() const { return Data.empty(); }
    bool Ok = true;

private:
    std::string_view Data;
};

struct TTrailer {
    std::uint64_t BundleStart = 0;
    std::uint64_t DirectoryOffset = 0;
    std::uint32_t Count = 0;
    std::uint32_t Format = 0;
};

// Reads the trailer: false when the file carries no bundle at all.
bool ReadTrailer(const TFile& file, std::uint64_t fileSize, TTrailer& trailer) {
    if (fileSize < kTrailerSize)
        return false;
    char raw[kTrailerSize];
    // The magic is checked in the last 8 bytes of the trailer; the numbers come from the 24 bytes
    // before it.
    if (!file.ReadAt(raw, sizeof raw, fileSize - kTrailerSize))
        return false;
    if (std::memcmp(raw + 24, kMagic.data(), kMagic.size()) != 0)
        return false;
    TReader reader(std::string_view(raw, 24));
    trailer.BundleStart = reader.Get(8);
    trailer.DirectoryOffset = reader.Get(8);
    trailer.Count = static_cast<std::uint32_t>(reader.Get(4));
    trailer.Format = static_cast<std::uint32_t>(reader.Get(4));
    return true;
}

// Why the trailer cannot describe a bundle of this file; empty when it can.
std::string TrailerDamage(const TTrailer& trailer, std::uint64_t fileSize) {
    if (trailer.Format != kFormat)
        return "невідомий формат " + std::to_string(trailer.Format);
    // ReadTrailer succeeds only when fileSize is at least kTrailerSize, so this cannot underflow.
    const std::uint64_t directoryEnd = fileSize - kTrailerSize;
    // The order BundleStart <= DirectoryOffset <= directory end must hold; the size cap of 16 MiB
    // bounds the buffer the constructor allocates for the directory.
    if (trailer.BundleStart > trailer.DirectoryOffset || trailer.DirectoryOffset > directoryEnd)
        return "зміщення каталогу поза файлом";
    if (directoryEnd - trailer.DirectoryOffset > kMaxDirectorySize)
        return "завеликий каталог";
    return {};
}

void CheckName(const std::string& name) {
    // The length is stored in 16 bits, hence the 0xFFFF limit.
    if (name.empty() || name.size() > kMaxNameLength)
        throw Exception(FormatText(kBadResourceName, {name}));
}

} // namespace

TResourceItem TResourceItem::FromData(std::string name, std::string data) {
    return TResourceItem{std::move(name), std::move(data), {}};
}

TResourceItem TResourceItem::FromFile(std::string name, std::filesystem::path file) {
    return TResourceItem{std::move(name), {}, std::move(file)};
}

void WriteResourceBundle(const std::filesystem::path& path,
                         const std::vector<TResourceItem>& items) {
    // Names are checked pairwise with SameText before the file is touched, so a bad list leaves
    // the file unchanged.
    for (std::size_t i = 0; i < items.size(); ++i) {
        CheckName(items[i].Name);
        for (std::size_t j = 0; j < i; ++j)
            if (SameText(items[i].Name, items[j].Name))
                throw Exception(FormatText(kResourceTwice, {items[i].Name}));
    }
    // Opened without O_CREAT: the file must already exist.
    TFile file(path, O_RDWR);
    if (!file.IsOpen())
        throw Exception(CannotOpenFileText(path) + ": " + std::strerror(errno));
    // With no bundle the new one starts at the current end; with one, it starts where the old one
    // did, so truncating removes old data, directory and trailer together. A damaged old trailer
    // stops the write instead.
    std::uint64_t start = file.Size();
    TTrailer old;
    if (ReadTrailer(file, start, old)) {
        if (std::string damage = TrailerDamage(old, start); !damage.empty())
            throw Exception(FormatText(kBundleDamaged, {path.string(), damage}));
        start = old.BundleStart;
    }
    if (::ftruncate(file.Get(), static_cast<off_t>(start)) != 0 ||
        ::lseek(file.Get(), static_cast<off_t>(start), SEEK_SET) < 0)
        throw Exception(CannotCreateFileText(path) + ": " + std::strerror(errno));

    std::string directory;
    // Absolute file position of the next resource; it starts at the bundle start and grows by each
    // item's size.
    std::uint64_t offset = start;
    std::string chunk;
    for (const TResourceItem& item : items) {
        std::uint64_t size = 0;
        if (item.SourceFile.empty()) {
            if (!file.Write(item.Data.data(), item.Data.size()))
                throw Exception(CannotCreateFileText(path) + ": " + std::strerror(errno));
            size = item.Data.size();
        } else {
            TFile source(item.SourceFile, O_RDONLY);
            if (!source.IsOpen())
                throw Exception(CannotOpenFileText(item.SourceFile) + ": " + std::strerror(errno));
            chunk.resize(kChunk);
            for (;;) {
                ssize_t n = ::read(source.Get(), chunk.data(), chunk.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw Exception(CannotOpenFileText(item.SourceFile) + ": " +
                                    std::strerror(errno));
                if (n == 0)
                    break;
                if (!file.Write(chunk.data(), static_cast<std::size_t>(n)))
                    throw Exception(CannotCreateFileText(path) + ": " + std::strerror(errno));
                // The size recorded is what was actually copied from the source, not a size taken
                // beforehand.
                size += static_cast<std::uint64_t>(n);
            }
        }
        // Each entry is a 16-bit name length, the name and 64-bit offset and size: a resource "a"
        // of 10 bytes at 1000 takes 19 bytes, and the next resource gets offset 1010.
        PutU16(directory, static_cast<std::uint16_t>(item.Name.size()));
        directory += item.Name;
        PutU64(directory, offset);
        PutU64(directory, size);
        offset += size;
    }
    std::string trailer;
    PutU64(trailer, start);
    // After the last item `offset` is exactly where the directory begins, which is what
    // DirectoryOffset must hold.
    PutU64(trailer, offset);
    PutU32(trailer, static_cast<std::uint32_t>(items.size()));
    PutU32(trailer, kFormat);
    trailer.append(kMagic.data(), kMagic.size());
    // The trailer is written last, after the directory it describes, and the fsync runs before
    // returning.
    if (!file.Write(directory.data(), directory.size()) ||
        !file.Write(trailer.data(), trailer.size()) || ::fsync(file.Get()) != 0)
        throw Exception(CannotCreateFileText(path) + ": " + std::strerror(errno));
}

// Each resource owns its bytes: one that runs into another, or a name given twice, means the
// directory was not written by the bundle writer.
std::string TResourceBundle::OverlapDamage(const std::vector<TEntry>& entries) {
    // Pairwise, like the writer's name check; ranges are half-open, so [100,110) and [110,120)
    // only touch, and a zero-size entry never overlaps anything.
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const TEntry& a = entries[i];
            const TEntry& b = entries[j];
            if (SameText(a.Name, b.Name))
                return "ресурс \"" + a.Name + "\" вказано двічі";
            if (a.Size > 0 && b.Size > 0 && a.Offset < b.Offset + b.Size &&
                b.Offset < a.Offset + a.Size)
                return "ресурси \"" + b.Name + "\" і \"" + a.Name + "\" перекриваються";
        }
    return {};
}

TResourceBundle::TResourceBundle(std::filesystem::path file) : Path(std::move(file)) {
    TFile in(Path, O_RDONLY);
    if (!in.IsOpen())
        throw Exception(CannotOpenFileText(Path) + ": " + std::strerror(errno));
    const std::uint64_t fileSize = in.Size();
    TTrailer trailer;
    // A file without the magic is a file with no bundle: no entries and no Damage, so lookups
    // report "not found".
    if (!ReadTrailer(in, fileSize, trailer))
        return;
    Damage = TrailerDamage(trailer, fileSize);
    if (!Damage.empty())
        return;
    // The directory spans from DirectoryOffset up to the trailer; TrailerDamage has already capped
    // its size.
    std::string raw(fileSize - kTrailerSize - trailer.DirectoryOffset, '\0');
    if (!in.ReadAt(raw.data(), raw.size(), trailer.DirectoryOffset)) {
        Damage = "каталог не прочитано";
        return;
    }
    TReader reader(raw);
    // Reads exactly Count entries, stopping early once the reader runs short.
    for (std::uint32_t i = 0; i < trailer.Count && reader.Ok; ++i) {
        TEntry entry;
        entry.Name = reader.GetBytes(static_cast<std::size_t>(reader.Get(2)));
        entry.Offset = reader.Get(8);
        entry.Size = reader.Get(8);
        // Size is compared with the room left before the directory rather than summed with Offset,
        // so no sum can overflow: with DirectoryOffset 1000, Offset 990 and Size 20, 20 > 10 marks
        // damage.
        if (reader.Ok &&
            (entry.Offset < trailer.BundleStart || entry.Offset > trailer.DirectoryOffset ||
             entry.Size > trailer.DirectoryOffset - entry.Offset)) {
            Damage = "ресурс \"" + entry.Name + "\" поза набором";
            Entries.clear();
            return;
        }
        Entries.push_back(std::move(entry));
    }
    // Running out of bytes and bytes left after Count entries both mean the count and the
    // directory disagree.
    if (!reader.Ok || !reader.AtEnd()) {
        Damage = "каталог не відповідає кількості ресурсів";
        Entries.clear();
        return;
    }
    // On any damage Entries is emptied, so no lookup can reach bytes from a directory that failed
    // a check.
    Damage = OverlapDamage(Entries);
    if (!Damage.empty())
        Entries.clear();
}

TResourceBundle TResourceBundle::OfProgram() {
    // The real name reads better in messages; the link still serves when the file has gone.
    std::filesystem::path file = "/proc/self/exe";
    try {
        std::error_code error;
        // Any Exception from ProgramFile is swallowed, keeping the link as the path.
        if (const auto named = DefaultFileSystem().ProgramFile();
            std::filesystem::is_regular_file(named, error))
            file = named;
    } catch (const Exception&) {
    }
    return TResourceBundle(file);
}

TResourceBundle TResourceBundle::OfModule(const void* address) {
    Dl_info info{};
    // dladdr names the loaded object that holds `address`, so a library reads its own bundle
    // rather than the program's.
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0')
        throw Exception(kModuleNotFound);
    return TResourceBundle(info.dli_fname);
}

bool TResourceBundle::Contains(std::string_view name) const {
    for (const TEntry& entry : Entries)
        if (SameText(entry.Name, name))
            return true;
    return false;
}

std::vector<std::string> TResourceBundle::Names() const {
    std::vector<std::string> names;
    for (const TEntry& entry : Entries)
        names.push_back(entry.Name);
    return names;
}

const TResourceBundle::TEntry& TResourceBundle::Find(std::string_view name) const {
    // Damage raises on every lookup, even of a name that looked present, with the reason recorded
    // by the constructor.
    if (!Damage.empty())
        throw Exception(FormatText(kResourceDamaged, {name, Path.string(), Damage}));
    for (const TEntry& entry : Entries)
        if (SameText(entry.Name, name))
            return entry;
    throw Exception(FormatText(kResourceNotFound, {name, Path.string()}));
}

std::uint64_t TResourceBundle::Size(std::string_view name) const {
    return Find(name).Size;
}

std::string TResourceBundle::Read(std::string_view name) const {
    const TEntry& entry = Find(name);
    TFile in(Path, O_RDONLY);
    if (!in.IsOpen())
        throw Exception(CannotOpenFileText(Path) + ": " + std::strerror(errno));
    // The whole resource is held in memory; a file that ends before Offset plus Size raises
    // kResourceDamaged.
    std::string data(entry.Size, '\0');
    if (!in.ReadAt(data.data(), data.size(), entry.Offset))
        throw Exception(FormatText(kResourceDamaged, {name, Path.string(), "файл скорочено"}));
    return data;
}

void TResourceBundle::SaveToFile(std::string_view name, const std::filesystem::path& target,
                                 IFileSystem& files) const {
    const TEntry& entry = Find(name);
    TFile in(Path, O_RDONLY);
    if (!in.IsOpen())
        throw Exception(CannotOpenFileText(Path) + ": " + std::strerror(errno));
    // Written beside the target and put in its place only when complete, so a failed write
    // (a full disk, a size limit) leaves the file it would replace as it was.
    const std::filesystem::path folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::filesystem::path partial;
    int descriptor = -1;
    try {
        descriptor =
            files.CreateUniqueFile(folder, "." + target.filename().string() + ".part-", partial);
    } catch (const Exception&) {
        // The caller knows the target, not the file beside it.
        const int reason = errno;
        throw Exception(CannotCreateFileText(target) + ": " + std::strerror(reason));
    }
    TFile out(descriptor);
    // Removes the partial file on every exit by exception; clearing `partial` after the rename
    // keeps the finished file.
    struct TRemoveUnlessKept {
        std::filesystem::path& File;
        ~TRemoveUnlessKept() {
            if (!File.empty())
                ::unlink(File.c_str());
        }
    } removePartial{partial};
    std::string chunk;
    // Copies at most kChunk (1 MiB) at a time, so memory stays bounded for large resources.
    for (std::uint64_t done = 0; done < entry.Size;) {
        chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.Size - done)));
        if (!in.ReadAt(chunk.data(), chunk.size(), entry.Offset + done))
            throw Exception(FormatText(kResourceDamaged, {name, Path.string(), "файл скорочено"}));
        if (!out.Write(chunk.data(), chunk.size()))
            throw Exception(CannotCreateFileText(target) + ": " + std::strerror(errno));
        done += chunk.size();
    }
    struct stat old {};
    // A regular file being replaced keeps its permission bits; otherwise 0644 less the umask
    // applies, e.g. 0644 with umask 027 gives 0640.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : (0644 & ~CurrentUmask());
    // The Close result is checked too, since a write error can surface only there.
    if (::fchmod(out.Get(), mode) != 0 || !out.Close())
        throw Exception(CannotCreateFileText(target) + ": " + std::strerror(errno));
    // If Rename raises, `partial` is still set and the guard removes it.
    files.Rename(partial, target);
    partial.clear();
}

void SaveResourceToFile(std::string_view name, const std::filesystem::path& file) {
    // Always reads from the running program's own bundle, through OfProgram.
    TResourceBundle::OfProgram().SaveToFile(name, file);
}

} // namespace tarvel
