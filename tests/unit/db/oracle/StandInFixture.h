#pragma once

#include "OciStandIn.h"
#include "db/OracleSessionEx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::test {

// ORACLE_HOME pointed at a folder whose lib/libclntsh.so is the stand-in library, so that the
// program's own Oracle driver loads it at the first logon; the stand-in starts empty.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A session of the Oracle engine logged on to the stand-in as velmora/secret.
    std::unique_ptr<TOracleSessionEx> LoggedOnSession();

    // The stand-in's log, one entry per line.
    static std::vector<std::string> Log();
    // The statement texts prepared so far, in order (line breaks read "\r" and "\n").
    static std::vector<std::string> Prepared();
    // Log lines starting with prefix.
    static std::vector<std::string> LogLines(const std::string& prefix);
};

} // namespace tarvel::test
