#pragma once

#include "db/DbDriver.h"
#include "db/oracle/OciApi.h"

#include <string>
#include <vector>

namespace tarvel {

// One OCI session. Transactions and statement-level rollback are the server's own; a PL/SQL
// block hands the values of its variables back as the one row of its result, columns named
// like the variables. Character and binary LOBs travel whole through temporary LOBs.
// DBMS_OUTPUT is enabled at logon and its lines are read by TakeMessages; reading them is
// best effort and stops quietly at the first failure, since the lines only decorate the output.
class TOraConnection : public IDbConnection {
public:
    // Takes over a logged-on service context and its error handle; env is the driver's.
    TOraConnection(const oci::TOciApi& api, oci::OCIEnv* env, oci::OCIError* error,
                   oci::OCISvcCtx* service);
    ~TOraConnection() override;
    TOraConnection(const TOraConnection&) = delete;
    TOraConnection& operator=(const TOraConnection&) = delete;

    TDbResult Execute(const std::string& sql, const std::vector<TBindValue>& binds) override;
    void Commit() override;
    void Rollback() override;
    void Savepoint(const std::string& name) override;
    void RollbackToSavepoint(const std::string& name) override;
    std::vector<std::string> TakeMessages() override;
    void SetStatementCacheSize(int size) override;
    bool IsAlive() const override { return !Lost; }

private:
    struct TBindBuffer;
    struct TColumnBuffer;

    void CheckAlive() const;
    // Raises the error of the last call that returned rc, unless rc is a success.
    void Check(int rc);
    [[noreturn]] void Raise(int rc);
    oci::OCILobLocator* TemporaryLob(bool binary, const std::string& content);
    std::string ReadLob(oci::OCILobLocator* lob);
    void Bind(oci::OCIStmt* stmt, TBindBuffer& buffer, const TBindValue& bind, bool plsql);
    TVariant BoundValue(const TBindBuffer& buffer);
    void Fetch(oci::OCIStmt* stmt, TDbResult& result);

    const oci::TOciApi& Api;
    oci::OCIEnv* Env;
    oci::OCIError* Error;
    oci::OCISvcCtx* Service;
    bool Lost = false;
};

} // namespace tarvel
