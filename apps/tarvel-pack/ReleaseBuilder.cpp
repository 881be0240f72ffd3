/*
 * Builds the release program and the Verifier library. BuildRelease first checks the options, the
 * output name, the params file (which yields the archive password and whether a Verifier is
 * needed), the Verifier, the service scripts, the version values and any ready archive. Only then
 * does it work in a private scratch folder beside the output: it builds or takes the update
 * archive, copies the runner, appends the resources and sets the mode, then renames the result
 * onto the output. BuildVerifierLibrary follows the same check-then-scratch-then-rename order. The
 * Interrupted callback is polled between steps and during packing, and the scratch folder's
 * destructor removes partial work on every exit.
 */
#include "tarvel-pack/ReleaseBuilder.h"

#include "core/FileSystem.h"
#include "core/FileUtils.h"
#include "core/IniFile.h"
#include "core/PatchExecutorParams.h"
#include "core/ResourceBundle.h"
#include "core/StringUtils.h"
#include "core/ZipReader.h"
#include "core/ZipWriter.h"
#include "engine/ArchivePassword.h"
#include "engine/UpdateArchive.h"
#include "verifier/CheckSet.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace fs = std::filesystem;

namespace {

// Message templates for FormatText; each %s takes the next value of the list passed with it.
const char* const kFileNotFound = "Файл не знайдено: %s";
const char* const kFolderNotFound = "Папку не знайдено: %s";
const char* const kNoDescriptor = "У корені папки оновлення %s немає файлу .ini";
const char* const kNoPackagePassword =
    "У файлі параметрів %s немає значення PackagePassword у секції [Form]";
const char* const kZeroInPassword =
    "PackagePassword у файлі параметрів %s дає пароль ZIP з нульовим символом (літера з кодом 5 "
    "або 251 на непарній позиції), який архів не може використати";
const char* const kVerifierRequired =
    "Файл параметрів %s вимагає перевірок (IsNeedVerify), а бібліотеку Verifier не вказано";
const char* const kArchiveRejected =
    "Архів оновлення %s не відкривається паролем, виведеним з PackagePassword: %s";
const char* const kScriptBeforeHeader =
    "Файл сервісних скриптів %s: рядок %s стоїть перед першим рядком \"##<назва файлу>\"";
const char* const kBadScriptName = "Файл сервісних скриптів %s: рядок %s не містить назви файлу";
const char* const kBadVersion = "Невірні значення ресурсу версії: %s";
const char* const kOutputNotAFile =
    "Файл випуску %s не може бути створений: ця назва вже є, але не звичайним файлом";
const char* const kOutputIsInput = "Файл випуску %s збігається з вхідним файлом %s";
const char* const kOutputInInput = "Файл випуску %s лежить у вхідній папці %s";
const char* const kBadLink = "Посилання %s у папці оновлення %s не веде до файлу всередині неї";
const char* const kNotAFile = "%s у папці оновлення %s не є звичайним файлом";
const char* const kUnsafeName = "Назва %s у %s виходить за межі папки оновлення";
const char* const kNotStepFolder =
    "Файл %s у %s лежить не в папці кроку (Upd<версія з 4 чисел> або "
    "Upd<версія>/Upd<версія з 5 чисел>)";
const char* const kMissingOption = "Не вказано параметр %s";
const char* const kOneUpdateSource = "Вкажіть одне з двох: --update-folder або --update-archive";
const char* const kBadCheckSet = "Набір перевірок не прийнято: %s";
// Starts a script line in a scripts file, and also joins a script's name to its block in the
// string table.
const std::string kScriptHeader = "##";

// is_regular_file follows links, so a link to a regular file passes; a missing path or a folder
// raises.
void RequireFile(const fs::path& file) {
    if (!fs::is_regular_file(file))
        throw EReleaseInput(FormatText(kFileNotFound, {file.string()}));
}

// Checks the pairs in list order, so the message names the first option that is missing.
void RequireOptions(std::initializer_list<std::pair<const fs::path*, const char*>> options) {
    for (const auto& [value, option] : options)
        if (value->empty())
            throw EReleaseInput(FormatText(kMissingOption, {option}));
}

void RequireFolder(const fs::path& folder) {
    if (!fs::is_directory(folder))
        throw EReleaseInput(FormatText(kFolderNotFound, {folder.string()}));
}

// Compares by ASCII upper case: "a.ini" sorts before "B.ini". Names equal apart from case have no
// fixed order under std::sort.
bool LessWithoutCase(const std::string& a, const std::string& b) {
    return AsciiUpperCase(a) < AsciiUpperCase(b);
}

// A private (0700) folder beside the release, where the archive and the release are made: no
// other user can plant or read anything there, and it is gone afterwards, whatever happens.
class TScratchFolder {
public:
    // For the output "out/rel" the scratch folder is made in "out" with a name starting
    // ".rel.part-". A bare name uses the current folder. Either way the scratch stays on the
    // output's file system for the final Rename.
    explicit TScratchFolder(const fs::path& output) {
        const fs::path folder = output.parent_path().empty() ? "." : output.parent_path();
        Path = DefaultFileSystem().CreatePrivateFolder(folder,
                                                       "." + output.filename().string() + ".part-");
    }
    // Uses the error_code overload so the destructor never throws. It also runs during exception
    // unwinding, which removes a partial archive or release.
    ~TScratchFolder() {
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // Names a file inside the scratch folder.
    fs::path operator/(const std::string& name) const { return Path / name; }

private:
    fs::path Path;
};

// Compares whole path components, and the path needs at least one component past the folder.
// "/a/b/c" is inside "/a/b", while "/a/bc" and "/a/b" itself are not.
bool IsInside(const fs::path& path, const fs::path& folder) {
    const auto [inFolder, inPath] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return inFolder == folder.end() && inPath != path.end();
}

bool IsVersionFolder(const std::string& name, std::size_t fields) {
    if (name.size() < 3 || AsciiUpperCase(name.substr(0, 3)) != "UPD")
        return false;
    std::size_t count = 0;
    std::size_t start = 3;
    for (;;) {
        const std::size_t end = std::min(name.find('.', start), name.size());
        // find_first_not_of stops at the dot that ends an all-digit field, so it lands before
        // `end` only when the field holds a non-digit.
        if (end == start || name.find_first_not_of("0123456789", start) < end)
            return false;
        ++count;
        if (end == name.size())
            return count == fields;
        start = end + 1;
    }
}

// An entry name of the update archive ('/' between folders): inside the archive's root, and a
// file of the root, of a version folder or of a sub-step folder, as the runner reads them.
void CheckUpdateEntryName(const std::string& name, const std::string& source) {
    // Empty pieces are kept: "a//b" and "dir/" both yield an empty part, which the next check
    // refuses.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        parts.push_back(name.substr(start, end - start));
        if (end == name.size())
            break;
        start = end + 1;
    }
    // Refuses empty parts, "." and "..", backslashes, and drive-like names such as "C:x".
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos ||
            (part.size() > 1 && part[1] == ':'))
            throw EReleaseInput(FormatText(kUnsafeName, {name, source}));
    // Three depths are accepted: a root file, a file in Upd<4 numbers>, and a file in Upd<4
    // numbers>/Upd<5 numbers>. The sub-step folder is not compared with its parent's version.
    const bool inStep =
        parts.size() == 1 || (parts.size() == 2 && IsVersionFolder(parts[0], 4)) ||
        (parts.size() == 3 && IsVersionFolder(parts[0], 4) && IsVersionFolder(parts[1], 5));
    if (!inStep)
        throw EReleaseInput(FormatText(kNotStepFolder, {name, source}));
}

// Names the folder's files under their own names; a link counts as the file it leads to when
// that is a file inside the folder, anything else is refused.
std::vector<std::string> UpdateFolderNames(const fs::path& folder) {
    // The root is resolved to its canonical form so that resolved link targets can be compared
    // with it.
    const fs::path root = fs::canonical(folder);
    std::vector<std::string> names;
    // The iterator does not descend through links to folders. Such a link reaches the symlink
    // branch and is refused, because its target is not a regular file.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The relative name uses '/' as its separator and becomes the entry name in the archive.
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        if (entry.is_symlink()) {
            std::error_code error;
            const fs::path target = fs::canonical(entry.path(), error);
            if (error || !fs::is_regular_file(target) || !IsInside(target, root))
                throw EReleaseInput(FormatText(kBadLink, {name, folder.string()}));
        } else if (entry.is_directory()) {
            // Folders get no name of their own; the files inside them come as their own entries,
            // and an empty folder adds nothing.
            continue;
        } else if (!entry.is_regular_file()) {
            // Refuses anything else found in the folder, such as a fifo, a socket or a device.
            throw EReleaseInput(FormatText(kNotAFile, {name, folder.string()}));
        }
        // Accepted links are checked by their own name inside the folder, not by their target's
        // name.
        CheckUpdateEntryName(name, folder.string());
        names.push_back(name);
    }
    return names;
}

// Returns the password and reports IsNeedVerify through `needsVerifier`, which is left untouched
// when this raises.
std::string PackagePasswordOf(const fs::path& paramsFile, bool& needsVerifier) {
    RequireFile(paramsFile);
    TPatchExecutorParams params;
    params.LoadFromFile(paramsFile, TPatchExecutorParams::kSection);
    // Empty when the key is missing or has no value.
    if (params.PackagePassword.empty())
        throw EReleaseInput(FormatText(kNoPackagePassword, {paramsFile.string()}));
    // ZIP tools take the password as a C string and would cut it at the zero byte.
    if (UpdateArchiveZipPassword(params.PackagePassword).find('\0') != std::string::npos)
        throw EReleaseInput(FormatText(kZeroInPassword, {paramsFile.string()}));
    needsVerifier = params.IsNeedVerify;
    return params.PackagePassword;
}

// A ready archive must open with the release's password, or the release would stop at once.
void CheckReadyArchive(const fs::path& archive, const std::string& packagePassword) {
    // Opens the archive with the derived password and checks every entry name the way folder names
    // are checked. It then extracts the first ".ini" entry into memory to test decryption; an
    // archive with no ".ini" entry extracts nothing.
    RequireFile(archive);
    try {
        TZipReader reader;
        reader.Password = UpdateArchiveZipPassword(packagePassword);
        reader.Open(archive);
        for (const TZipEntry& entry : reader.Directory()) {
            std::string name = entry.FullName();
            // Backslashes become '/' first, so such names are checked as paths instead of being
            // refused for holding '\'.
            std::replace(name.begin(), name.end(), '\\', '/');
            if (entry.IsLink)
                throw EReleaseInput(FormatText(kUnsafeName, {name, archive.string()}));
            CheckUpdateEntryName(name, archive.string());
        }
        for (std::size_t i = 0; i < reader.Count(); ++i)
            if (UpperFileExtension(reader.Entry(i).FileName) == ".INI") {
                reader.ExtractToMemory(i);
                break;
            }
    } catch (const EReleaseInput&) {
        // Name errors keep their own message; every other Exception from the reader becomes
        // kArchiveRejected.
        throw;
    } catch (const Exception& error) {
        throw EReleaseInput(FormatText(kArchiveRejected, {archive.string(), error.what()}));
    }
}

// An empty callback counts as never interrupted.
void StopIfInterrupted(const std::function<bool()>& interrupted) {
    if (interrupted && interrupted())
        throw EAbort();
}

// Refuses an output in a folder that does not exist, or whose name is taken by something that is
// not a regular file.
void RequireReplaceableOutput(const fs::path& output) {
    // A bare file name has an empty parent, which stands for the current folder.
    RequireFolder(output.parent_path().empty() ? fs::path(".") : output.parent_path());
    std::error_code error;
    // symlink_status does not follow links, so an output that is a link counts as not a regular
    // file and is refused. A missing name gives a not-found status and passes.
    const fs::file_status status = fs::symlink_status(output, error);
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw EReleaseInput(FormatText(kOutputNotAFile, {output.string()}));
}

// Refuses, before any work, an output whose replacement would destroy something: what is not
// a regular file, or one of the inputs.
void CheckOutput(const TReleaseOptions& options) {
    const fs::path& output = options.Output;
    RequireReplaceableOutput(output);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(output, error);
    // equivalent raises or fails on a missing path, so it is asked only when the output exists;
    // with the error_code overload a failure counts as not the same file. Hard links and different
    // spellings of one file are caught.
    for (const fs::path* input : {&options.Runner, &options.Params, &options.Verifier,
                                  &options.UpdateArchive, &options.ServiceScripts}) {
        if (!input->empty() && fs::exists(status) && fs::equivalent(output, *input, error))
            throw EReleaseInput(FormatText(kOutputIsInput, {output.string(), input->string()}));
    }
    // weakly_canonical resolves the existing part of each path, so an output reached through a
    // link into an input folder is still caught.
    const fs::path where = fs::weakly_canonical(output, error);
    for (const fs::path* input : {&options.UpdateFolder, &options.ServiceScripts}) {
        if (input->empty() || !fs::is_directory(*input))
            continue;
        if (IsInside(where, fs::weakly_canonical(*input, error)))
            throw EReleaseInput(FormatText(kOutputInInput, {output.string(), input->string()}));
    }
}

// umask cannot be read without being set, so it is set to 0 and restored at once. With umask 022
// the result is 0755.
mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0777 & ~mask;
}

// An empty result makes BuildRelease leave the version resource out.
std::string VersionResource(const TFileVersionInfo& version) {
    try {
        return EncodeVersionResource(version);
    } catch (const Exception& error) {
        throw EReleaseInput(FormatText(kBadVersion, {error.what()}));
    }
}

} // namespace

void BuildUpdateArchive(const fs::path& folder, const std::string& packagePassword,
                        const fs::path& archive, const std::function<bool()>& interrupted) {
    RequireFolder(folder);
    std::vector<std::string> names = UpdateFolderNames(folder);
    std::sort(names.begin(), names.end(), LessWithoutCase);
    const auto descriptor = std::find_if(names.begin(), names.end(), [](const std::string& name) {
        return name.find('/') == std::string::npos && UpperFileExtension(name) == ".INI";
    });
    if (descriptor == names.end())
        throw EReleaseInput(FormatText(kNoDescriptor, {folder.string()}));
    // Moves only the descriptor to the front and keeps the other names in sorted order.
    std::rotate(names.begin(), descriptor, descriptor + 1);

    std::vector<TZipSource> sources;
    for (const std::string& name : names)
        sources.push_back(TZipSource::FromFile(name, folder / name));
    // Any file already at `archive` is removed first; a missing one does not raise.
    fs::remove(archive);
    TZipWriter writer;
    writer.ZipName = archive;
    writer.Password = UpdateArchiveZipPassword(packagePassword);
    // The progress callback serves as an interruption point: EAbort is thrown from inside Pack.
    writer.OnTotalPercentDone = [&interrupted](int) { StopIfInterrupted(interrupted); };
    writer.Pack(sources);
}

namespace {

using TScripts = std::vector<std::pair<std::string, std::string>>;

// Only regular files at the top level become scripts; subfolders are skipped.
TScripts ScriptsOfFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(), LessWithoutCase);
    TScripts scripts;
    for (const std::string& name : names)
        scripts.emplace_back(name, ReadFileBytes(folder / name));
    return scripts;
}

TScripts ScriptsOfFile(const fs::path& file) {
    RequireFile(file);
    // getline splits on '\n', and the carriage return of CRLF lines is stripped below.
    std::istringstream lines(ReadFileBytes(file));
    TScripts scripts;
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // rfind from position 0 tests for a line starting with "##". "## run.sql " gives the name
        // "run.sql"; a name of blanks only is trimmed to empty and raises.
        if (line.rfind(kScriptHeader, 0) == 0) {
            std::string name = line.substr(kScriptHeader.size());
            name.erase(0, name.find_first_not_of(" \t"));
            name.erase(name.find_last_not_of(" \t") + 1);
            // A name holding "##" is refused, because the table joins name and block with "##".
            if (name.empty() || name.find(kScriptHeader) != std::string::npos)
                throw EReleaseInput(
                    FormatText(kBadScriptName, {file.string(), std::to_string(number)}));
            scripts.emplace_back(name, "");
        } else if (!scripts.empty()) {
            // Lines inside a block are kept, blank ones included, each ended with '\n'.
            scripts.back().second += line + "\n";
        } else if (line.find_first_not_of(" \t") != std::string::npos) {
            throw EReleaseInput(
                FormatText(kScriptBeforeHeader, {file.string(), std::to_string(number)}));
        }
    }
    return scripts;
}

} // namespace

TStringTable ReadServiceScripts(const fs::path& source) {
    TScripts scripts = fs::is_directory(source) ? ScriptsOfFolder(source) : ScriptsOfFile(source);
    TStringTable table;
    // Scripts take ids from 2 upward, so string 1 is the last id: three scripts get ids 2, 3 and
    // 4, and string 1 is "4". With no scripts it is "1", the same value BuildRelease uses when no
    // scripts are given.
    table[1] = std::to_string(scripts.size() + 1);
    std::uint32_t id = 2;
    for (auto& [name, block] : scripts) {
        // Trailing whitespace is cut; a block of whitespace only becomes empty, since npos + 1 is
        // 0.
        block.erase(block.find_last_not_of(" \t\r\n") + 1);
        table[id++] = name + kScriptHeader + block;
    }
    return table;
}

void BuildRelease(const TReleaseOptions& options) {
    RequireOptions({{&options.Runner, "--runner"},
                    {&options.Params, "--params"},
                    {&options.Output, "--output"}});
    // Exactly one source is allowed: both empty or both given raises.
    if (options.UpdateFolder.empty() == options.UpdateArchive.empty())
        throw EReleaseInput(kOneUpdateSource);
    // The output is checked before any input is read.
    CheckOutput(options);
    RequireFile(options.Runner);
    bool needsVerifier = false;
    const std::string packagePassword = PackagePasswordOf(options.Params, needsVerifier);
    if (!options.Verifier.empty())
        RequireFile(options.Verifier);
    else if (needsVerifier)
        throw EReleaseInput(FormatText(kVerifierRequired, {options.Params.string()}));
    const TStringTable scripts = options.ServiceScripts.empty()
                                     ? TStringTable{{1, "1"}}
                                     : ReadServiceScripts(options.ServiceScripts);
    const std::string version = VersionResource(options.Version);
    // A ready archive can only be checked once the password from the params file is known.
    if (options.UpdateFolder.empty())
        CheckReadyArchive(options.UpdateArchive, packagePassword);

    // Created only after every check, so bad input leaves nothing behind. Its destructor removes
    // the folder on every exit, including after the release has been renamed out of it.
    const TScratchFolder scratch(options.Output);
    fs::path archive = options.UpdateArchive;
    if (!options.UpdateFolder.empty()) {
        // A built archive lives in the scratch folder and goes away with it.
        archive = scratch / "update.zip";
        BuildUpdateArchive(options.UpdateFolder, packagePassword, archive, options.Interrupted);
    }
    StopIfInterrupted(options.Interrupted);

    std::vector<TResourceItem> items = {
        TResourceItem::FromFile(std::string(kResPatch), archive),
        TResourceItem::FromFile(std::string(kResPatchParams), options.Params),
        TResourceItem::FromData(std::string(kResStringTable), EncodeStringTable(scripts)),
    };
    // Without any version value the release has no version resource at all, as a program built
    // without one; the console banner then stays away instead of printing empty values.
    if (!version.empty())
        items.push_back(TResourceItem::FromData(std::string(kResVersion), version));
    if (!options.Verifier.empty())
        items.push_back(TResourceItem::FromFile(std::string(kResPatchVerifier), options.Verifier));

    const fs::path release = scratch / "release";
    // copy_file refuses an existing target; the name is free in the new scratch folder.
    fs::copy_file(options.Runner, release);
    WriteResourceBundle(release, items);
    // Sets the mode the umask gives a new program, rather than whatever mode the copy carried from
    // the runner.
    fs::permissions(release, static_cast<fs::perms>(CreationMode()));
    // The last interruption point; past the rename the release stands complete at Output.
    StopIfInterrupted(options.Interrupted);
    DefaultFileSystem().Rename(release, options.Output);
}

void BuildVerifierLibrary(const TVerifierOptions& options) {
    RequireOptions({{&options.Library, "--verifier-library"},
                    {&options.CheckRows, "--check-rows"},
                    {&options.Transform, "--check-transform"},
                    {&options.Output, "--output"}});
    // All three inputs must be regular files before anything is read.
    for (const fs::path* file : {&options.Library, &options.CheckRows, &options.Transform})
        RequireFile(*file);
    RequireReplaceableOutput(options.Output);
    const std::string rows = ReadFileBytes(options.CheckRows);
    const std::string transform = ReadFileBytes(options.Transform);
    try {
        // The parsed set is discarded; parsing only serves to refuse a malformed set.
        TCheckSet::Parse(rows, transform);
    } catch (const Exception& error) {
        throw EReleaseInput(FormatText(kBadCheckSet, {error.what()}));
    }

    // The inputs are read whole before the output is replaced, so the output may be one of them.
    const TScratchFolder scratch(options.Output);
    const fs::path library = scratch / "library";
    fs::copy_file(options.Library, library);
    WriteResourceBundle(library,
                        {TResourceItem::FromData(std::string(kResXmlVerifier), rows),
                         TResourceItem::FromData(std::string(kResTransformFile), transform)});
    // Sets the mode the umask gives a new file, as for the release.
    fs::permissions(library, static_cast<fs::perms>(CreationMode()));
    DefaultFileSystem().Rename(library, options.Output);
}

} // namespace tarvel
