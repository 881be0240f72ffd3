/*
 * Gives each Oracle test a process-wide ORACLE_HOME whose lib/libclntsh.so is a symlink to the
 * library at TARVEL_OCI_STANDIN, and resets that library's state before and after every test.
 * Helpers build a session with its logon fields set, and read the library's log back as lines, as
 * lines with a given prefix, or as the prepared statement texts.
 */
#include "StandInFixture.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace tarvel::test {

namespace {

namespace fs = std::filesystem;

// Lives for the whole test program; a symlink is all it holds.
const fs::path& StandInHome() {
    // Built once per process on the first call; the pid in the folder name keeps concurrent test
    // programs apart.
    static const fs::path home = [] {
        fs::path dir =
            fs::temp_directory_path() / ("tarvel-oracle-home-" + std::to_string(getpid()));
        fs::create_directories(dir / "lib");
        fs::create_symlink(TARVEL_OCI_STANDIN, dir / "lib" / "libclntsh.so");
        // The exit handler rebuilds the same path instead of capturing it, and passes an
        // error_code so a failed removal throws nothing at exit.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(
                fs::temp_directory_path() / ("tarvel-oracle-home-" + std::to_string(getpid())), ec);
        });
        return dir;
    }();
    return home;
}

} // namespace

void StandInTest::SetUp() {
    // Overwrite is 1, so every test points ORACLE_HOME at this folder again even if an earlier
    // test changed it.
    setenv("ORACLE_HOME", StandInHome().c_str(), 1);
    StandInReset();
}

void StandInTest::TearDown() {
    StandInReset();
}

std::unique_ptr<TOracleSessionEx> StandInTest::LoggedOnSession() {
    auto session = std::make_unique<TOracleSessionEx>(TDbEngine::Oracle);
    session->LogonUsername = "velmora";
    session->LogonPassword = "secret";
    session->RollbackOnDisconnect = true;
    session->SetConnected(true);
    return session;
}

std::vector<std::string> StandInTest::Log() {
    std::vector<std::string> lines;
    std::istringstream in(StandInLog());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> StandInTest::LogLines(const std::string& prefix) {
    std::vector<std::string> out;
    // rfind from position 0 compares only at the start, so this keeps lines that begin with
    // prefix.
    for (const auto& line : Log())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

std::vector<std::string> StandInTest::Prepared() {
    std::vector<std::string> out;
    // 8 is the length of "prepare ", so only the statement text remains.
    for (const auto& line : LogLines("prepare "))
        out.push_back(line.substr(8));
    return out;
}

} // namespace tarvel::test
