#pragma once

#include "db/DbDriver.h"

#include <libpq-fe.h>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvel {

// One libpq connection with the transaction behaviour the access layer promises: an implicit
// transaction, and a savepoint around every statement so that a failed one undoes only itself.
// The savepoint, the statement and the release travel together in one round trip.
class TPgConnection : public IDbConnection {
public:
    // Takes over a connection that is logged on.
    explicit TPgConnection(PGconn* conn);
    ~TPgConnection() override;
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    TDbResult Execute(const std::string& sql, const std::vector<TBindValue>& binds) override;
    void Commit() override;
    void Rollback() override;
    void Savepoint(const std::string& name) override;
    void RollbackToSavepoint(const std::string& name) override;
    std::vector<std::string> TakeMessages() override;
    void SetStatementCacheSize(int size) override;
    bool IsAlive() const override;

private:
    struct TCached {
        std::string Name;
        std::list<std::string>::iterator Use;
    };

    // A statement with its ":name" variables rewritten to "$n" and the values in that order.
    struct TBoundStatement {
        std::string Text;
        std::vector<std::string> Storage;
        std::vector<const char*> Values;
        std::vector<int> Lengths, Formats;
    };

    static void OnNotice(void* self, const PGresult* res);
    void Simple(const std::string& sql);
    void CheckAlive() const;
    void BeginIfIdle();
    static TBoundStatement Bind(const std::string& sql, const std::vector<TBindValue>& binds);
    // Runs the statement inside the statement savepoint: on success the savepoint is released,
    // on failure the statement's work is undone and its error raised. The caller owns the result.
    PGresult* RunInSavepoint(const TBoundStatement& st);
    // RunInSavepoint with the savepoint, the statement and the release in one round trip.
    PGresult* RunPipelined(const TBoundStatement& st);
    // RunInSavepoint one query at a time, for statements whose outcome decides what follows.
    PGresult* RunStepwise(const TBoundStatement& st);
    // The result of running the statement once, through the statement cache when it is on.
    PGresult* Run(const TBoundStatement& st);
    void UndoStatement();
    // The cached statement's name; empty with the failed prepare's result in `failure`.
    std::string Prepared(const std::string& text, int paramCount, PGresult*& failure);
    // The cached statement's name, now the most recently used; empty when not cached.
    std::string CachedName(const std::string& text);
    std::string NewStatementName();
    // Forgets the least recently used statements until `keep` are left.
    void Evict(std::size_t keep);
    void Remember(const std::string& text, const std::string& name);
    // Drops the statement from the cache; the server frees it inside a later statement's
    // savepoint.
    void Forget(const std::string& text);
    [[noreturn]] void RaiseResultError(PGresult* res);

    PGconn* Conn;
    std::vector<std::string> Messages;
    int CacheSize = 0;
    int NextStatement = 0;
    std::unordered_map<std::string, TCached> Cache;
    std::list<std::string> CacheUse; // most recently used first
    std::vector<std::string> Unused; // prepared on the server, no longer cached
};

} // namespace tarvel
