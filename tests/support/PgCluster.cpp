/*
 * Runs a private PostgreSQL server for the test program: one cluster per process, made on the
 * first call to TPgCluster::Get. A gtest global environment removes it at the end, and a watchdog
 * process removes it if the program dies. Get runs fixed steps in order: find the binaries, make a
 * temporary base folder with data and socket folders, start the watchdog, run initdb, start the
 * server, then create the owner role, database and schema. When the tests run as root, every
 * server tool runs through runuser as the postgres account. Clients reach the server only through
 * the Unix socket in the base folder, logging on with scram passwords.
 */
#include "PgCluster.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarvel::test {

namespace {

constexpr const char* ServerAccount = "postgres";
// CreateFolders skips any temporary root whose folder pattern plus ten characters would exceed
// this length.
constexpr std::size_t MaxSocketPath = 100; // sun_path holds 108 bytes with ".s.PGSQL.nnnnn"

// Quoting for libpq connection strings and postgresql.conf, where quotes and backslashes are
// escaped with a backslash: O'Neil becomes 'O\'Neil'.
std::string Quoted(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// SQL quoting doubles each single quote: O'Neil becomes 'O''Neil'.
std::string SqlLiteral(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

std::string RandomPassword() {
    std::random_device rd;
    // Draws 24 characters from the 36 symbols 0-9 and a-z.
    std::uniform_int_distribution<int> digit(0, 35);
    std::string out;
    for (int i = 0; i < 24; ++i) {
        int d = digit(rd);
        out += static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    }
    return out;
}

// The newest server found in Debian's layout, else libpq-dev's idea of it, else PATH.
std::string FindBinDir() {
    // A non-empty TARVEL_PG_BINDIR wins over any search.
    if (const char* env = std::getenv("TARVEL_PG_BINDIR"); env && *env)
        return env;
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        fs::path bin = entry.path() / "bin";
        if (!fs::exists(bin / "initdb") || !fs::exists(bin / "pg_ctl"))
            continue;
        // The folder name is a major version such as "16", which atoi reads as 16; a name that is
        // not a number reads as 0.
        int version = std::atoi(entry.path().filename().c_str());
        if (version > bestVersion) {
            bestVersion = version;
            best = bin.string();
        }
    }
    if (!best.empty())
        return best;
    // Only the first line of pg_config's output is used, and it counts only if initdb exists
    // there.
    if (FILE* p = popen("pg_config --bindir 2>/dev/null", "r")) {
        char buf[512] = {};
        std::string dir = fgets(buf, sizeof buf, p) ? buf : "";
        pclose(p);
        while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r'))
            dir.pop_back();
        if (!dir.empty() && fs::exists(fs::path(dir) / "initdb"))
            return dir;
    }
    throw std::runtime_error("PostgreSQL server binaries (initdb, pg_ctl) not found; "
                             "install the postgresql package or set TARVEL_PG_BINDIR");
}

std::string FindRunuser() {
    for (const char* p : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"})
        if (access(p, X_OK) == 0)
            return p;
    // Without a known path, execvp searches PATH for runuser.
    return "runuser";
}

// Binding to port 0 lets the kernel choose a free loopback port. The socket is closed again so the
// server can use the port; 54329 is used when this fails.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 54329;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 54329;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(s);
    return port;
}

// Owned argv that stays valid across fork, so the child touches no allocator.
struct TArgv {
    std::vector<std::string> Items;
    std::vector<char*> Ptrs;
    explicit TArgv(std::vector<std::string> items) : Items(std::move(items)) {
        for (auto& s : Items)
            Ptrs.push_back(s.data());
        Ptrs.push_back(nullptr);
    }
};

// Runs argv with output appended to logFile; returns the exit status (-1 when it did not run).
int RunProcess(const TArgv& argv, const std::string& logFile) {
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // O_APPEND lets every tool run add to the same log. stdin is /dev/null, so no tool can
        // wait for input.
        int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        execvp(argv.Ptrs[0], argv.Ptrs.data());
        // 127 reports a program that could not be executed, through WEXITSTATUS in the parent.
        _exit(127);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error reports -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A tool ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Tail(const std::string& file) {
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the last 2000 bytes are kept, enough to show the end of a failed start in an exception
    // message.
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

struct TPgConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct TPgResultCloser {
    void operator()(PGresult* r) const { PQclear(r); }
};
using TConn = std::unique_ptr<PGconn, TPgConnCloser>;
using TResult = std::unique_ptr<PGresult, TPgResultCloser>;

TConn Connect(const TPgLogon& logon) {
    TConn conn(PQconnectdb(logon.ConnInfo().c_str()));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot connect to the test cluster: " +
                                 std::string(PQerrorMessage(conn.get())));
    // Server notices are discarded so they do not reach stderr.
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    return conn;
}

TResult Exec(PGconn* conn, const std::string& sql) {
    TResult res(PQexec(conn, sql.c_str()));
    ExecStatusType st = PQresultStatus(res.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error("test cluster: " + std::string(PQerrorMessage(conn)) +
                                 "in: " + sql);
    return res;
}

class TPgClusterEnvironment : public ::testing::Environment {
public:
    void TearDown() override;
};

// Get and the environment's TearDown share this flag, so teardown happens only while a server has
// been started.
bool Started = false;

void TPgClusterEnvironment::TearDown() {
    if (Started)
        TPgCluster::Get().Shutdown();
}

// Registration runs during static initialization, before main, and gtest takes ownership of the
// environment.
[[maybe_unused]] ::testing::Environment* const ClusterEnvironment =
    ::testing::AddGlobalTestEnvironment(new TPgClusterEnvironment);

} // namespace

std::string TPgLogon::LogonDatabase() const {
    return "host=" + Quoted(SocketDir) + " port=" + std::to_string(Port) +
           " dbname=" + Quoted(Database);
}

std::string TPgLogon::ConnInfo() const {
    return LogonDatabase() + " user=" + Quoted(User) + " password=" + Quoted(Password);
}

TPgCluster& TPgCluster::Get() {
    static TPgCluster* instance = nullptr;
    // Once setup has failed, every later Get throws the same message without trying again.
    static std::string failure;
    if (!failure.empty())
        throw std::runtime_error(failure);
    if (!instance) {
        // The cluster is published as instance only after every step has succeeded.
        auto* cluster = new TPgCluster;
        try {
            cluster->BinDir = FindBinDir();
            cluster->CreateFolders();
            cluster->StartWatchdog();
            cluster->InitDb();
            cluster->StartServer();
            Started = true;
            cluster->CreateProductSchema();
        } catch (const std::exception& e) {
            failure = e.what();
            // If the server already runs, Shutdown stops it and removes the folders. Otherwise
            // closing the pipe makes the watchdog remove the base folder.
            if (Started)
                cluster->Shutdown();
            else if (cluster->WatchdogPipe >= 0)
                close(cluster->WatchdogPipe);
            throw;
        }
        instance = cluster;
    }
    return *instance;
}

TPgCluster::TPgCluster() : AsRoot(geteuid() == 0) {}

void TPgCluster::CreateFolders() {
    if (AsRoot) {
        passwd* pw = getpwnam(ServerAccount);
        if (!pw)
            throw std::runtime_error("the tests run as root and there is no 'postgres' account "
                                     "to run the test server as");
        ServerUid = pw->pw_uid;
        ServerGid = pw->pw_gid;
    }
    std::vector<std::string> roots;
    // TMPDIR is tried first, then /tmp.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        roots.emplace_back(tmp);
    roots.emplace_back("/tmp");
    for (const auto& root : roots) {
        std::string pattern = (fs::path(root) / "tarvel-pg-XXXXXX").string();
        if (pattern.size() + 10 > MaxSocketPath)
            continue;
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the created folder.
        if (!mkdtemp(pattern.data()))
            continue;
        BaseFolder = pattern;
        if (AsRoot) {
            // The server account must reach the folder through every parent of it.
            if (chown(BaseFolder.c_str(), ServerUid, ServerGid) != 0 ||
                RunProcess(TArgv({FindRunuser(), "-u", ServerAccount, "--", "test", "-w",
                                  BaseFolder, "-a", "-x", BaseFolder}),
                           "/dev/null") != 0) {
                fs::remove_all(BaseFolder);
                BaseFolder.clear();
                continue;
            }
        }
        break;
    }
    if (BaseFolder.empty())
        throw std::runtime_error("no temporary folder usable by the test server");
    DataFolder = BaseFolder + "/data";
    SocketFolder = BaseFolder + "/socket";
    // Mode 0700, and ownership by the server account under root, keep the socket folder to the
    // account that runs the server.
    mkdir(SocketFolder.c_str(), 0700);
    if (AsRoot && chown(SocketFolder.c_str(), ServerUid, ServerGid) != 0)
        throw std::runtime_error("cannot hand the socket folder to the server account");
    // The port is chosen here because InitDb writes it into postgresql.conf.
    PortNumber = FreePort();
}

// The watchdog lives in its own session, so a terminal's Ctrl-C or a killed process group does
// not take it along; it waits for the test program's end of the pipe to close, however the
// program ended, then stops the server and removes the folders.
void TPgCluster::StartWatchdog() {
    int fds[2];
    // O_CLOEXEC keeps the write end out of every program that is executed, the server included.
    // Otherwise the pipe would stay open after the test program died and the watchdog would never
    // wake.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the watchdog pipe");
    // Immediate mode stops fastest; the cluster is removed right after anyway.
    std::vector<std::string> stop = {BinDir + "/pg_ctl", "-D", DataFolder, "-m",
                                     "immediate",        "-w", "stop"};
    if (AsRoot)
        stop.insert(stop.begin(), {FindRunuser(), "-u", ServerAccount, "--"});
    // Both commands are built before fork, so the child only executes them.
    TArgv stopArgv(stop);
    TArgv removeArgv({"rm", "-rf", BaseFolder});
    std::string pidFile = DataFolder + "/postmaster.pid";
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot start the watchdog");
    if (pid == 0) {
        setsid();
        signal(SIGINT, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        signal(SIGQUIT, SIG_IGN);
        close(fds[1]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        for (char c;;) {
            // read returns 0 once every write end is closed, which happens however the test
            // program ends.
            ssize_t n = read(fds[0], &c, 1);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
        for (const TArgv* argv : {&stopArgv, &removeArgv}) {
            // Without postmaster.pid no server is running, for example after Shutdown has removed
            // the folder, so only the removal runs.
            if (argv == &stopArgv && access(pidFile.c_str(), F_OK) != 0)
                continue;
            pid_t child = fork();
            if (child == 0) {
                execvp(argv->Ptrs[0], argv->Ptrs.data());
                _exit(127);
            }
            if (child > 0)
                waitpid(child, nullptr, 0);
        }
        _exit(0);
    }
    // The test program keeps only the write end; closing it is the signal for the watchdog.
    close(fds[0]);
    WatchdogPipe = fds[1];
    WatchdogPid = pid;
}

int TPgCluster::RunTool(const std::string& tool, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = ToolCommand(tool);
    argv.insert(argv.end(), args.begin(), args.end());
    // Tool output goes to tools.log in the base folder; Tail shows its end when initdb fails.
    return RunProcess(TArgv(argv), BaseFolder + "/tools.log");
}

void TPgCluster::InitDb() {
    // The admin password is new for each run and reaches initdb through a file, which is removed
    // right after initdb.
    AdminPassword = RandomPassword();
    std::string pwFile = BaseFolder + "/pwfile";
    {
        std::ofstream out(pwFile);
        out << AdminPassword << "\n";
    }
    chmod(pwFile.c_str(), 0600);
    if (AsRoot && chown(pwFile.c_str(), ServerUid, ServerGid) != 0)
        throw std::runtime_error("cannot hand the password file to the server account");
    int rc = RunTool("initdb", {"-D", DataFolder, "-U", ServerAccount, "--pwfile=" + pwFile,
                                "--auth=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8",
                                "--no-sync", "--no-instructions"});
    fs::remove(pwFile);
    if (rc != 0)
        throw std::runtime_error("initdb failed:\n" + Tail(BaseFolder + "/tools.log"));
    // The lines are appended at the end, so they take effect over any earlier setting in the file.
    // listen_addresses = '' turns off TCP, and the port then only names the socket file.
    std::ofstream conf(DataFolder + "/postgresql.conf", std::ios::app);
    conf << "\n# test cluster\n"
         << "listen_addresses = ''\n"
         << "unix_socket_directories = " << Quoted(SocketFolder) << "\n"
         << "port = " << PortNumber << "\n"
         << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
         << "max_connections = 40\nshared_buffers = 16MB\n"
         << "logging_collector = off\n";
}

void TPgCluster::StartServer() {
    if (RunTool("pg_ctl", {"-D", DataFolder, "-l", BaseFolder + "/server.log", "-w", "-t", "60",
                           "start"}) != 0)
        throw std::runtime_error("the test server did not start:\n" +
                                 Tail(BaseFolder + "/server.log"));
    Running = true;
    WaitUntilAcceptingLogons();
    // The environment is set only once the server accepts logons, so libpq clients in this process
    // default to this server.
    setenv("PGHOST", SocketFolder.c_str(), 1);
    setenv("PGPORT", std::to_string(PortNumber).c_str(), 1);
    setenv("PGDATABASE", OwnerDatabase, 1);
}

void TPgCluster::CreateProductSchema() {
    // The role and the database are made from the "postgres" database. The schema is then made as
    // the owner and named after it, so the two tables go into it.
    ExecAsAdmin(std::string("create role ") + OwnerUser + " login password " +
                    SqlLiteral(OwnerPassword),
                "postgres");
    ExecAsAdmin(std::string("create database ") + OwnerDatabase + " owner " + OwnerUser,
                "postgres");
    ExecAsOwner(std::string("create schema authorization ") + OwnerUser +
                ";"
                "create table dict_setting (setting_id varchar(64) primary key,"
                " setting_value varchar(4000));"
                "create table dict_messages (constraint_name varchar(128) primary key,"
                " error_message varchar(2000) not null)");
}

TPgLogon TPgCluster::As(const std::string& user, const std::string& password,
                        const std::string& database) const {
    return {SocketFolder, PortNumber, database, user, password};
}

TPgLogon TPgCluster::Admin() const {
    return As(ServerAccount, AdminPassword, "postgres");
}

TPgLogon TPgCluster::Owner() const {
    return As(OwnerUser, OwnerPassword);
}

void TPgCluster::ExecAsAdmin(const std::string& sql, const std::string& database) const {
    TConn conn = Connect(As(ServerAccount, AdminPassword, database));
    Exec(conn.get(), sql);
}

void TPgCluster::ExecAsOwner(const std::string& sql) const {
    TConn conn = Connect(Owner());
    Exec(conn.get(), sql);
}

std::string TPgCluster::QueryAsAdmin(const std::string& sql, const std::string& database) const {
    TConn conn = Connect(As(ServerAccount, AdminPassword, database));
    TResult res = Exec(conn.get(), sql);
    // A result with no rows or no columns gives "".
    if (PQntuples(res.get()) < 1 || PQnfields(res.get()) < 1)
        return "";
    return PQgetvalue(res.get(), 0, 0);
}

TPgLogon TPgCluster::CreateLogin(const std::string& user, const std::string& password) const {
    // drop role fails while the role still owns objects, so its objects in both databases are
    // dropped first.
    if (QueryAsAdmin("select count(*) from pg_roles where rolname = " + SqlLiteral(user)) != "0") {
        ExecAsAdmin("drop owned by " + user + " cascade", OwnerDatabase);
        ExecAsAdmin("drop owned by " + user + " cascade", "postgres");
        ExecAsAdmin("drop role " + user, "postgres");
    }
    ExecAsAdmin("create role " + user + " login password " + SqlLiteral(password) +
                    ";grant connect on database " + OwnerDatabase + " to " + user,
                "postgres");
    // Each login gets a schema named after it in the owner's database.
    ExecAsAdmin("create schema authorization " + user, OwnerDatabase);
    return As(user, password);
}

std::vector<std::string> TPgCluster::ToolCommand(const std::string& tool) const {
    std::vector<std::string> argv;
    // Under root, each tool runs as the server account through runuser.
    if (AsRoot)
        argv = {FindRunuser(), "-u", ServerAccount, "--"};
    argv.push_back(BinDir + "/" + tool);
    return argv;
}

// Builds the pg_ctl command for an action as a single command line. Arguments with spaces, tabs,
// quotes or backslashes are wrapped by Quoted. "start" and "stop" get the same options as
// StartServer and Stop, and other actions get none. As non-root, "stop" gives "<bin>/pg_ctl -D
// <data> -m fast -w -t 60 stop".
std::string TPgCluster::ControlCommandLine(const std::string& action) const {
    std::vector<std::string> argv = ToolCommand("pg_ctl");
    argv.insert(argv.end(), {"-D", DataFolder});
    if (action == "start")
        argv.insert(argv.end(), {"-l", BaseFolder + "/server.log", "-w", "-t", "60"});
    else if (action == "stop")
        argv.insert(argv.end(), {"-m", "fast", "-w", "-t", "60"});
    argv.push_back(action);
    std::string line;
    for (const std::string& arg : argv) {
        const bool plain = arg.find_first_of(" \t'\"\\") == std::string::npos;
        line += (line.empty() ? "" : " ") + (plain ? arg : Quoted(arg));
    }
    return line;
}

bool TPgCluster::RefreshRunning() {
    // pg_ctl status exits with 0 only while a server runs in the data folder.
    Running = RunTool("pg_ctl", {"-D", DataFolder, "status"}) == 0;
    return Running;
}

void TPgCluster::Stop() {
    // Stop does nothing while Running is false, and it marks the server stopped whatever pg_ctl
    // returned.
    if (!Running)
        return;
    RunTool("pg_ctl", {"-D", DataFolder, "-m", "fast", "-w", "-t", "60", "stop"});
    Running = false;
}

void TPgCluster::Start() {
    if (Running)
        return;
    StartServer();
}

void TPgCluster::StartNotAcceptingLogons() {
    Stop();
    // standby.signal starts the server in recovery, and hot_standby=off refuses every logon until
    // recovery ends, with 57P03.
    std::ofstream(DataFolder + "/standby.signal").close();
    if (RunTool("pg_ctl", {"-D", DataFolder, "-l", BaseFolder + "/server.log", "-o",
                           "-c hot_standby=off", "-w", "-t", "60", "start"}) != 0)
        throw std::runtime_error("the test server did not start in recovery:\n" +
                                 Tail(BaseFolder + "/server.log"));
    // The method does not wait for logons here, because they are refused until FinishStartup.
    Running = true;
}

void TPgCluster::FinishStartup() {
    // promote ends recovery; logons become possible only after that, hence the wait.
    if (RunTool("pg_ctl", {"-D", DataFolder, "-w", "-t", "60", "promote"}) != 0)
        throw std::runtime_error("the test server did not leave recovery:\n" +
                                 Tail(BaseFolder + "/server.log"));
    WaitUntilAcceptingLogons();
}

void TPgCluster::WaitUntilAcceptingLogons() const {
    const std::string conninfo = Admin().ConnInfo();
    // 600 tries 50 ms apart give the server 30 s.
    for (int i = 0; i < 600; ++i) {
        if (PQping(conninfo.c_str()) == PQPING_OK)
            return;
        usleep(50000);
    }
    throw std::runtime_error("the test server does not accept logons:\n" +
                             Tail(BaseFolder + "/server.log"));
}

void TPgCluster::Shutdown() {
    // The server is stopped and the folders removed before the pipe is closed, so the watchdog
    // finds no pid file and only runs rm on a folder that is already gone. waitpid lets it finish
    // before the program goes on.
    Stop();
    if (!BaseFolder.empty()) {
        std::error_code ec;
        fs::remove_all(BaseFolder, ec);
    }
    if (WatchdogPipe >= 0) {
        close(WatchdogPipe);
        WatchdogPipe = -1;
        waitpid(WatchdogPid, nullptr, 0);
    }
    // Clearing the flag keeps the environment's TearDown from shutting down a second time.
    Started = false;
}

} // namespace tarvel::test
