#include "db/oracle/OciLibrary.h"

#include "core/Exceptions.h"

#include <cstdlib>
#include <dlfcn.h>

namespace tarvel {

namespace {

constexpr const char* ClientLibraryName = "libclntsh.so";
constexpr const char* MissingClientText =
    "Не знайдено клієнтську бібліотеку Oracle (libclntsh.so). Встановіть Oracle Instant Client "
    "(пакет Basic або Basic Light) і додайте його каталог до LD_LIBRARY_PATH або до "
    "/etc/ld.so.conf.d, або вкажіть у змінній ORACLE_HOME каталог повного клієнта Oracle";
constexpr const char* NotAClientText = "Бібліотека %s не є клієнтською бібліотекою Oracle: у ній "
                                       "немає функції %s";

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
    for (const std::string& candidate : candidates) {
        Handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (Handle) {
            File = candidate;
            break;
        }
        const char* reason = dlerror();
        reasons += std::string("\n") + (reason ? reason : candidate);
    }
    if (!Handle)
        throw Exception(MissingClientText + reasons);
    try {
        Resolve(Handle, File, "OCIEnvNlsCreate", Calls.EnvNlsCreate);
        Resolve(Handle, File, "OCIHandleAlloc", Calls.HandleAlloc);
        Resolve(Handle, File, "OCIHandleFree", Calls.HandleFree);
        Resolve(Handle, File, "OCIDescriptorAlloc", Calls.DescriptorAlloc);
        Resolve(Handle, File, "OCIDescriptorFree", Calls.DescriptorFree);
        Resolve(Handle, File, "OCIErrorGet", Calls.ErrorGet);
        Resolve(Handle, File, "OCILogon2", Calls.Logon2);
        Resolve(Handle, File, "OCILogoff", Calls.Logoff);
        Resolve(Handle, File, "OCIAttrGet", Calls.AttrGet);
        Resolve(Handle, File, "OCIAttrSet", Calls.AttrSet);
        Resolve(Handle, File, "OCIStmtPrepare2", Calls.StmtPrepare2);
        Resolve(Handle, File, "OCIStmtRelease", Calls.StmtRelease);
        Resolve(Handle, File, "OCIStmtExecute", Calls.StmtExecute);
        Resolve(Handle, File, "OCIStmtFetch2", Calls.StmtFetch2);
        Resolve(Handle, File, "OCIParamGet", Calls.ParamGet);
        Resolve(Handle, File, "OCIBindByName", Calls.BindByName);
        Resolve(Handle, File, "OCIDefineByPos", Calls.DefineByPos);
        Resolve(Handle, File, "OCITransCommit", Calls.TransCommit);
        Resolve(Handle, File, "OCITransRollback", Calls.TransRollback);
        Resolve(Handle, File, "OCILobCreateTemporary", Calls.LobCreateTemporary);
        Resolve(Handle, File, "OCILobFreeTemporary", Calls.LobFreeTemporary);
        Resolve(Handle, File, "OCILobGetLength2", Calls.LobGetLength2);
        Resolve(Handle, File, "OCILobRead2", Calls.LobRead2);
        Resolve(Handle, File, "OCILobWrite2", Calls.LobWrite2);
    } catch (...) {
        dlclose(Handle);
        throw;
    }
}

TOciLibrary::~TOciLibrary() {
    dlclose(Handle);
}

std::vector<std::string> DefaultClientLibraryPaths() {
    std::vector<std::string> paths;
    if (const char* home = std::getenv("ORACLE_HOME"); home && *home)
        paths.push_back(std::string(home) + "/lib/" + ClientLibraryName);
    paths.push_back(ClientLibraryName);
    return paths;
}

} // namespace tarvel
