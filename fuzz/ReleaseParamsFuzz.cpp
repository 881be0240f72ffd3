// The release parameter file as a release carries it (Windows-1251 INI text).
#include "FuzzInput.h"
#include "core/Exceptions.h"
#include "core/IniFile.h"
#include "core/PatchExecutorParams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    try {
        // The input is read as Windows-1251 INI text and its release section loaded into the
        // parameters.
        const TIniFile ini = TIniFile::FromText(fuzz::AsText(data, size), TIniCodePage::Win1251);
        TPatchExecutorParams params;
        params.LoadFromIni(&ini, TPatchExecutorParams::kSection);
        (void)params.EngineName();
        // IsNeedVerify is read as a number, defaulting to 0.0, from every section the input names.
        for (const std::string& section : ini.ReadSections())
            (void)ini.ReadFloat(section, "IsNeedVerify", 0.0);
    } catch (const Exception&) {
    }
    return 0;
}
