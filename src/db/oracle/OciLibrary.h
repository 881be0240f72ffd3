#pragma once

#include "db/oracle/OciApi.h"

#include <string>
#include <vector>

namespace tarvel {

// The Oracle client library, loaded with dlopen. Once loaded it stays for the rest of the
// process: the client keeps threads and exit handlers of its own and does not survive dlclose.
class TOciLibrary {
public:
    // Loads the first candidate that opens. Raises Exception with a text saying what to install
    // when none opens, and one naming the entry point when the library lacks one (that library
    // is unloaded again).
    explicit TOciLibrary(const std::vector<std::string>& candidates);
    TOciLibrary(const TOciLibrary&) = delete;
    TOciLibrary& operator=(const TOciLibrary&) = delete;

    const oci::TOciApi& Api() const { return Calls; }
    const std::string& Path() const { return File; }

private:
    std::string File;
    oci::TOciApi Calls;
};

// Where the client library is looked for: ORACLE_HOME/lib/libclntsh.so when ORACLE_HOME is
// set, then libclntsh.so on the loader's path (LD_LIBRARY_PATH, ld.so.conf).
std::vector<std::string> DefaultClientLibraryPaths();

} // namespace tarvel
