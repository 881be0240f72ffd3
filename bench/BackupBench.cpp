// Times the backup's archive work against Info-ZIP on the same folder: packing the whole folder
// recursively at level 6 as the PostgreSQL backup does (against `zip -6 -r`), testing the
// archive (against `unzip -t`) and unpacking it over existing files (against `unzip -o`).
// The sides run interleaved, each in its own child process, over several rounds; it prints
// medians, ratios, archive sizes and peak resident memory. Not a test: nothing is asserted.
//
//   backup_bench [--dir FOLDER] [--scale N] [--rounds N] [--data pg|mixed|both] [--mixed-mib N]
//
// Without --dir, the PostgreSQL data is the data directory of a stopped throwaway cluster filled
// by `pgbench -i -s N` (45 by default); the mixed data is a generated folder that deflate
// packs about 3:1.
#include "BenchFigures.h"
#include "PgCluster.h"
#include "TempDir.h"
#include "core/ZipReader.h"
#include "core/ZipWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarvel;
using namespace tarvel::test;
using tarvel::bench::LoadAverage;
using tarvel::bench::Median;
namespace fs = std::filesystem;

// Dir empty means the data is generated, as --data and --scale or --mixed-mib choose.
struct TOptions {
    std::string Dir;
    int Scale = 45;
    int Rounds = 5;
    std::string Data = "both";
    int MixedMiB = 256;
};

struct TSample {
    double Seconds = 0;
    double CpuSeconds = 0; // user and system time of the process
    // The child's ru_maxrss, which Linux reports in KiB.
    long PeakKiB = 0;
    bool Ok = false;
};

// The wall time counts from a point the caller took before fork, so process creation is included.
// wait4 reaps this child and fills usage with that child's resource use alone. For example, 1 s
// user plus 250000 µs system gives 1.25 CPU seconds.
TSample WaitFor(pid_t child, std::chrono::steady_clock::time_point start) {
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    TSample sample;
    sample.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sample.PeakKiB = usage.ru_maxrss;
    sample.CpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                        usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    // A child killed by a signal or exiting non-zero counts as a failed sample.
    sample.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return sample;
}

// Runs the work in a child process, so that its peak memory is its own.
TSample RunInChild(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    // An exception in the work is printed and becomes exit code 1. _exit skips exit handlers and
    // does not flush the stdio buffers copied from the parent.
    if (child == 0) {
        bool ok = false;
        try {
            ok = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        _exit(ok ? 0 : 1);
    }
    return WaitFor(child, start);
}

// argv points into the strings of args, which outlive the exec; the const_cast is only for
// execvp's signature.
TSample RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Only the tool's standard output is silenced, so its errors still show on stderr.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails, for example when the tool is not installed, giving a
        // sample with Ok false.
        _exit(127);
    }
    return WaitFor(child, start);
}

// Counts only regular files reached without a symlink; is_regular_file follows links, so the
// symlink check keeps linked files out.
std::uint64_t FolderBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            total += entry.file_size();
    return total;
}

// A stopped cluster's data directory after pgbench's initialisation.
fs::path MakePgbenchData(int scale) {
    TPgCluster& cluster = TPgCluster::Get();
    const TPgLogon admin = cluster.Admin();
    // pgbench, run as a child, inherits the admin password through PGPASSWORD.
    setenv("PGPASSWORD", admin.Password.c_str(), 1);
    std::printf("pgbench -i -s %d ...\n", scale);
    std::fflush(stdout);
    const TSample init =
        RunTool({"pgbench", "-q", "-i", "-s", std::to_string(scale), "-h", admin.SocketDir, "-p",
                 std::to_string(admin.Port), "-U", admin.User, admin.Database});
    if (!init.Ok)
        throw std::runtime_error("pgbench -i failed");
    // The cluster is stopped before its folder is benched, so the files do not change while they
    // are packed.
    cluster.Stop();
    return cluster.DataDir();
}

// Text rows of words, numbers and dates: deflate packs them about 3:1. Files of several
// sizes, some larger than any chunk a packer might use, some tiny.
void MakeMixedData(const fs::path& folder, int mib) {
    static const char* const words[] = {
        "account", "branch",  "teller", "history", "balance", "amount",   "payment", "invoice",
        "client",  "address", "street", "city",    "region",  "contract", "status",  "closed",
        "open",    "pending", "total",  "tax",     "rate",    "order",    "item",    "price"};
    // The fixed seed makes the same data on every run, so runs stay comparable.
    std::mt19937_64 random(20261213);
    std::uniform_int_distribution<int> word(0, std::size(words) - 1);
    std::uniform_int_distribution<long> number(0, 99999999);
    // Mebibytes to bytes, for example 256 << 20 = 268435456.
    const std::uint64_t target = std::uint64_t(mib) << 20;
    const std::uint64_t sizes[] = {64 << 20, 9 << 20, 3 << 20, 300 << 10, 40 << 10, 8 << 10, 100};
    fs::create_directories(folder / "sub" / "deeper");
    fs::create_directories(folder / "empty");
    std::uint64_t written = 0;
    for (int n = 0; written < target; ++n) {
        // The sizes repeat in this order. The last file is cut to what is left: with --mixed-mib
        // 1, the first file is min(64 MiB, 1 MiB), so one file of 1 MiB ends the loop.
        const std::uint64_t size = std::min(sizes[n % std::size(sizes)], target - written);
        // Files go by n % 3 into sub, sub/deeper or the top folder. The folder "empty" is never
        // written, so the archives carry an empty folder.
        const fs::path file = folder /
                              (n % 3 == 0   ? "sub"
                               : n % 3 == 1 ? "sub/deeper"
                                            : "") /
                              ("part" + std::to_string(n) + ".dat");
        std::string data;
        data.reserve(size + 128);
        // Rows are appended until the text reaches at least size; resize then cuts it to exactly
        // size, possibly in the middle of a row.
        while (data.size() < size) {
            data += std::to_string(number(random));
            data += ';';
            for (int w = 0; w < 3; ++w) {
                data += words[word(random)];
                data += ' ';
            }
            // An amount like 1234.56 and a date of month 1 to 12 and day 1 to 28.
            data += std::to_string(number(random) % 100000) + "." +
                    std::to_string(number(random) % 100) + ";2026-";
            data += std::to_string(1 + number(random) % 12) + "-" +
                    std::to_string(1 + number(random) % 28) + "\n";
        }
        data.resize(size);
        std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        written += size;
    }
}

// Collects one operation's samples over all rounds: PeakKiB keeps the largest peak, and Failed
// stays set once any round fails.
struct TSide {
    explicit TSide(std::string name) : Name(std::move(name)) {}

    std::string Name;
    std::vector<double> Seconds;
    std::vector<double> CpuSeconds;
    long PeakKiB = 0;
    bool Failed = false;

    void Add(const TSample& sample) {
        Seconds.push_back(sample.Seconds);
        CpuSeconds.push_back(sample.CpuSeconds);
        PeakKiB = std::max(PeakKiB, sample.PeakKiB);
        Failed = Failed || !sample.Ok;
    }
    double Median() const { return bench::Median(Seconds); }
    double MedianCpu() const { return bench::Median(CpuSeconds); }
};

void Bench(const std::string& title, const fs::path& folder, int rounds) {
    TTempDir scratch;
    const fs::path ourArchive = scratch / "tarvel.zip";
    const fs::path zipArchive = scratch / "infozip.zip";
    const fs::path ourUnpack = scratch / "unpack-tarvel";
    const fs::path zipUnpack = scratch / "unpack-unzip";
    // Both tools get the same absolute, normalised path, so both archives store the same names.
    const std::string source = fs::absolute(folder).lexically_normal().string();
    const std::uint64_t bytes = FolderBytes(source);

    const auto pack = [&] {
        return RunInChild([&] {
            // Removing the archive inside the child makes every timed pack write a new archive,
            // and the removal is timed with it.
            fs::remove(ourArchive);
            TZipWriter writer;
            writer.ZipName = ourArchive;
            writer.FilesList = {source};
            writer.Recurse = true;
            writer.PackLevel = 6;
            // The pack succeeds only when Zip returns a positive count.
            return writer.Zip() > 0;
        });
    };
    const auto test = [&] {
        return RunInChild([&] {
            TZipReader reader;
            // Test and unpack read the archive the last pack wrote, so a pack must come first.
            reader.Open(ourArchive);
            return reader.Test();
        });
    };
    const auto unpack = [&] {
        return RunInChild([&] {
            TZipReader reader;
            reader.Open(ourArchive);
            // Succeeds only when the number of extracted entries equals the archive's entry count.
            return reader.ExtractAll(ourUnpack) == reader.Count();
        });
    };
    const auto zip = [&] {
        // zip -r adds to an archive that already exists, so it is removed first; this happens
        // before RunTool takes its start time.
        fs::remove(zipArchive);
        return RunTool({"zip", "-6", "-r", "-q", zipArchive.string(), source});
    };
    const auto unzipTest = [&] { return RunTool({"unzip", "-t", "-q", zipArchive.string()}); };
    const auto unzipOver = [&] {
        return RunTool({"unzip", "-o", "-q", zipArchive.string(), "-d", zipUnpack.string()});
    };

    std::printf("\n== %s: %s, %.1f MB\n", title.c_str(), source.c_str(), bytes / 1e6);
    std::printf("load average before: %s\n", LoadAverage().c_str());
    std::fflush(stdout);
    // The first unpacking makes the files that every timed one overwrites.
    pack();
    zip();
    unpack();
    unzipOver();

    TSide ourPack("TZipWriter pack"), ourTest("TZipReader::Test"), ourUnpackSide("ExtractAll"),
        zipSide("zip -6 -r"), unzipTestSide("unzip -t"), unzipOverSide("unzip -o");
    for (int round = 0; round < rounds; ++round) {
        // Even rounds run ours first and odd rounds the other tool first, so neither always finds
        // the caches the other warmed.
        const bool oursFirst = round % 2 == 0;
        const auto pair = [&](TSide& ours, const std::function<TSample()>& runOurs, TSide& theirs,
                              const std::function<TSample()>& runTheirs) {
            if (oursFirst) {
                ours.Add(runOurs());
                theirs.Add(runTheirs());
            } else {
                theirs.Add(runTheirs());
                ours.Add(runOurs());
            }
        };
        // Pack comes before test in every round, so each test reads the archive just packed.
        pair(ourPack, pack, zipSide, zip);
        pair(ourTest, test, unzipTestSide, unzipTest);
        pair(ourUnpackSide, unpack, unzipOverSide, unzipOver);
        std::printf("round %d: pack %.2f s / zip %.2f s, test %.2f s / unzip -t %.2f s, "
                    "unpack %.2f s / unzip -o %.2f s\n",
                    round + 1, ourPack.Seconds.back(), zipSide.Seconds.back(),
                    ourTest.Seconds.back(), unzipTestSide.Seconds.back(),
                    ourUnpackSide.Seconds.back(), unzipOverSide.Seconds.back());
        std::fflush(stdout);
    }

    // CPU seconds tell how much work each side does whatever else the machine runs; the wall
    // time ratios are the goals.
    std::printf("%-18s %10s %10s %12s %12s\n", "median of rounds", "seconds", "MB/s", "cpu seconds",
                "peak MiB");
    // MB/s is the folder's bytes over the median seconds, for example 500 MB in 2.5 s gives 200.
    for (const TSide* side :
         {&ourPack, &zipSide, &ourTest, &unzipTestSide, &ourUnpackSide, &unzipOverSide})
        std::printf("%-18s %10.3f %10.1f %12.3f %12.1f%s\n", side->Name.c_str(), side->Median(),
                    bytes / side->Median() / 1e6, side->MedianCpu(), side->PeakKiB / 1024.0,
                    side->Failed ? "  (FAILED in a round)" : "");
    // Each side took exactly rounds samples, so indexing by round is in range. Our pack plus test
    // is compared against zip's packing alone.
    std::vector<double> passes;
    for (int round = 0; round < rounds; ++round)
        passes.push_back(ourPack.Seconds[round] + ourTest.Seconds[round]);
    // The sizes are those of the archives the last round wrote.
    const double ourBytes = double(fs::file_size(ourArchive));
    const double zipBytes = double(fs::file_size(zipArchive));
    std::printf("ratio packing            zip -6 -r / pack:        %.2f\n",
                zipSide.Median() / ourPack.Median());
    std::printf("ratio pack+test pass     zip -6 -r / (pack+test): %.2f\n",
                zipSide.Median() / Median(passes));
    std::printf("ratio test               unzip -t / Test:         %.2f\n",
                unzipTestSide.Median() / ourTest.Median());
    std::printf("ratio unpacking          unzip -o / ExtractAll:   %.2f\n",
                unzipOverSide.Median() / ourUnpackSide.Median());
    // For example, ours 1010 bytes and zip's 1000 bytes print +1.00 %; 300 MB of data in a 100 MB
    // zip prints 3.0:1.
    std::printf("archive sizes: ours %.0f bytes, zip -6 %.0f bytes (%+.2f %%), data packs %.1f:1\n",
                ourBytes, zipBytes, (ourBytes / zipBytes - 1) * 100, bytes / zipBytes);
    std::printf("load average after: %s\n", LoadAverage().c_str());
    std::fflush(stdout);
}

// value() takes the next argument and moves i past it. std::stoi throws on text that is not a
// number, and main reports that. Rounds and MixedMiB are raised to at least 1; Scale is taken as
// given.
TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error("missing value for " + arg);
            return argv[++i];
        };
        if (arg == "--dir")
            options.Dir = value();
        else if (arg == "--scale")
            options.Scale = std::stoi(value());
        else if (arg == "--rounds")
            options.Rounds = std::max(1, std::stoi(value()));
        else if (arg == "--data")
            options.Data = value();
        else if (arg == "--mixed-mib")
            options.MixedMiB = std::max(1, std::stoi(value()));
        else
            throw std::runtime_error("unknown argument " + arg);
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const TOptions options = ParseOptions(argc, argv);
        std::printf("backup_bench: %d rounds; the machine may be shared, see the load averages\n",
                    options.Rounds);
        // A given folder replaces the generated data, and --data is ignored.
        if (!options.Dir.empty()) {
            Bench("given folder", options.Dir, options.Rounds);
            return 0;
        }
        // A --data value other than pg, mixed or both benches nothing.
        if (options.Data == "pg" || options.Data == "both")
            Bench("PostgreSQL data directory after pgbench -i -s " + std::to_string(options.Scale),
                  MakePgbenchData(options.Scale), options.Rounds);
        if (options.Data == "mixed" || options.Data == "both") {
            // The mixed folder lives only until this block ends.
            TTempDir mixed;
            MakeMixedData(mixed / "mixed", options.MixedMiB);
            Bench("mixed data", mixed / "mixed", options.Rounds);
        }
        // The cluster is shut down only when the PostgreSQL data was benched.
        if (options.Data == "pg" || options.Data == "both")
            TPgCluster::Get().Shutdown();
        return 0;
    } catch (const std::exception& e) {
        // Any failure, including a bad option, prints one line and ends with code 1.
        std::fprintf(stderr, "backup_bench: %s\n", e.what());
        return 1;
    }
}
