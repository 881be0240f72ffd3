// The multi-core packing path: files deflated in chunks on several threads and joined into one
// stream per entry must make archives that every reader takes, entry for entry the same as
// libzip's own path made.
#include "RunProgram.h"
#include "TempDir.h"
#include "TestBytes.h"
#include "core/DeflatePipeline.h"
#include "core/Exceptions.h"
#include "core/FileUtils.h"
#include "core/ZipReader.h"
#include "core/ZipWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

namespace tarvel {
namespace {

using test::RandomBytes;
using test::TextBytes;
using test::TTempDir;
namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
// The test sizes below sit one byte under, on and one byte over this value, so each edge of the
// chunk split gets covered.
constexpr std::size_t kChunk = 2 * kMiB; // the pipeline's chunk

int ExitCodeOf(const std::string& program, std::vector<std::string> arguments) {
    return test::RunProgram(program, std::move(arguments)).ExitCode;
}

// Inflates a raw deflate stream; negative window bits mean no zlib or gzip header. The buffer has
// one byte more than expected, so overlong output shows up as a mismatch instead of being cut to
// fit. Z_FINISH in a single call must reach the stream's end, and avail_in of zero proves that no
// bytes trail it.
std::string Inflate(const std::string& stream, std::size_t expected) {
    std::string out(expected + 1, '\0');
    z_stream inflater{};
    EXPECT_EQ(inflateInit2(&inflater, -MAX_WBITS), Z_OK);
    inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    inflater.avail_in = static_cast<uInt>(stream.size());
    inflater.next_out = reinterpret_cast<Bytef*>(out.data());
    inflater.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&inflater, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(inflater.avail_in, 0u) << "the stream ends before its last byte";
    out.resize(inflater.total_out);
    inflateEnd(&inflater);
    return out;
}

struct TCase {
    const char* Name;
    std::string Bytes;
};

// Sizes around the chunk edges, empty and one-byte files, data that does not compress and
// data that does, a file that is all zeros.
std::vector<TCase> Cases() {
    // Each generator call gets its own seed, so no two files share content. mixed.bin is three
    // chunks of text, then a chunk plus 77 of random bytes, then 999 text bytes, so chunk edges
    // fall inside both kinds of data.
    return {
        {"empty.dat", ""},
        {"one.dat", "x"},
        {"random-small.bin", RandomBytes(100 * 1024, 1)},
        {"chunk-less-one.txt", TextBytes(kChunk - 1, 2)},
        {"chunk.txt", TextBytes(kChunk, 3)},
        {"chunk-plus-one.txt", TextBytes(kChunk + 1, 4)},
        {"mixed.bin", TextBytes(3 * kChunk, 5) + RandomBytes(kChunk + 77, 6) + TextBytes(999, 7)},
        {"zeros.dat", std::string(2 * kChunk + 5, '\0')},
    };
}

// Creates src/sub with every case file and an empty folder, so a recursive pack has to handle an
// entry with no files in it.
class ParallelDeflate : public ::testing::Test {
protected:
    TTempDir Dir;
    fs::path Source = Dir / "src";
    std::vector<TCase> Files = Cases();

    void SetUp() override {
        fs::create_directories(Source / "sub" / "emptyfolder");
        for (const TCase& file : Files)
            WriteFileBytes(Source / "sub" / file.Name, file.Bytes);
        // one.dat gets a mode other than the default, so the mode comparison in the round trip can
        // tell a restored mode from a fresh one.
        chmod((Source / "sub" / "one.dat").c_str(), 0640);
    }

    // The paths keep Files' order, so an index given to the pipeline is the same index in Files.
    std::vector<fs::path> Paths() const {
        std::vector<fs::path> paths;
        for (const TCase& file : Files)
            paths.push_back(Source / "sub" / file.Name);
        return paths;
    }
};

TEST_F(ParallelDeflate, EachFileIsOneStreamWhateverTheOrderItIsAskedFor) {
    TDeflatePipeline pipeline(Paths(), 6);
    // Out of order and again: the work done ahead for other files is dropped, not mixed in.
    for (const std::size_t index : {3u, 0u, 6u, 7u, 1u, 2u, 4u, 5u, 6u, 0u}) {
        SCOPED_TRACE(Files[index].Name);
        pipeline.Open(index);
        std::string stream, piece;
        // Next hands back the next piece of compressed output and returns false once the entry's
        // stream is complete.
        while (pipeline.Next(piece))
            stream += piece;
        const std::string& bytes = Files[index].Bytes;
        EXPECT_EQ(Inflate(stream, bytes.size()), bytes);
        // Result is read only after Next has returned false, when the uncompressed size,
        // compressed size and CRC for the whole file are final.
        EXPECT_EQ(pipeline.Result().Size, bytes.size());
        EXPECT_EQ(pipeline.Result().CompressedSize, stream.size());
        EXPECT_EQ(pipeline.Result().Crc, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                               static_cast<uInt>(bytes.size())));
    }
}

TEST_F(ParallelDeflate, AFileThatCannotBeReadRaisesNamingIt) {
    const fs::path missing = Source / "gone.dat";
    // The unreadable path sits between two good ones. Opening index 2 after the failure checks
    // that the pipeline can still produce the next file's stream.
    TDeflatePipeline pipeline({Paths()[2], missing, Paths()[3]}, 6);
    pipeline.Open(1);
    std::string piece;
    try {
        pipeline.Next(piece);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message has to contain the missing path itself, not just report a generic read
        // error.
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
    pipeline.Open(2);
    std::string stream;
    while (pipeline.Next(piece))
        stream += piece;
    EXPECT_EQ(Inflate(stream, Files[3].Bytes.size()), Files[3].Bytes);
}

TEST_F(ParallelDeflate, ArchiveRoundTripsThroughInfoZipAndTheReader) {
    const fs::path archive = Dir / "a.zip";
    TZipWriter writer;
    writer.ZipName = archive;
    writer.FilesList = {Source.string()};
    writer.Recurse = true;
    // The count covers files only. The empty folder is not counted, yet it must still be restored
    // below.
    ASSERT_EQ(writer.Zip(), Files.size());
    ASSERT_EQ(ExitCodeOf("unzip", {"-tq", archive.string()}), 0);

    TZipReader reader;
    reader.Open(archive);
    EXPECT_TRUE(reader.Test());
    const fs::path unpacked = Dir / "out";
    EXPECT_EQ(reader.ExtractAll(unpacked), Files.size());
    const fs::path infoZip = Dir / "infozip";
    ASSERT_EQ(ExitCodeOf("unzip", {"-q", archive.string(), "-d", infoZip.string()}), 0);
    for (const TCase& file : Files) {
        SCOPED_TRACE(file.Name);
        // Entries are stored under the source's full path minus its root, so both unpackers
        // recreate that path beneath their own output folder.
        const fs::path stored = (Source / "sub" / file.Name).relative_path();
        EXPECT_EQ(ReadFileBytes(unpacked / stored), file.Bytes);
        EXPECT_EQ(ReadFileBytes(infoZip / stored), file.Bytes);
        struct stat original {
        }, restored{};
        stat((Source / "sub" / file.Name).c_str(), &original);
        stat((unpacked / stored).c_str(), &restored);
        EXPECT_EQ(restored.st_mode, original.st_mode);
        EXPECT_LE(std::abs(restored.st_mtime - original.st_mtime), 1); // DOS time: 2 seconds
    }
    EXPECT_TRUE(fs::is_directory(unpacked / (Source / "sub" / "emptyfolder").relative_path()));

    // Compressible data packs no worse than Info-ZIP's level 6, within a percent.
    const fs::path text = Source / "sub" / "chunk-plus-one.txt";
    const fs::path infoZipArchive = Dir / "text.zip";
    // -j stores the bare file name and -6 picks Info-ZIP's default level. Both archives then hold
    // the same bytes and can be compared by compressed size alone.
    ASSERT_EQ(ExitCodeOf("zip", {"-6", "-q", "-j", infoZipArchive.string(), text.string()}), 0);
    TZipReader theirs;
    theirs.Open(infoZipArchive);
    const auto ours = reader.IndexOf(text.relative_path().string());
    ASSERT_TRUE(ours);
    // Integer arithmetic: if Info-ZIP's entry is 1000 bytes, ours may be at most 1010.
    EXPECT_LE(reader.Entry(*ours).CompressedSize, theirs.Entry(0).CompressedSize * 101 / 100);
}

TEST_F(ParallelDeflate, InfoZipArchivesOfTheSameFilesTestAndUnpackToTheirBytes) {
    // Level 6 deflates the files and level 0 stores them, so the reader is checked on both methods
    // in archives it did not write.
    for (const char* level : {"-6", "-0"}) {
        SCOPED_TRACE(level);
        const fs::path archive = Dir / (std::string("infozip") + level + ".zip");
        ASSERT_EQ(ExitCodeOf("zip", {level, "-q", "-r", archive.string(), Source.string()}), 0);
        TZipReader reader;
        reader.Open(archive);
        EXPECT_TRUE(reader.Test());
        const fs::path unpacked = Dir / (std::string("out") + level);
        EXPECT_EQ(reader.ExtractAll(unpacked), Files.size());
        for (const TCase& file : Files)
            EXPECT_EQ(ReadFileBytes(unpacked / (Source / "sub" / file.Name).relative_path()),
                      file.Bytes)
                << file.Name;
    }
}

TEST_F(ParallelDeflate, DamagedDeflateDataIsABadChecksum) {
    const fs::path archive = Dir / "a.zip";
    TZipWriter writer;
    writer.ZipName = archive;
    writer.StorePaths = false;
    writer.FilesList = {(Source / "sub" / "mixed.bin").string()};
    ASSERT_EQ(writer.Zip(), 1u);
    std::string bytes = ReadFileBytes(archive);
    // Inverting 64 bytes at the archive's midpoint: mixed.bin is about 8 MiB of data, so the
    // midpoint falls inside the compressed data rather than in a header.
    for (std::size_t i = 0; i < 64; ++i)
        bytes[bytes.size() / 2 + i] = static_cast<char>(~bytes[bytes.size() / 2 + i]);
    WriteFileBytes(archive, bytes);

    TZipReader reader;
    reader.Open(archive);
    std::vector<std::size_t> bad;
    reader.OnBadCRC = [&](std::uint32_t, std::uint32_t, std::size_t index) {
        bad.push_back(index);
    };
    EXPECT_FALSE(reader.Test());
    // Damage inside the stream must reach OnBadCRC for entry 0, not stop the pass with some other
    // error.
    EXPECT_EQ(bad, std::vector<std::size_t>{0});
    reader.OnBadCRC = nullptr;
    // With no handler set, the same damage raises Exception.
    EXPECT_THROW(reader.ExtractToMemory(0), Exception);
}

} // namespace
} // namespace tarvel
