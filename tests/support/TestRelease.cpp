/*
 * Writes the files the release builder reads, then builds the release. The [Form] parameters go in
 * Windows-1251 and the service scripts go into one file. A second helper lays out test files on
 * disk.
 */
#include "TestRelease.h"

#include "TempDir.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "tarvel-pack/ReleaseBuilder.h"

namespace tarvel::test {

std::string PatchParamsText(const TNamedTexts& values) {
    // Lines end in CRLF, and keys appear in the given order with duplicates kept.
    std::string text = "[Form]\r\n";
    for (const auto& [key, value] : values)
        text += key + "=" + value + "\r\n";
    return Utf8ToWin1251(text);
}

void WriteFiles(const std::filesystem::path& folder, const TNamedTexts& files) {
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path file = folder / name;
        // Creates any missing intermediate folders first, so a name like a/b/c.txt works.
        std::filesystem::create_directories(file.parent_path());
        WriteFileBytes(file, bytes);
    }
}

void PackTestRelease(const TTestRelease& release) {
    // The scratch folder has to outlive BuildRelease, because options point at files inside it.
    TTempDir scratch;
    TReleaseOptions options;
    options.Runner = release.Runner;
    options.UpdateFolder = release.UpdateFolder;
    options.UpdateArchive = release.UpdateArchive;
    options.Params = scratch / "PatchParams.ini";
    WriteFileBytes(options.Params, PatchParamsText(release.Params));
    options.Verifier = release.Verifier;
    if (!release.ServiceScripts.empty()) {
        std::string text;
        for (const auto& [name, block] : release.ServiceScripts)
            text += "##" + name + "\n" + block + "\n";
        options.ServiceScripts = scratch / "ServiceScripts.txt";
        WriteFileBytes(options.ServiceScripts, text);
    }
    options.Version = release.Version;
    options.Output = release.Output;
    BuildRelease(options);
}

} // namespace tarvel::test
