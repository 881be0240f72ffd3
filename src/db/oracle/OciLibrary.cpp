/*
 * Loads the Oracle client library at run time and resolves each entry point that TOciApi holds.
 * The constructor tries the candidate paths in order and keeps the first that dlopen accepts. If
 * none opens, it throws an install hint followed by the loader's reason for each candidate. It
 * then looks up every function by its exported name; if one is absent, it unloads the library and
 * throws a message naming both the file and the function.
 */
#include "db/oracle/OciLibrary.h"

#include "core/Exceptions.h"

#include <cstdlib>
#include <dlfcn.h>

namespace tarvel {

namespace {

// The bare file name, left for dlopen to search on the loader's path. It is also the file appended
// to ORACLE_HOME/lib.
constexpr const char* ClientLibraryName = "libclntsh.so";
// The reasons from each failed dlopen are appended to this text, one per line.
constexpr const char* MissingClientText =
    "Не знайдено клієнтську бібліотеку Oracle (libclntsh.so). Встановіть Oracle Instant Client "
    "(пакет Basic або Basic Light) і додайте його каталог до LD_LIBRARY_PATH або до "
    "/etc/ld.so.conf.d, або вкажіть у змінній ORACLE_HOME каталог повного клієнта Oracle";
// The two %s markers are replaced in order: first by the library file, then by the missing
// function's name.
constexpr const char* NotAClientText = "Бібліотека %s не є клієнтською бібліотекою Oracle: у ній "
                                       "немає функції %s";

// F is deduced from the member being filled, so one template serves all the function-pointer
// types. A null result from dlsym means the symbol is absent, and that throws.
template <typename F> void Resolve(void* handle, const std::string& file, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    if (!f) {
        std::string text = NotAClientText;
        text.replace(text.find("%s"), 2, file);
        text.replace(text.find("%s"), 2, name);
        throw Exception(text);
    }
}

} // namespace

TOciLibrary::TOciLibrary(const std::vector<std::string>& candidates) {
    std::string reasons;
    void* handle = nullptr;
    for (const std::string& candidate : candidates) {
        // RTLD_NOW binds every symbol at load time, so a library with broken dependencies fails
        // here rather than at its first call. RTLD_LOCAL keeps its symbols from resolving anything
        // else loaded later.
        handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            File = candidate;
            break;
        }
        // The loader's message is used when there is one, otherwise the candidate path itself. Two
        // failed candidates therefore add two lines.
        const char* reason = dlerror();
        reasons += std::string("\n") + (reason ? reason : candidate);
    }
    if (!handle)
        throw Exception(MissingClientText + reasons);
    try {
        Resolve(handle, File, "OCIEnvNlsCreate", Calls.EnvNlsCreate);
        Resolve(handle, File, "OCIHandleAlloc", Calls.HandleAlloc);
        Resolve(handle, File, "OCIHandleFree", Calls.HandleFree);
        Resolve(handle, File, "OCIDescriptorAlloc", Calls.DescriptorAlloc);
        Resolve(handle, File, "OCIDescriptorFree", Calls.DescriptorFree);
        Resolve(handle, File, "OCIErrorGet", Calls.ErrorGet);
        Resolve(handle, File, "OCILogon2", Calls.Logon2);
        Resolve(handle, File, "OCILogoff", Calls.Logoff);
        Resolve(handle, File, "OCIAttrGet", Calls.AttrGet);
        Resolve(handle, File, "OCIAttrSet", Calls.AttrSet);
        Resolve(handle, File, "OCIStmtPrepare2", Calls.StmtPrepare2);
        Resolve(handle, File, "OCIStmtRelease", Calls.StmtRelease);
        Resolve(handle, File, "OCIStmtExecute", Calls.StmtExecute);
        Resolve(handle, File, "OCIStmtFetch2", Calls.StmtFetch2);
        Resolve(handle, File, "OCIParamGet", Calls.ParamGet);
        Resolve(handle, File, "OCIBindByName", Calls.BindByName);
        Resolve(handle, File, "OCIDefineByPos", Calls.DefineByPos);
        Resolve(handle, File, "OCITransCommit", Calls.TransCommit);
        Resolve(handle, File, "OCITransRollback", Calls.TransRollback);
        Resolve(handle, File, "OCILobCreateTemporary", Calls.LobCreateTemporary);
        Resolve(handle, File, "OCILobFreeTemporary", Calls.LobFreeTemporary);
        Resolve(handle, File, "OCILobGetLength2", Calls.LobGetLength2);
        Resolve(handle, File, "OCILobRead2", Calls.LobRead2);
        Resolve(handle, File, "OCILobWrite2", Calls.LobWrite2);
    } catch (...) {
        // A library that lacks an entry point is unloaded before the error goes on. A library that
        // loads fully is never closed here.
        dlclose(handle);
        throw;
    }
}

std::vector<std::string> DefaultClientLibraryPaths() {
    std::vector<std::string> paths;
    // An empty ORACLE_HOME counts as unset. With /opt/oracle the list becomes
    // "/opt/oracle/lib/libclntsh.so", then "libclntsh.so".
    if (const char* home = std::getenv("ORACLE_HOME"); home && *home)
        paths.push_back(std::string(home) + "/lib/" + ClientLibraryName);
    paths.push_back(ClientLibraryName);
    return paths;
}

} // namespace tarvel
