/*
 * Unit tests for backup.inf handling: rounding bytes up to mebibytes, writing the [BackUpInfo]
 * section and reading it back, the reader's rules for sections, keys and sizes, its errors, and
 * TDbBackup's progress weights. Most cases are tables whose input is streamed into the failure
 * message, so a failing row identifies itself.
 */
#include "backup/BackupInfo.h"

#include "backup/DbBackup.h"
#include "backup/FileHelpers.h"
#include "core/CodePage.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Rounds up: 1 byte gives 1 and 1048577 gives 2. 4294967294 bytes, just under 4 GiB, gives 4096; 3
// GiB is exactly 3072.
TEST(BackupInfoTest, MebibytesRoundUp) {
    const struct {
        std::uint64_t Bytes;
        std::int32_t MBytes;
    } cases[] = {
        {0, 0}, {1, 1}, {1048576, 1}, {1048577, 2}, {4294967294ULL, 4096}, {3ULL << 30, 3072}};
    for (const auto& c : cases)
        EXPECT_EQ(BytesToMBytes(c.Bytes), c.MBytes) << c.Bytes;
}

// The writer uses a fixed key order and CR LF line ends, writes Garbage as True or False, and
// converts the text to Windows-1251 so the Cyrillic comment survives the round trip.
TEST(BackupInfoTest, WrittenInOrderWithCrLfInWindows1251AndReadBack) {
    TBackupInfo info;
    info.Date = "17.08.2009";
    info.Time = "14:35:12";
    info.Drive = "/srv";
    info.SizeMBytes = 42;
    info.Comment = "Перед оновленням";
    info.Localhost = "db1";
    info.Version = "2.0.1.0";
    info.Garbage = true;
    const std::string text = FormatBackupInfo(info);
    EXPECT_EQ(text,
              Utf8ToWin1251("[BackUpInfo]\r\nDate=17.08.2009\r\nTime=14:35:12\r\nDrive=/srv\r\n"
                            "Size(MByte)=42\r\nComment=Перед оновленням\r\nLocalhost=db1\r\n"
                            "Version=2.0.1.0\r\nGarbage=True\r\n"));
    TBackupInfo read;
    ASSERT_TRUE(ParseBackupInfo(text, read));
    EXPECT_EQ(read.Drive, "/srv");
    EXPECT_EQ(read.SizeMBytes, 42);
    EXPECT_EQ(read.Comment, info.Comment);
    EXPECT_EQ(read.Date, info.Date);
    EXPECT_EQ(read.Time, info.Time);
    EXPECT_EQ(read.Localhost, "db1");
    EXPECT_EQ(read.Version, "2.0.1.0");
}

// A numeric Size(Byte) overrides Size(MByte) through the same rounding: 1048577 gives 2. -2 gives
// 4096, the same as 4294967294 bytes in the rounding table. An empty Size(Byte) is ignored and
// Size(MByte) is used.
TEST(BackupInfoTest, SectionScanningAndSizeRules) {
    const struct {
        const char* Text;
        const char* Drive;
        std::int32_t MBytes;
    } cases[] = {
        {"[BackUpInfo]\r\nDrive=/a\r\nSize(MByte)=7\r\n", "/a", 7},
        {"[BackUpInfo]\r\nDrive=/a\r\nSize(Byte)=-2\r\nSize(MByte)=7\r\n", "/a", 4096},
        {"[BackUpInfo]\r\nDrive=/a\r\nSize(Byte)=1048577\r\nSize(MByte)=7\r\n", "/a", 2},
        {"[BackUpInfo]\r\nDrive=/a\r\nSize(Byte)=\r\nSize(MByte)=7\r\n", "/a", 7},
        // keys without regard to case, a blank line does not end the section
        {"[BackUpInfo]\r\n\r\nDRIVE=/b\r\nsize(mbyte)=3\r\n", "/b", 3},
        // lines before the header and a second section contribute nothing
        {"Drive=/x\r\n[BackUpInfo]\r\nSize(MByte)=1\r\nDrive=/c\r\n[Other]\r\nDrive=/y\r\n"
         "Size(Byte)=5\r\n",
         "/c", 1},
        // the header's case counts: nothing is read without it
        {"[backupinfo]\r\nDrive=/z\r\nSize(MByte)=1\r\n[BackUpInfo]\r\nSize(MByte)=9\r\n", "", 9},
    };
    for (const auto& c : cases) {
        TBackupInfo info;
        ASSERT_TRUE(ParseBackupInfo(c.Text, info)) << c.Text;
        EXPECT_EQ(info.Drive, c.Drive) << c.Text;
        EXPECT_EQ(info.SizeMBytes, c.MBytes) << c.Text;
    }
}

// Empty text returns false rather than throwing. Sizes that do not parse, a value beyond 32 bits
// such as 99999999999, or a section with no size key all throw EConvertError.
TEST(BackupInfoTest, EmptyTextAndSizesThatAreNoNumbers) {
    TBackupInfo info;
    EXPECT_FALSE(ParseBackupInfo("", info));
    for (const char* text : {"[BackUpInfo]\r\nDrive=/a\r\nSize(MByte)=12a\r\n",
                             "[BackUpInfo]\r\nDrive=/a\r\nSize(Byte)=x\r\n",
                             "[BackUpInfo]\r\nDrive=/a\r\nSize(MByte)=99999999999\r\n",
                             "[BackUpInfo]\r\nDrive=/a\r\n"})
        EXPECT_THROW(ParseBackupInfo(text, info), EConvertError) << text;
}

// Stage 0 weighs 0 and stage 4 weighs 95. Mode 0 stage 1 runs linearly from 5 to 75: at 50
// percent, 5 + 70*50/100 = 40. Stage 3 and mode 2 throw.
TEST(BackupInfoTest, ProgressWeights) {
    const struct {
        int Mode, Stage, Percent, Weight;
    } cases[] = {{0, 0, 50, 0}, {0, 1, 50, 40},  {0, 2, 50, 85},  {0, 4, 50, 95},
                 {1, 0, 50, 0}, {1, 1, 50, 60},  {1, 2, 50, 15},  {1, 4, 50, 95},
                 {0, 1, 0, 5},  {0, 1, 100, 75}, {1, 2, 100, 25}, {1, 1, 100, 95}};
    for (const auto& c : cases)
        EXPECT_EQ(TDbBackup::ProgressWeight(c.Mode, c.Stage, c.Percent), c.Weight)
            << c.Mode << "/" << c.Stage << "/" << c.Percent;
    EXPECT_THROW(TDbBackup::ProgressWeight(0, 3, 50), EAssertionFailed);
    EXPECT_THROW(TDbBackup::ProgressWeight(2, 1, 50), EAssertionFailed);
}

} // namespace
} // namespace tarvel
