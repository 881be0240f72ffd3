#pragma once

#include "core/Exceptions.h"
#include "core/StringTableResource.h"
#include "core/VersionInfo.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tarvel {

// Input the release builder cannot work from: a missing file, a folder without a descriptor,
// a parameter file without PackagePassword, a bad argument.
class EReleaseInput : public Exception {
public:
    using Exception::Exception;
};

struct TReleaseOptions {
    std::filesystem::path Runner;
    std::filesystem::path UpdateFolder;   // either this...
    std::filesystem::path UpdateArchive;  // ...or this
    std::filesystem::path Params;         // PatchParams.ini
    std::filesystem::path Verifier;       // may be empty when IsNeedVerify is 0
    std::filesystem::path ServiceScripts; // file or folder; may be empty: no service scripts
    TFileVersionInfo Version;
    std::filesystem::path Output;
    // Asked between the steps of the build; true ends it with EAbort, leaving nothing behind.
    std::function<bool()> Interrupted;
};

// Writes `Output`: the runner with the release's resources appended, with the mode the umask
// gives a new program. Nothing is left at `Output` (or beside it) unless the whole release was
// written; the work is done in a private folder beside `Output`. Raises EReleaseInput for bad
// input, before any work for an output that is not a regular file or a new name, or that is one
// of the inputs or lies in an input folder; EAbort when interrupted; Exception for a failure
// while writing.
void BuildRelease(const TReleaseOptions& options);

// The update archive of a folder: the first root ".ini" file (by name, without regard to case)
// first, then every other file by path; each deflated and encrypted with the ZIP password of
// `packagePassword`. Files are named by their path inside the folder; a link counts as the file
// it leads to when that is a file inside the folder. Raises EReleaseInput naming the entry for a
// folder without a root ".ini", any other link, a file that is not regular, a name holding '\',
// and a file outside the root, the version folders (Upd<four numbers>) and their sub-step
// folders (Upd<five numbers>); EAbort when `interrupted` turns true.
void BuildUpdateArchive(const std::filesystem::path& folder, const std::string& packagePassword,
                        const std::filesystem::path& archive,
                        const std::function<bool()>& interrupted = nullptr);

// The service-script table of a file, where each script starts with a line "##<file name>" and
// its block is the lines up to the next such line, or of a folder, where each file is a script
// named by its file name, in name order. String 1 is the id of the last script.
TStringTable ReadServiceScripts(const std::filesystem::path& source);

// Names of the check-set resources on the Verifier library.
inline constexpr std::string_view kResXmlVerifier = "XML_VERIFIER";
inline constexpr std::string_view kResTransformFile = "TRANSFORM_FILE";

struct TVerifierOptions {
    std::filesystem::path Library;   // the built Verifier library
    std::filesystem::path CheckRows; // the check rows document
    std::filesystem::path Transform; // the transformation document
    std::filesystem::path Output;
};

// Writes `Output`: the library with the check set as its resources, replacing a check set it
// carries already. The set is read first as the library reads it, so a malformed set or a row
// that does not fit its fields is refused here. Nothing is left at `Output` (or beside it) unless
// the whole library was written. Raises EReleaseInput for bad input, Exception for a failure
// while writing.
void BuildVerifierLibrary(const TVerifierOptions& options);

} // namespace tarvel
