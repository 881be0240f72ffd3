#pragma once

#include <filesystem>
#include <string>

namespace tarvel {

// Loading shared libraries, as a seam that tests can wrap with failing versions.
class ILibraryLoader {
public:
    virtual ~ILibraryLoader() = default;
    // The loaded library, or null when it cannot be loaded.
    virtual void* Open(const std::filesystem::path& file) = 0;
    // The address of an export, or null when the library has none of that name.
    virtual void* Symbol(void* library, const char* name) = 0;
    // Whether the library was unloaded.
    virtual bool Close(void* library) = 0;
};

// dlopen, dlsym and dlclose.
ILibraryLoader& SystemLibraryLoader();

} // namespace tarvel
