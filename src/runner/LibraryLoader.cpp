/*
 * Provides the process-wide loader that forwards ILibraryLoader calls to dlopen, dlsym and
 * dlclose.
 */
#include "runner/LibraryLoader.h"

#include <dlfcn.h>

namespace tarvel {

namespace {

class TSystemLibraryLoader : public ILibraryLoader {
public:
    void* Open(const std::filesystem::path& file) override {
        // RTLD_NOW resolves symbols at load, so Open fails on unresolved ones; RTLD_LOCAL hides
        // the library's symbols from later loads.
        return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void* Symbol(void* library, const char* name) override { return dlsym(library, name); }
    bool Close(void* library) override { return dlclose(library) == 0; }
};

} // namespace

ILibraryLoader& SystemLibraryLoader() {
    static TSystemLibraryLoader loader;
    return loader;
}

} // namespace tarvel
