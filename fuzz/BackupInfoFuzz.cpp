// The information file of a backup archive, and the round trip of what it says.
#include "FuzzInput.h"
#include "backup/BackupInfo.h"
#include "core/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel;
    try {
        TBackupInfo info;
        if (!ParseBackupInfo(fuzz::AsText(data, size), info))
            return 0;
        TBackupInfo again;
        if (!ParseBackupInfo(FormatBackupInfo(info), again) ||
            again.SizeMBytes != info.SizeMBytes || again.Garbage != info.Garbage)
            __builtin_trap(); // what was read is written back the same
    } catch (const Exception&) {
    }
    return 0;
}
