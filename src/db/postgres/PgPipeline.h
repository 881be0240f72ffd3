#pragma once

#include <libpq-fe.h>
#include <string>
#include <vector>

namespace tarvel {

// Several queries of one connection sent together and answered in one round trip (libpq's
// pipeline mode). The queries run in order; after the first one that fails the server skips
// the rest (their results say PGRES_PIPELINE_ABORTED). Queries that need the connection
// between their messages (COPY) or that must see an earlier result first do not belong here.
class TPgPipeline {
public:
    // Puts the connection, which must have no query in progress, into pipeline mode.
    explicit TPgPipeline(PGconn* conn);
    // Leaves pipeline mode, reading whatever the server still owes.
    ~TPgPipeline();
    TPgPipeline(const TPgPipeline&) = delete;
    TPgPipeline& operator=(const TPgPipeline&) = delete;

    // Each call queues one query and returns its position for Result. A query libpq refuses
    // to queue gets a PGRES_FATAL_ERROR result with libpq's message at once.
    std::size_t Query(const std::string& sql);
    std::size_t Query(const std::string& sql, int count, const char* const* values,
                      const int* lengths, const int* formats);
    std::size_t Prepare(const std::string& name, const std::string& sql, int count);
    std::size_t QueryPrepared(const std::string& name, int count, const char* const* values,
                              const int* lengths, const int* formats);

    // Sends the queued queries and waits until every result is in and pipeline mode is left.
    // When the connection breaks on the way the queries without an answer keep a null result.
    void Finish();

    // The query's result (null when none came); the pipeline keeps ownership.
    PGresult* Result(std::size_t query) const { return Results.at(query); }
    // The same, handed over to the caller.
    PGresult* TakeResult(std::size_t query);

private:
    std::size_t Queued(int sent);
    void ReadResults();

    PGconn* Conn;
    std::vector<PGresult*> Results;
    std::vector<bool> Sent;
    bool Finished = false;
};

} // namespace tarvel
