/*
 * Makes a sparse file a little over 4 GiB with markers at its start, middle and end, packs it into
 * a ZIP and tests it in one forked child, checks the archive with Info-ZIP's unzip, then deletes
 * the source and unpacks it in a second child. Each child's peak resident memory comes back
 * through wait4 and must stay under the limit unless AddressSanitizer is on. Running the work in
 * children keeps the big file's I/O out of the test process's own peak. The final checks confirm
 * that the size and all three markers came back.
 */
#include "RunProgram.h"
#include "TempDir.h"
#include "core/FileUtils.h"
#include "core/ZipReader.h"
#include "core/ZipWriter.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// 2^32 is 4294967296, so 4294967296 + 12345 cannot be held in the 32-bit size fields of a classic
// ZIP entry.
constexpr std::uint64_t kFileSize = (std::uint64_t{4} << 30) + 12345; // just past 4 GiB
// 64 MiB expressed in KiB, because ru_maxrss on Linux is reported in kilobytes.
constexpr long kPeakLimitKiB = 64 * 1024;
// Under AddressSanitizer freed blocks wait in its quarantine and stay resident, so the bound says
// nothing about the work there; the figures are still printed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMeasurable = false;
#else
constexpr bool kPeakMeasurable = true;
#endif

// Opens without O_TRUNC, so the file keeps its length and its holes and only these bytes are
// written. It returns void because gtest's ASSERT macros can only return from void functions.
void WriteAt(const fs::path& file, std::uint64_t offset, const std::string& text) {
    const int descriptor = open(file.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(pwrite(descriptor, text.data(), text.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(text.size()));
    close(descriptor);
}

// Runs the work in a child process so that its peak resident memory is the work's alone.
int RunInChild(const std::function<bool()>& work, long& peakKiB) {
    // The child ends with _exit so that no atexit handlers, gtest teardown or destructors copied
    // from the parent run there. Its exit codes are 0 when work returns true, 1 when it returns
    // false and 2 when it throws.
    const pid_t child = fork();
    if (child == 0) {
        int code = 1;
        try {
            code = work() ? 0 : 1;
        } catch (...) {
            code = 2;
        }
        _exit(code);
    }
    int status = 0;
    rusage usage{};
    // wait4 fills in the resource usage of this one child, so ru_maxrss is that child's peak alone
    // and not the test process's.
    wait4(child, &status, 0, &usage);
    peakKiB = usage.ru_maxrss;
    // A child killed by a signal yields -1, which never equals the 0 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns at most size bytes. A failed pread (negative result) is clamped to 0, which gives an
// empty string, and a short read shrinks the string to what was read.
std::string ReadAt(const fs::path& file, std::uint64_t offset, std::size_t size) {
    std::string text(size, '\0');
    const int descriptor = open(file.c_str(), O_RDONLY);
    EXPECT_GE(descriptor, 0);
    text.resize(static_cast<std::size_t>(
        std::max<ssize_t>(0, pread(descriptor, text.data(), size, static_cast<off_t>(offset)))));
    close(descriptor);
    return text;
}

TEST(LargeZip, SparseFileOver4GiBPacksTestsAndUnpacksInLittleMemory) {
    test::TTempDir dir;
    const fs::path file = dir / "huge.dat";
    const fs::path archive = dir / "huge.zip";
    // Only "head" is written first. resize_file then extends the file with a hole, so the 4 GiB
    // costs almost no disk space.
    WriteFileBytes(file, "head");
    fs::resize_file(file, kFileSize);
    WriteAt(file, kFileSize / 2, "middle");
    WriteAt(file, kFileSize - 4, "tail");

    long peakKiB = 0;
    // The writer and the reader run in the same child, so the peak covers both packing and the CRC
    // test pass.
    const int packed = RunInChild(
        [&] {
            TZipWriter writer;
            writer.ZipName = archive;
            writer.StorePaths = false;
            writer.FilesList = {file.string()};
            TZipReader reader;
            // Zip returns the number of entries packed, and here that must be exactly one.
            if (writer.Zip() != 1)
                return false;
            reader.Open(archive);
            return reader.Count() == 1 && reader.Entry(0).UncompressedSize == kFileSize &&
                   reader.Test();
        },
        peakKiB);
    EXPECT_EQ(packed, 0);
    // RecordProperty adds the figure to gtest's XML report as well as to the console line below.
    RecordProperty("peak_rss_kib", static_cast<int>(peakKiB));
    std::printf("peak resident memory while packing and testing: %ld KiB\n", peakKiB);
    if (kPeakMeasurable) {
        EXPECT_LT(peakKiB, kPeakLimitKiB);
    }
    // An independent reader has to accept the large entry's sizes and data, not only this
    // project's reader.
    test::TProgramRun unzip; // reads all 4 GiB
    unzip.Arguments = {"-tq", archive};
    unzip.Timeout = std::chrono::minutes(10);
    EXPECT_EQ(test::RunProgram("unzip", unzip).ExitCode, 0);

    // The source is removed so that extraction has to create huge.dat again in dir. StorePaths was
    // false, so the entry has no folder part.
    fs::remove(file);
    const int unpacked = RunInChild(
        [&] {
            TZipReader reader;
            reader.Open(archive);
            return reader.ExtractAll(dir.Path()) == 1;
        },
        peakKiB);
    EXPECT_EQ(unpacked, 0);
    std::printf("peak resident memory while unpacking: %ld KiB\n", peakKiB);
    if (kPeakMeasurable) {
        EXPECT_LT(peakKiB, kPeakLimitKiB);
    }
    ASSERT_EQ(fs::file_size(file), kFileSize);
    EXPECT_EQ(ReadAt(file, 0, 4), "head");
    // Ten bytes starting two before the middle marker: two zero bytes from the hole, "middle",
    // then two more zeros. The length argument keeps the embedded NULs in the expected string.
    EXPECT_EQ(ReadAt(file, kFileSize / 2 - 2, 10), std::string("\0\0middle\0\0", 10));
    EXPECT_EQ(ReadAt(file, kFileSize - 4, 4), "tail");
}

} // namespace
} // namespace tarvel
