#pragma once

#include "db/DbDriver.h"
#include "db/oracle/OciApi.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {

class TOciLibrary;

// Oracle through its client library, loaded at the first logon from the candidates (by default
// ORACLE_HOME/lib, then the loader's path); until then the program runs without it. The logon
// database is a connect string; empty means ORACLE_SID / TWO_TASK.
class TOraDriver : public IDbDriver {
public:
    using TCandidates = std::function<std::vector<std::string>()>;
    explicit TOraDriver(TCandidates candidates = nullptr);
    ~TOraDriver() override;

    // Raises Exception when the client library cannot be loaded, EOracleError when the logon
    // is refused.
    std::unique_ptr<IDbConnection> Connect(const std::string& user, const std::string& password,
                                           const std::string& database) override;
    const TDialect& Dialect() const override;
    EOracleError NotConnectedError() const override;
    EOracleError MakeError(int code, const std::string& text) const override;
    std::vector<std::string> SplitScript(const std::string& script) const override;
    // The five digits after the first "ORA-".
    bool ErrorCodeOfText(const std::string& text, int& code) const override;
    bool SkipsClientCommand(const std::string& command, std::string& note) const override;

private:
    void Load();

    TCandidates Candidates;
    std::unique_ptr<TOciLibrary> Library;
    oci::OCIEnv* Env = nullptr;
};

} // namespace tarvel
