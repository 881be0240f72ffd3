#include "db/postgres/PgConnection.h"

#include "core/StringUtils.h"
#include "db/SqlText.h"
#include "db/postgres/PgErrors.h"
#include "db/postgres/PgPipeline.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

namespace tarvel {

namespace {

constexpr const char* StatementSavepoint = "tarvel_statement";

// Type ids of the server's built-in types.
constexpr Oid BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25,
              OidOid = 26, Float4Oid = 700, Float8Oid = 701, BpcharOid = 1042, VarcharOid = 1043,
              DateOid = 1082, TimestampOid = 1114, TimestamptzOid = 1184, NumericOid = 1700;

struct TResultCloser {
    void operator()(PGresult* r) const { PQclear(r); }
};
using TResult = std::unique_ptr<PGresult, TResultCloser>;

bool Succeeded(const PGresult* res) {
    const ExecStatusType status = PQresultStatus(res);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

std::string SqlStateOf(const PGresult* res) {
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    return state ? state : "";
}

// The first word of a statement, after blanks and comments.
std::string_view FirstWord(const std::string& sql) {
    std::size_t pos = 0;
    for (;;) {
        while (pos < sql.size() && static_cast<unsigned char>(sql[pos]) <= ' ')
            ++pos;
        const TSqlSegment segment = SkipSqlSegment(sql, pos);
        if (segment.Kind != TSqlSegment::Comment)
            break;
        pos = segment.End;
    }
    std::size_t end = pos;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end])))
        ++end;
    return std::string_view(sql).substr(pos, end - pos);
}

// Statements that end the transaction or move among its savepoints leave the statement
// savepoint as only their outcome tells, and COPY talks with the client between its messages:
// these cannot be sent ahead together with the release.
bool NeedsStepwiseRun(const std::string& sql) {
    static const char* const words[] = {"ABORT",   "BEGIN",   "COMMIT",   "COPY",      "END",
                                        "PREPARE", "RELEASE", "ROLLBACK", "SAVEPOINT", "START"};
    const std::string_view word = FirstWord(sql);
    for (const char* w : words)
        if (SameText(word, w))
            return true;
    return false;
}

std::string FirstLine(const char* text) {
    std::string s = text ? text : "";
    std::size_t end = s.find('\n');
    return end == std::string::npos ? s : s.substr(0, end);
}

TDbColumn ColumnOf(const PGresult* res, int i) {
    TDbColumn col;
    col.Name = PQfname(res, i);
    const Oid type = PQftype(res, i);
    const int mod = PQfmod(res, i);
    switch (type) {
    case BoolOid:
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        col.Type = TFieldType::ftInteger;
        break;
    case Float4Oid:
    case Float8Oid:
        col.Type = TFieldType::ftFloat;
        break;
    case NumericOid:
        // numeric(p, 0) holds whole numbers only
        col.Type =
            mod >= 4 && ((mod - 4) & 0xFFFF) == 0 ? TFieldType::ftInteger : TFieldType::ftFloat;
        break;
    case DateOid:
    case TimestampOid:
    case TimestamptzOid:
        col.Type = TFieldType::ftDateTime;
        break;
    case ByteaOid:
        col.Type = TFieldType::ftBlob;
        break;
    case TextOid:
        col.Type = TFieldType::ftMemo;
        break;
    case BpcharOid:
    case VarcharOid:
        col.Type = TFieldType::ftString;
        col.Size = mod >= 4 ? mod - 4 : 0;
        break;
    default:
        col.Type = TFieldType::ftString;
    }
    return col;
}

// Dates come as "yyyy-mm-dd …" or, under the German date style, "dd.mm.yyyy …".
TDateTime ParseDate(const std::string& text) {
    if (text.size() >= 10 && text[2] == '.' && text[5] == '.') {
        std::string iso = text.substr(6, 4) + "-" + text.substr(3, 2) + "-" + text.substr(0, 2);
        if (text.size() > 10)
            iso += text.substr(10);
        return IsoToDateTime(iso);
    }
    return IsoToDateTime(text);
}

TVariant ValueOf(const PGresult* res, int row, int col, const TDbColumn& column) {
    if (PQgetisnull(res, row, col))
        return TVariant::Null();
    const char* text = PQgetvalue(res, row, col);
    const Oid type = PQftype(res, col);
    if (type == BoolOid)
        return TVariant(text[0] == 't' ? 1 : 0);
    if (type == ByteaOid) {
        std::size_t len = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &len);
        TBytes out{std::string(reinterpret_cast<char*>(bytes), len)};
        PQfreemem(bytes);
        return out;
    }
    const std::string s = text;
    switch (column.Type) {
    case TFieldType::ftInteger: {
        std::int64_t v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec == std::errc() && end == s.data() + s.size())
            return TVariant(static_cast<long long>(v));
        return TVariant(std::strtod(s.c_str(), nullptr));
    }
    case TFieldType::ftFloat:
        return TVariant(std::strtod(s.c_str(), nullptr));
    case TFieldType::ftDateTime:
        return ParseDate(s);
    default:
        return TVariant(s);
    }
}

// Columns, rows, the rows processed and the command tag of a successful result.
TDbResult DecodeResult(PGresult* res) {
    TDbResult out;
    const int cols = PQnfields(res);
    const int rows = PQntuples(res);
    for (int c = 0; c < cols; ++c)
        out.Columns.push_back(ColumnOf(res, c));
    out.Rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        std::vector<TVariant> row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row.push_back(ValueOf(res, r, c, out.Columns[c]));
        out.Rows.push_back(std::move(row));
    }
    out.RowsProcessed = std::atoll(PQcmdTuples(res));
    out.Feedback = PQcmdStatus(res);
    return out;
}

// The text form of a bound value; null for unassigned and null values.
bool BindText(const TVariant& v, std::string& out) {
    if (v.IsEmpty())
        return false;
    if (v.IsDate())
        out = DateTimeToIso(v.AsDateTime());
    else if (v.IsBoolean())
        out = v.AsInteger() ? "1" : "0";
    else
        out = v.AsString();
    return true;
}

} // namespace

TPgConnection::TPgConnection(PGconn* conn) : Conn(conn) {
    PQsetNoticeReceiver(Conn, &TPgConnection::OnNotice, this);
}

TPgConnection::~TPgConnection() {
    PQfinish(Conn);
}

void TPgConnection::OnNotice(void* self, const PGresult* res) {
    const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY);
    const char* text = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    static_cast<TPgConnection*>(self)->Messages.push_back(
        std::string(severity ? severity : "NOTICE") + ":  " + (text ? text : ""));
}

bool TPgConnection::IsAlive() const {
    return PQstatus(Conn) == CONNECTION_OK;
}

void TPgConnection::CheckAlive() const {
    if (!IsAlive())
        throw PgError("no connection to the server", "08003");
}

void TPgConnection::RaiseResultError(PGresult* res) {
    if (!IsAlive()) {
        // The server's last word is in the result; the connection may have added its own since.
        const char* said = res ? PQresultErrorMessage(res) : "";
        throw PgError(FirstLine(*said ? said : PQerrorMessage(Conn)), "08006");
    }
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    const char* detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL);
    const char* hint = PQresultErrorField(res, PG_DIAG_MESSAGE_HINT);
    const char* constraint = PQresultErrorField(res, PG_DIAG_CONSTRAINT_NAME);
    std::string sqlState = state ? state : "XX000";
    // A query libpq refused to send has no result; the connection holds why.
    std::string text =
        primary ? primary : FirstLine(res ? PQresultErrorMessage(res) : PQerrorMessage(Conn));
    if (detail)
        text += std::string("\nDETAIL:  ") + detail;
    if (hint)
        text += std::string("\nHINT:  ") + hint;
    if (constraint && sqlState.compare(0, 2, "23") == 0)
        throw EOracleConstraintError(PgErrorText(text, sqlState), SqlStateCode(sqlState),
                                     constraint);
    throw PgError(text, sqlState);
}

void TPgConnection::Simple(const std::string& sql) {
    CheckAlive();
    TResult res(PQexec(Conn, sql.c_str()));
    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK)
        RaiseResultError(res.get());
}

void TPgConnection::BeginIfIdle() {
    if (PQtransactionStatus(Conn) == PQTRANS_IDLE)
        Simple("BEGIN");
}

std::string TPgConnection::Prepared(const std::string& text, int paramCount, PGresult*& failure) {
    if (std::string name = CachedName(text); !name.empty())
        return name;
    std::string name = NewStatementName();
    TResult res(PQprepare(Conn, name.c_str(), text.c_str(), paramCount, nullptr));
    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK) {
        // The failed prepare has aborted the transaction: its error is the statement's own.
        failure = res.release();
        return "";
    }
    Evict(CacheSize - 1);
    for (const std::string& old : Unused)
        PQclear(PQexec(Conn, ("DEALLOCATE " + old).c_str()));
    Unused.clear();
    Remember(text, name);
    return name;
}

std::string TPgConnection::CachedName(const std::string& text) {
    auto it = Cache.find(text);
    if (it == Cache.end())
        return "";
    CacheUse.splice(CacheUse.begin(), CacheUse, it->second.Use);
    return it->second.Name;
}

std::string TPgConnection::NewStatementName() {
    return "tarvel_s" + std::to_string(++NextStatement);
}

void TPgConnection::Evict(std::size_t keep) {
    while (Cache.size() > keep && !CacheUse.empty())
        Forget(CacheUse.back());
}

void TPgConnection::Remember(const std::string& text, const std::string& name) {
    CacheUse.push_front(text);
    Cache[text] = {name, CacheUse.begin()};
}

void TPgConnection::Forget(const std::string& text) {
    auto it = Cache.find(text);
    if (it == Cache.end())
        return;
    Unused.push_back(it->second.Name);
    CacheUse.erase(it->second.Use);
    Cache.erase(it);
}

TPgConnection::TBoundStatement TPgConnection::Bind(const std::string& sql,
                                                   const std::vector<TBindValue>& binds) {
    TBoundStatement st;
    st.Text = sql;
    if (binds.empty())
        return st;
    std::map<std::string, int> number;
    std::vector<const TBindValue*> ordered;
    const auto refs = FindVariableRefs(sql);
    for (const auto& ref : refs) {
        if (number.count(ref.Name))
            continue;
        for (const auto& b : binds)
            if (b.Name == ref.Name) {
                ordered.push_back(&b);
                number[ref.Name] = static_cast<int>(ordered.size());
                break;
            }
    }
    for (const auto& ref : refs)
        if (!number.count(ref.Name))
            throw PgError("no value for the bind variable :" + ref.Name, "42P02");
    st.Text.clear();
    std::size_t pos = 0;
    for (const auto& ref : refs) {
        st.Text += sql.substr(pos, ref.Pos - pos) + "$" + std::to_string(number[ref.Name]);
        pos = ref.Pos + ref.Length;
    }
    st.Text += sql.substr(pos);
    st.Storage.resize(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const TVariant& v = ordered[i]->Value;
        const bool binary = v.IsBytes();
        const bool present =
            binary ? (st.Storage[i] = v.AsString(), true) : BindText(v, st.Storage[i]);
        st.Values.push_back(present ? st.Storage[i].data() : nullptr);
        st.Lengths.push_back(static_cast<int>(st.Storage[i].size()));
        st.Formats.push_back(binary ? 1 : 0);
    }
    return st;
}

PGresult* TPgConnection::Run(const TBoundStatement& st) {
    const int n = static_cast<int>(st.Values.size());
    if (CacheSize > 0 && n > 0) {
        PGresult* failedPrepare = nullptr;
        const std::string name = Prepared(st.Text, n, failedPrepare);
        if (name.empty())
            return failedPrepare;
        return PQexecPrepared(Conn, name.c_str(), n, st.Values.data(), st.Lengths.data(),
                              st.Formats.data(), 0);
    }
    return PQexecParams(Conn, st.Text.c_str(), n, nullptr, st.Values.data(), st.Lengths.data(),
                        st.Formats.data(), 0);
}

void TPgConnection::UndoStatement() {
    if (IsAlive() && PQtransactionStatus(Conn) == PQTRANS_INERROR)
        Simple(std::string("ROLLBACK TO SAVEPOINT ") + StatementSavepoint + "; RELEASE SAVEPOINT " +
               StatementSavepoint);
}

PGresult* TPgConnection::RunInSavepoint(const TBoundStatement& st) {
    if (NeedsStepwiseRun(st.Text))
        return RunStepwise(st);
    return RunPipelined(st);
}

PGresult* TPgConnection::RunPipelined(const TBoundStatement& st) {
    const int n = static_cast<int>(st.Values.size());
    const bool cached = CacheSize > 0 && n > 0;
    std::string name = cached ? CachedName(st.Text) : "";
    const bool wasCached = !name.empty();
    const bool begin = PQtransactionStatus(Conn) == PQTRANS_IDLE;
    TPgPipeline pipeline(Conn);
    if (begin)
        pipeline.Query("BEGIN");
    const std::size_t savepoint = pipeline.Query(std::string("SAVEPOINT ") + StatementSavepoint);
    // Freed inside the savepoint: a statement the server no longer knows fails only this one.
    for (const std::string& old : Unused)
        pipeline.Query("DEALLOCATE " + old);
    Unused.clear();
    std::optional<std::size_t> prepare;
    if (cached && name.empty()) {
        name = NewStatementName();
        prepare = pipeline.Prepare(name, st.Text, n);
    }
    const std::size_t statement =
        cached ? pipeline.QueryPrepared(name, n, st.Values.data(), st.Lengths.data(),
                                        st.Formats.data())
               : pipeline.Query(st.Text, n, st.Values.data(), st.Lengths.data(), st.Formats.data());
    const std::size_t release =
        pipeline.Query(std::string("RELEASE SAVEPOINT ") + StatementSavepoint);
    pipeline.Finish();

    if (prepare && Succeeded(pipeline.Result(*prepare))) {
        Evict(CacheSize - 1);
        Remember(st.Text, name);
    }
    std::size_t failed = 0;
    while (failed <= release && Succeeded(pipeline.Result(failed)))
        ++failed;
    if (failed > release)
        return pipeline.TakeResult(statement);
    PGresult* error = pipeline.Result(failed);
    if (failed == statement && wasCached && IsAlive() && SqlStateOf(error) == "0A000") {
        // A cached plan that no longer fits the tables (changed by DDL): parse it anew once.
        UndoStatement();
        Forget(st.Text);
        return RunPipelined(st);
    }
    if (failed > savepoint)
        UndoStatement();
    RaiseResultError(error);
}

PGresult* TPgConnection::RunStepwise(const TBoundStatement& st) {
    BeginIfIdle();
    Simple(std::string("SAVEPOINT ") + StatementSavepoint);
    TResult res(Run(st));
    if (PQresultStatus(res.get()) == PGRES_FATAL_ERROR && IsAlive() && Cache.count(st.Text) &&
        SqlStateOf(res.get()) == "0A000") {
        // A cached plan that no longer fits the tables (changed by DDL): parse it anew once.
        Simple(std::string("ROLLBACK TO SAVEPOINT ") + StatementSavepoint);
        Forget(st.Text);
        res.reset(Run(st));
    }
    if (!Succeeded(res.get())) {
        UndoStatement();
        RaiseResultError(res.get());
    }
    const std::string tag = PQcmdStatus(res.get());
    // COMMIT, ROLLBACK and RELEASE of the script's own may have taken our savepoint along.
    if (PQtransactionStatus(Conn) == PQTRANS_INTRANS && tag != "ROLLBACK" && tag != "RELEASE")
        Simple(std::string("RELEASE SAVEPOINT ") + StatementSavepoint);
    return res.release();
}

TDbResult TPgConnection::Execute(const std::string& sql, const std::vector<TBindValue>& binds) {
    CheckAlive();
    const TBoundStatement st = Bind(sql, binds);
    const TResult res(RunInSavepoint(st));
    return DecodeResult(res.get());
}

void TPgConnection::Commit() {
    CheckAlive();
    if (PQtransactionStatus(Conn) != PQTRANS_IDLE)
        Simple("COMMIT");
}

void TPgConnection::Rollback() {
    CheckAlive();
    if (PQtransactionStatus(Conn) != PQTRANS_IDLE)
        Simple("ROLLBACK");
}

void TPgConnection::Savepoint(const std::string& name) {
    CheckAlive();
    BeginIfIdle();
    Simple("SAVEPOINT " + name);
}

void TPgConnection::RollbackToSavepoint(const std::string& name) {
    Simple("ROLLBACK TO SAVEPOINT " + name);
}

std::vector<std::string> TPgConnection::TakeMessages() {
    std::vector<std::string> out;
    out.swap(Messages);
    return out;
}

void TPgConnection::SetStatementCacheSize(int size) {
    CacheSize = size < 0 ? 0 : size;
    Evict(static_cast<std::size_t>(CacheSize));
}

} // namespace tarvel
