#include "db/postgres/PgPipeline.h"

#include "db/postgres/PgErrors.h"

namespace tarvel {

TPgPipeline::TPgPipeline(PGconn* conn) : Conn(conn) {
    if (!PQenterPipelineMode(Conn))
        throw PgError(PQerrorMessage(Conn), "XX000");
}

TPgPipeline::~TPgPipeline() {
    Finish();
    for (PGresult* res : Results)
        PQclear(res);
}

std::size_t TPgPipeline::Queued(int sent) {
    // A refused query has no answer to wait for: its failure is its result.
    Results.push_back(sent ? nullptr : PQmakeEmptyPGresult(Conn, PGRES_FATAL_ERROR));
    Sent.push_back(sent != 0);
    return Results.size() - 1;
}

std::size_t TPgPipeline::Query(const std::string& sql) {
    return Query(sql, 0, nullptr, nullptr, nullptr);
}

std::size_t TPgPipeline::Query(const std::string& sql, int count, const char* const* values,
                               const int* lengths, const int* formats) {
    return Queued(
        PQsendQueryParams(Conn, sql.c_str(), count, nullptr, values, lengths, formats, 0));
}

std::size_t TPgPipeline::Prepare(const std::string& name, const std::string& sql, int count) {
    return Queued(PQsendPrepare(Conn, name.c_str(), sql.c_str(), count, nullptr));
}

std::size_t TPgPipeline::QueryPrepared(const std::string& name, int count,
                                       const char* const* values, const int* lengths,
                                       const int* formats) {
    return Queued(PQsendQueryPrepared(Conn, name.c_str(), count, values, lengths, formats, 0));
}

void TPgPipeline::ReadResults() {
    for (std::size_t i = 0; i < Results.size(); ++i) {
        if (!Sent[i])
            continue;
        // One result per query, then a null between it and the next query's.
        while (PGresult* res = PQgetResult(Conn)) {
            if (Results[i])
                PQclear(res);
            else
                Results[i] = res;
        }
    }
    while (PGresult* res = PQgetResult(Conn)) {
        const bool sync = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
        PQclear(res);
        if (sync)
            break;
    }
}

void TPgPipeline::Finish() {
    if (Finished)
        return;
    Finished = true;
    // Without the sync the server has not been asked for anything: a broken connection.
    if (PQpipelineSync(Conn))
        ReadResults();
    // A broken connection keeps its unanswered queries; it is good for nothing else anyway.
    PQexitPipelineMode(Conn);
}

PGresult* TPgPipeline::TakeResult(std::size_t query) {
    PGresult* res = Results.at(query);
    Results.at(query) = nullptr;
    return res;
}

} // namespace tarvel
