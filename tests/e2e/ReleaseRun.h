#pragma once

#include "DemoProduct.h"
#include "PgCluster.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TestRelease.h"
#include "UpdateFolder.h"
#include "core/Process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tarvel::test {

// The demo release, packed by the release builder from an update folder the test shapes, run by
// the real runner in the terminal face against the fixture's cluster. The machine configuration
// names the cluster's data directory and its pg_ctl commands, so backups and restores are real.
class ReleaseRunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the machine configuration; `start` replaces the pg_ctl start command.
    void WriteMachineConfig(const std::string& start = "");
    std::filesystem::path PackRelease();
    // Packs and runs the release; unattended unless the environment says otherwise.
    TProgramResult RunRelease(const std::vector<std::string>& arguments = {},
                              const std::map<std::string, std::string>& environment = {});
    std::map<std::string, std::string> Environment() const;

    // The product's schema as pg_dump writes it (starts the server when it is down).
    std::string Dump();
    std::string InstalledVersion();
    // The texts of every entry of the error file an unattended run saved, UTF-8.
    std::string SavedReportText() const;
    // What the runner left in its TMPDIR (working folders and what they hold).
    std::vector<std::filesystem::path> LeftWorkingFolders() const;

    // One of the server's tools, run as the server account.
    TProcessResult RunTool(const std::string& tool,
                           const std::vector<std::string>& arguments) const;
    void EnsureServerRunning();
    // Waits up to a minute until the product's owner has no sessions left: a client's session
    // ends with it, but its server process may still be leaving, and the release refuses to run
    // while the owner has other sessions. Whether they ended.
    bool WaitUntilOwnerSessionsEnd();

    TPgCluster& Cluster = TPgCluster::Get();
    TTempDir Work;
    TUpdateFolder Update;
    std::filesystem::path ErrorDir, TmpDir, ConfigFile;
};

// The terminal has no Ukrainian "І"/"і"; the program prints them as Latin letters.
std::string Shown(std::string text);

} // namespace tarvel::test
