#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel {

// The values of backup.inf, section [BackUpInfo].
struct TBackupInfo {
    std::string Date;
    std::string Time;
    std::string Drive; // mount point of the filesystem that held the server folder
    std::int32_t SizeMBytes = 0;
    std::string Comment;
    std::string Localhost;
    std::string Version;
    bool Garbage = false;
};

// The file as written: Windows-1251, lines ended by CR LF, keys Date, Time, Drive,
// Size(MByte), Comment, Localhost, Version, Garbage in this order.
std::string FormatBackupInfo(const TBackupInfo& info);

// Reads the lines of the [BackUpInfo] section (up to the next line starting with '['), keys
// without regard to case. The size comes from Size(Byte) when it is given (a negative value
// read as unsigned 32 bits, then rounded up to mebibytes), else from Size(MByte). False when
// the text holds no line at all. Raises EConvertError for a size that is not a number.
bool ParseBackupInfo(std::string_view text, TBackupInfo& info);

} // namespace tarvel
