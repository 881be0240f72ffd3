#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::test {

// Packs with Info-ZIP `zip -q -P password <arguments…>` into `archive`, run in `folder`, and
// packs again until `unzip -t` refuses `wrongPassword` by the check byte of every entry.
// Info-ZIP draws each entry's encryption header at random, so one wrong password in 256 passes
// that check and can then only show as a bad checksum; tests of the wrong-password path need an
// archive where it does not. Returns false when `zip` fails or no such archive came in 20 tries.
bool InfoZipRefusingPassword(const std::filesystem::path& archive,
                             const std::vector<std::string>& arguments,
                             const std::filesystem::path& folder, const std::string& password,
                             const std::string& wrongPassword);

} // namespace tarvel::test
