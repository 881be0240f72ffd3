#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::test {

// One row of a check set; texts UTF-8.
struct TTestCheck {
    std::string ID;
    std::string SQL;
    std::string ProgVersion;
};

// The check rows document in its shipped form: 7-bit, every character outside ASCII as a decimal
// character reference, markup characters as entities, CR LF line breaks.
std::string ShippedCheckRows(const std::vector<TTestCheck>& checks);
// The demo's check rows and transformation documents, as shipped.
std::string DemoCheckRows();
std::string ShippedTransform();

// The Verifier library built by the build.
std::filesystem::path BuiltVerifierLibrary();

// folder/lib/Verifier.so: the built library carrying these check rows and the shipped
// transformation, written onto it directly (without the release builder's checks), then
// folder/release: a release program carrying that library as its resource PATCHVERIFIER.
// Returns the release.
std::filesystem::path PackVerifierRelease(const std::filesystem::path& folder,
                                          const std::string& rows);
// A release program whose resource PATCHVERIFIER is the file `library`.
void WriteReleaseCarrying(const std::filesystem::path& release,
                          const std::filesystem::path& library);

// Everything written to the process's stderr (file descriptor 2) while it lives.
class TCapturedStderr {
public:
    TCapturedStderr();
    ~TCapturedStderr();
    TCapturedStderr(const TCapturedStderr&) = delete;
    TCapturedStderr& operator=(const TCapturedStderr&) = delete;

    // What was written so far.
    std::string Text() const;

private:
    std::filesystem::path File;
    int Saved = -1;
};

} // namespace tarvel::test
