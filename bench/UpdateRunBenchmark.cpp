// Times the update engine on a generated release of many small scripts against a throwaway
// PostgreSQL server, and the same scripts run by `psql -1 -f` in one session. The two sides take
// turns over several rounds, the side that goes first alternating, each run on a freshly loaded
// schema. Prints every round, the medians, the median of the rounds' ratios engine/psql, the
// engine's time per 5,000 statements and the load average before and after. Not a test: nothing
// is asserted.
//
//   update_run_benchmark [--rounds N]     (at least 5; 7 by default)
#include "BenchFigures.h"
#include "DemoProduct.h"
#include "PgCluster.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "UpdateFolder.h"
#include "core/FileUtils.h"
#include "db/OracleSessionEx.h"
#include "engine/FrmUtilitesUpdateExecute.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace tarvel;
using namespace tarvel::test;
using tarvel::bench::LoadAverage;
using tarvel::bench::Median;

constexpr int kScriptCount = 500;
constexpr int kStatementCount = 1 + 3 * (kScriptCount - 1);
constexpr int kFigureStatements = 5000;
constexpr int kMinRounds = 5;
constexpr const char* kPackagePassword = "K7QX2M9ZT4WB8RJ5NC3VD6HY1PLF0G";

std::string ScriptText(int n) {
    const std::string id = std::to_string(n);
    if (n == 0)
        return "create table bench_row (id integer primary key, note varchar(100), hits "
               "integer);\n";
    return "insert into bench_row (id, note, hits) values (" + id + ", 'row " + id +
           "', 0);\n"
           "update bench_row set hits = hits + 1 where id = " +
           id +
           ";\n"
           "select count(*) from bench_row where hits > 0;\n";
}

std::string ScriptName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d_bench.sql", n);
    return name;
}

double Seconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

// The release's update archive: the demo's first step and one step of the generated scripts.
std::filesystem::path PackUpdate(const TTempDir& work) {
    TUpdateFolder update;
    update.CopyFrom(DemoUpdateDir());
    update.Remove("Upd1.0.2.0");
    update.Remove("Upd1.0.3.0");
    update.Remove("Upd1.0.4.0");
    for (int n = 0; n < kScriptCount; ++n)
        update.Write("Upd1.0.3.0/" + ScriptName(n), ScriptText(n));
    const auto archive = work / "patch.pdt";
    update.Pack(archive, kPackagePassword);
    return archive;
}

// The whole script file psql runs.
std::filesystem::path WriteScriptFile(const TTempDir& work) {
    std::string all;
    for (int n = 0; n < kScriptCount; ++n)
        all += ScriptText(n);
    const auto file = work / "all.sql";
    WriteFileBytes(file, all);
    return file;
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The update run alone: logon, archive and version checks come before the clock starts.
// cpuSeconds: the time the engine's own process spent on the processor meanwhile.
double RunEngine(const std::filesystem::path& archive, double& cpuSeconds) {
    TOracleSessionEx session(TDbEngine::PostgreSQL);
    session.LogonUsername = TPgCluster::OwnerUser;
    session.LogonPassword = TPgCluster::OwnerPassword;
    session.SetConnected(true);
    TfrmUtilitesUpdateExecute engine(session);
    engine.ServiceScripts = {{1, "1"}};
    engine.ModuleUserName = TPgCluster::OwnerUser;
    engine.Archive.SetArchiveFile(archive.string());
    engine.Archive.ArchivePassword = kPackagePassword;
    engine.OpenUpdateArchive();
    std::string message;
    engine.CheckVersions(message);
    engine.SelectVersions();

    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    engine.ExecuteUpdate();
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    cpuSeconds = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    if (engine.HasErrors)
        std::fprintf(stderr, "the engine's run reported errors\n");
    session.SetConnected(false);
    return seconds;
}

// psql from its start to its end, its logon included. The server's own psql program, not the
// distribution's wrapper script, whose interpreter start would count for psql.
double RunPsql(const std::filesystem::path& file, bool statementRollback) {
    setenv("PGUSER", TPgCluster::OwnerUser, 1);
    setenv("PGPASSWORD", TPgCluster::OwnerPassword, 1);
    const std::string command = "'" + TPgCluster::Get().ToolPath("psql") + "' -X -q -1 " +
                                (statementRollback ? "-v ON_ERROR_ROLLBACK=on " : "") +
                                "-v ON_ERROR_STOP=1 -f '" + file.string() + "' > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (status != 0)
        std::fprintf(stderr, "psql failed\n");
    return seconds;
}

int RoundsOf(int argc, char** argv) {
    int rounds = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    return rounds < kMinRounds ? kMinRounds : rounds;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = RoundsOf(argc, argv);
    TPgCluster& cluster = TPgCluster::Get();
    TScriptedDialogs dialogs;
    TTempDir work;
    const auto archive = PackUpdate(work);
    const auto scriptFile = WriteScriptFile(work);

    std::printf("%d scripts (%d statements), %d rounds\n", kScriptCount, kStatementCount, rounds);
    std::printf("engine: the update run; psql: psql -1 -f; psql+sp: psql -1 -v "
                "ON_ERROR_ROLLBACK=on -f,\n"
                "psql undoing a failed statement alone as the engine does (for reference)\n");
    std::printf("load average before: %s\n", LoadAverage().c_str());
    std::printf("%-6s %-8s %10s %10s %10s %10s %8s\n", "round", "first", "engine s", "cpu s",
                "psql s", "psql+sp s", "ratio");
    // The side that goes first moves on each round.
    enum TSide { Engine, Psql, PsqlSavepoints, SideCount };
    const char* const names[SideCount] = {"engine", "psql", "psql+sp"};
    std::vector<double> times[SideCount], engineCpu, ratios;
    for (int round = 1; round <= rounds; ++round) {
        double seconds[SideCount] = {};
        double cpu = 0;
        const int first = (round - 1) % SideCount;
        for (int turn = 0; turn < SideCount; ++turn) {
            const int side = (first + turn) % SideCount;
            LoadDemoSchema(cluster);
            seconds[side] = side == Engine ? RunEngine(archive, cpu)
                                           : RunPsql(scriptFile, side == PsqlSavepoints);
            times[side].push_back(seconds[side]);
        }
        engineCpu.push_back(cpu);
        ratios.push_back(seconds[Engine] / seconds[Psql]);
        std::printf("%-6d %-8s %10.3f %10.3f %10.3f %10.3f %8.2f\n", round, names[first],
                    seconds[Engine], cpu, seconds[Psql], seconds[PsqlSavepoints], ratios.back());
        std::fflush(stdout);
    }
    const double engineMedian = Median(times[Engine]);
    const double psqlMedian = Median(times[Psql]);
    std::printf("%-15s %10.3f %10.3f %10.3f %10.3f %8.2f (ratio of the medians)\n", "median",
                engineMedian, Median(engineCpu), psqlMedian, Median(times[PsqlSavepoints]),
                engineMedian / psqlMedian);
    std::printf("median ratio engine/psql: %.2f\n", Median(ratios));
    std::printf("median ratio engine/psql+sp: %.2f\n",
                engineMedian / Median(times[PsqlSavepoints]));
    const double per = static_cast<double>(kFigureStatements) / kStatementCount;
    std::printf("per %d statements: engine %.3f s (its own processor time %.3f s), psql %.3f s, "
                "psql+sp %.3f s\n",
                kFigureStatements, engineMedian * per, Median(engineCpu) * per, psqlMedian * per,
                Median(times[PsqlSavepoints]) * per);
    std::printf("load average after: %s\n", LoadAverage().c_str());
    cluster.Shutdown();
    return 0;
}
