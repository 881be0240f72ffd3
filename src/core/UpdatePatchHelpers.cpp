/*
 * Helpers for the update run: random identifiers, a private working folder, line-break decoding,
 * and reading the release parameters from the PATCHPARAMS resource. LoadPatchParams goes through a
 * temporary INI file that a TDeleteOnExit guard removes after parsing. ReadReleaseParams and
 * ReadReleaseCaption parse the resource text straight from memory.
 */
#include "core/UpdatePatchHelpers.h"

#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/IniFile.h"
#include "core/StringUtils.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {
namespace {

const char* const kCannotCreateFolder = "Неможливо створити папку \"%s\"";
const char* const kNoRandom = "Не вдалося отримати випадкові дані для ідентифікатора";

// Deletes a file when the scope ends, however it ends.
class TDeleteOnExit {
public:
    explicit TDeleteOnExit(std::filesystem::path file) : File(std::move(file)) {}
    ~TDeleteOnExit() { DeleteFileForce(File); }
    TDeleteOnExit(const TDeleteOnExit&) = delete;
    TDeleteOnExit& operator=(const TDeleteOnExit&) = delete;

private:
    std::filesystem::path File;
};

void LoadParamsFromResource(TPatchExecutorParams& params, const std::filesystem::path& file,
                            const TResourceBundle& bundle) {
    // The guard is made before the save, so the file is removed even when the save or the load
    // throws.
    TDeleteOnExit remove(file);
    bundle.SaveToFile(kResPatchParams, file);
    params.LoadFromFile(file, TPatchExecutorParams::kSection);
}

} // namespace

std::string TUpdateUtils::DecodeLineBreaks(std::string_view text) {
    return ReplacePlaceholders(text, {"#13#10"}, {"\r\n"});
}

std::string TUpdateUtils::NewGuidString() {
    std::array<unsigned char, 16> bytes{};
    std::size_t done = 0;
    while (done < bytes.size()) {
        // getrandom may fill fewer bytes than asked or be interrupted; the loop fills on from
        // where it stopped, and any other failure or a zero return throws.
        ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Exception(kNoRandom);
        done += static_cast<std::size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits, 4
        // dashes and 2 braces make 38 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text + "}";
}

void TUpdateUtils::SaveResourceToFile(std::string_view name, const std::filesystem::path& file) {
    tarvel::SaveResourceToFile(name, file);
}

std::filesystem::path TUpdateUtils::CreateWorkingFolder() {
    const std::filesystem::path folder = TempFolder() / NewGuidString();
    std::error_code error;
    // Only the parents are made here. The folder itself comes from mkdir, which fails when the
    // name exists already instead of reusing it.
    std::filesystem::create_directories(folder.parent_path(), error);
    // chmod follows mkdir because the mode given to mkdir is narrowed by the umask. The message
    // takes the filesystem error when the parents failed, else errno from mkdir or chmod.
    if (error || ::mkdir(folder.c_str(), 0700) != 0 || ::chmod(folder.c_str(), 0700) != 0)
        throw Exception(FormatText(kCannotCreateFolder, {folder.string()}) + ": " +
                        (error ? error.message() : std::strerror(errno)));
    return folder;
}

void LoadPatchParams(TPatchExecutorParams& params, const std::filesystem::path& workingFolder,
                     const TResourceBundle& bundle) {
    LoadParamsFromResource(params, workingFolder / kPatchParamsFileName, bundle);
}

TPatchExecutorParams ReadReleaseParams(const TResourceBundle& bundle) {
    // The parameters hold both passwords: they stay in memory.
    const TIniFile ini = TIniFile::FromText(bundle.Read(kResPatchParams), TIniCodePage::Win1251);
    TPatchExecutorParams params;
    params.LoadFromIni(&ini, TPatchExecutorParams::kSection);
    return params;
}

std::string ReadReleaseCaption(const TResourceBundle& bundle) {
    return TUpdateUtils::DecodeLineBreaks(ReadReleaseParams(bundle).FormCaption);
}

} // namespace tarvel
