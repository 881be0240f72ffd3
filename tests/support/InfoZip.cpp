/*
 * Produces password-protected Info-ZIP archives in which one chosen wrong password is refused by
 * every file entry's check byte. It runs the zip and unzip programs. unzip -Z1 lists the entry
 * names and unzip -t with the wrong password reports the refused entries. After each packing the
 * two counts are compared, and packing is repeated until they are equal.
 */
#include "InfoZip.h"

#include "RunProgram.h"

#include <sstream>

namespace tarvel::test {

namespace fs = std::filesystem;

namespace {

// Entries that carry data; folder entries are neither encrypted nor refused.
std::size_t CountFileEntries(const fs::path& archive) {
    // -Z1 prints one entry name per line, and a name ending in "/" is a folder.
    std::istringstream names(RunProgram("unzip", {"-Z1", archive.string()}).Out);
    std::size_t count = 0;
    for (std::string name; std::getline(names, name);)
        if (!name.empty() && name.back() != '/')
            ++count;
    return count;
}

std::size_t CountRefusedEntries(const fs::path& archive, const std::string& password) {
    const TProgramResult test = RunProgram("unzip", {"-t", "-P", password, archive.string()});
    std::istringstream lines(test.Out + test.Err);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("skipping:") != std::string::npos &&
            line.find("incorrect password") != std::string::npos)
            ++count;
    return count;
}

} // namespace

bool InfoZipRefusingPassword(const fs::path& archive, const std::vector<std::string>& arguments,
                             const fs::path& folder, const std::string& password,
                             const std::string& wrongPassword) {
    std::vector<std::string> zip = {"-q", "-P", password, archive.string()};
    zip.insert(zip.end(), arguments.begin(), arguments.end());
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The old archive is removed first because zip adds to an existing archive instead of
        // replacing it.
        fs::remove(archive);
        if (RunProgram("zip", zip, folder).ExitCode != 0)
            return false;
        // An archive that holds only folders gives 0 == 0 and is accepted on the first try.
        if (CountRefusedEntries(archive, wrongPassword) == CountFileEntries(archive))
            return true;
    }
    return false;
}

} // namespace tarvel::test
