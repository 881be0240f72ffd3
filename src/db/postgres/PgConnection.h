#pragma once

#include "db/DbDriver.h"

#include <chrono>
#include <libpq-fe.h>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvel {

// One libpq connection with the transaction behaviour the access layer promises: an implicit
// transaction in which a failed statement undoes only itself.
//
// A savepoint of its own per statement would double the server's work on short statements, so
// statements run in one round trip each under a savepoint that is set now and then, and the
// connection remembers what succeeded since. A failed statement is undone by rolling back to
// that savepoint and running the remembered statements again; each must show exactly what it
// showed the first time (command tag, rows, notices), so that nothing a caller has seen is
// changed behind its back. What runs again is bounded (TRedoBounds), and the savepoint moves on
// after every failure, so a run of failures repeats little.
//
// Two things differ from a savepoint per statement, and only after a failure: work outside the
// transaction (sequence values, session advisory locks) done by a statement that runs again is
// done twice; and the row locks of the statements that run again are let go for that moment, so
// another session's write waiting on one of those rows gets in first.
class TPgConnection : public IDbConnection {
public:
    // How much successful work may wait under the redo savepoint before it is set anew: bounds
    // the time and memory a failed statement's undo costs, against a savepoint per renewal.
    struct TRedoBounds {
        std::chrono::steady_clock::duration Time = std::chrono::milliseconds(20);
        std::size_t Statements = 1000;
        std::size_t Bytes = 4 << 20; // statement texts and values
    };

    // Takes over a connection that is logged on.
    explicit TPgConnection(PGconn* conn);
    ~TPgConnection() override;
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    // Besides the contract of IDbConnection: raises Exception, with the transaction rolled back,
    // when work run again after the statement failed showed otherwise than the first time.
    TDbResult Execute(const std::string& sql, const std::vector<TBindValue>& binds) override;
    void Commit() override;
    void Rollback() override;
    void Savepoint(const std::string& name) override;
    void RollbackToSavepoint(const std::string& name) override;
    std::vector<std::string> TakeMessages() override;
    void SetStatementCacheSize(int size) override;
    bool IsAlive() const override;
    void SetRedoBounds(const TRedoBounds& bounds) { Bounds = bounds; }

private:
    struct TCached {
        std::string Name;
        std::list<std::string>::iterator Use;
    };

    // A statement with its ":name" variables rewritten to "$n" and the values in that order.
    struct TBoundStatement {
        std::string Text;
        std::vector<std::string> Storage;
        std::vector<bool> IsNull;
        std::vector<int> Lengths, Formats;
        // Where libpq reads the values from; valid while the statement is left unchanged.
        std::vector<const char*> Values() const;
        std::size_t Bytes() const;
    };

    // A statement that succeeded since the redo savepoint was set, with a fingerprint of what
    // it showed its caller.
    struct TDone {
        TBoundStatement Statement;
        std::size_t Seen = 0;
    };

    static void OnNotice(void* self, const PGresult* res);
    void Simple(const std::string& sql);
    void CheckAlive() const;
    void BeginIfIdle();
    static TBoundStatement Bind(const std::string& sql, const std::vector<TBindValue>& binds);
    // Runs the statement under the redo savepoint and remembers it; on failure the statement's
    // work is undone and its error raised. The caller owns the result.
    PGresult* RunRedoable(TBoundStatement st);
    // Runs the script's own SAVEPOINT under the redo savepoint, which then stays in place for
    // good: releasing it would take the script's savepoint along.
    PGresult* RunSavepoint(const TBoundStatement& st);
    // Runs the statement inside a savepoint of its own, one query at a time, for statements
    // whose outcome decides what follows (a BEGIN with no transaction open runs bare); the redo
    // savepoint must not be set.
    PGresult* RunStepwise(const TBoundStatement& st);
    // The result of running the statement once: a statement without values as a plain query,
    // one with values through the statement cache when it is on and `cached` asks for it.
    PGresult* RunOnce(const TBoundStatement& st, bool cached = true);
    PGresult* Run(const TBoundStatement& st, bool cached = true);
    void UndoStatement();
    // Sets the redo savepoint, opening the transaction when none is open, unless it is set.
    void OpenRedoSavepoint();
    // Rolls back to the redo savepoint, runs the remembered statements again and moves the
    // savepoint on. Raises Exception, with the transaction rolled back, when one of them does
    // not end as it did.
    void Redo();
    // Keeps the work done since the redo savepoint and sets it anew.
    void RenewRedoSavepoint();
    // Keeps the work done since the redo savepoint and removes it.
    void SettleRedo();
    void ForgetRedo();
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
    TRedoBounds Bounds;
    bool RedoSavepointSet = false;
    std::vector<TDone> Done; // in the order they ran
    std::size_t DoneBytes = 0;
    std::chrono::steady_clock::duration DoneTime{};
};

} // namespace tarvel
