/*
 * Runs statements on a PostgreSQL session through libpq so that a failed statement undoes only
 * itself while the transaction's earlier work stays. Most statements go through RunRedoable: a
 * redo savepoint is kept, each successful statement after it is recorded with a fingerprint of
 * what it showed, and after a failure the session rolls back to that savepoint and runs the record
 * again, requiring identical results. Statements that cannot be replayed run stepwise under a
 * per-statement savepoint, and a SAVEPOINT statement ends the record. Bind variables become $n
 * parameters, prepared statements are cached by text with least-recently-used eviction, and server
 * notices gather in Messages until TakeMessages.
 */
#include "db/postgres/PgConnection.h"

#include "core/StringUtils.h"
#include "db/SqlText.h"
#include "db/postgres/PgErrors.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>

namespace tarvel {

namespace {

// StatementSavepoint frames one stepwise statement; RedoSavepoint marks where the recorded work
// begins.
constexpr const char* StatementSavepoint = "tarvel_statement";
constexpr const char* RedoSavepoint = "tarvel_redo";

// Type ids of the server's built-in types.
constexpr Oid BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25,
              OidOid = 26, Float4Oid = 700, Float8Oid = 701, BpcharOid = 1042, VarcharOid = 1043,
              DateOid = 1082, TimestampOid = 1114, TimestamptzOid = 1184, NumericOid = 1700;

// TResult clears a result with PQclear when it leaves scope; release() hands it on to the caller.
struct TResultCloser {
    void operator()(PGresult* r) const { PQclear(r); }
};
using TResult = std::unique_ptr<PGresult, TResultCloser>;

bool Succeeded(const PGresult* res) {
    const ExecStatusType status = PQresultStatus(res);
    // An empty query counts as success, so a text with nothing to run gives an empty result, not
    // an error.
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

// Statements that end the transaction or move back among its savepoints leave the redo
// savepoint as only their outcome tells; COPY talks with the client between its messages;
// PREPARE and DEALLOCATE outlast a rollback, so running them again would fail, and so do a
// cursor's moves and its closing, so running them again would skip rows or fail.
bool NeedsStepwiseRun(std::string_view word) {
    static const char* const words[] = {"ABORT",      "BEGIN",    "CLOSE", "COMMIT", "COPY",
                                        "DEALLOCATE", "END",      "FETCH", "MOVE",   "PREPARE",
                                        "RELEASE",    "ROLLBACK", "START"};
    for (const char* w : words)
        if (SameText(word, w))
            return true;
    return false;
}

// A text whose only semicolons end it holds one statement, so the plain query protocol, cheaper
// on the server, runs it as the extended one would.
bool HoldsOneStatement(const std::string& sql) {
    // Example: "select 1;  " holds one statement; "select 1; select 2" does not, so it goes to
    // PQexecParams, which accepts only one command. A ";" inside a literal also counts.
    const std::size_t semicolon = sql.find(';');
    return semicolon == std::string::npos ||
           sql.find_first_not_of("; \t\r\n\f", semicolon) == std::string::npos;
}

// Each piece is folded in together with shifts of the seed so far, so the same pieces in another
// order give another value.
void Mix(std::size_t& seed, std::string_view piece) {
    seed ^=
        std::hash<std::string_view>()(piece) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// A fingerprint of all a successful statement showed its caller: its command tag, its columns
// and rows, and the messages the server sent while it ran (from `messages[firstMessage]` on).
std::size_t Fingerprint(const PGresult* res, const std::vector<std::string>& messages,
                        std::size_t firstMessage) {
    // PQcmdStatus takes a non-const result, hence the cast; nothing is written through it.
    auto* r = const_cast<PGresult*>(res);
    std::size_t seed = 0;
    Mix(seed, PQcmdStatus(r));
    const int rows = PQntuples(r);
    const int cols = PQnfields(r);
    for (int c = 0; c < cols; ++c)
        Mix(seed, PQfname(r, c));
    // Rows are mixed cell by cell with their exact lengths, so a changed value or row order
    // changes the fingerprint.
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < cols; ++c)
            Mix(seed, PQgetisnull(r, row, c)
                          ? std::string_view("\0null", 5) // no text value holds a NUL
                          : std::string_view(PQgetvalue(r, row, c),
                                             static_cast<std::size_t>(PQgetlength(r, row, c))));
    // Only the notices raised during this run count; a replay must raise the same ones.
    for (std::size_t i = firstMessage; i < messages.size(); ++i)
        Mix(seed, messages[i]);
    return seed;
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
    // Example: numeric(10,0) has mod (10 << 16) + 4, whose low 16 bits after subtracting 4 are the
    // scale 0, giving ftInteger; numeric(10,2) and unconstrained numeric (mod -1) give ftFloat.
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
        // varchar(20) has mod 24 and gives Size 20; an unbounded varchar has mod -1 and gives 0.
        col.Size = mod >= 4 ? mod - 4 : 0;
        break;
    // Other types, such as json, uuid, arrays or intervals, come as their text.
    default:
        col.Type = TFieldType::ftString;
    }
    return col;
}

// Dates come as "yyyy-mm-dd …" or, under the German date style, "dd.mm.yyyy …".
TDateTime ParseDate(const std::string& text) {
    // Day, month and year are moved into ISO order and whatever follows position 10, such as the
    // time, is kept unchanged.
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
    // Booleans come as "t" or "f" and become 1 or 0, matching their ftInteger column.
    if (type == BoolOid)
        return TVariant(text[0] == 't' ? 1 : 0);
    if (type == ByteaOid) {
        std::size_t len = 0;
        // Decodes the text form into raw bytes, which must be freed with PQfreemem after copying.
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
        // A value that does not parse whole as a 64-bit integer, such as a numeric(30,0) beyond
        // that range, falls back to a double.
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
    // PQcmdTuples gives "" for commands without a row count; atoll turns that into 0.
    out.RowsProcessed = std::atoll(PQcmdTuples(res));
    out.Feedback = PQcmdStatus(res);
    return out;
}

// The text form of a bound value; null for unassigned and null values.
bool BindText(const TVariant& v, std::string& out) {
    if (v.IsEmpty())
        return false;
    // Dates go as ISO text and booleans as "1" or "0", both accepted by the server's input
    // functions.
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
    // Notices land in this object's Messages, so the object must stay where it is for the
    // connection's life, which PQfinish ends.
    PQsetNoticeReceiver(Conn, &TPgConnection::OnNotice, this);
}

TPgConnection::~TPgConnection() {
    PQfinish(Conn);
}

void TPgConnection::OnNotice(void* self, const PGresult* res) {
    const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY);
    const char* text = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    // Stored as "SEVERITY:  text", the severity defaulting to NOTICE when absent.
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
    // A dropped connection is reported with SQLSTATE 08006 and only the first line of its message.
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
    // Only integrity violations (SQLSTATE class 23) that name a constraint raise the constraint
    // error, carrying the server's constraint name.
    if (constraint && sqlState.compare(0, 2, "23") == 0)
        throw EOracleConstraintError(PgErrorText(text, sqlState), SqlStateCode(sqlState),
                                     constraint);
    throw PgError(text, sqlState);
}

void TPgConnection::Simple(const std::string& sql) {
    CheckAlive();
    TResult res(PQexec(Conn, sql.c_str()));
    // Only PGRES_COMMAND_OK passes, so this is for commands returning no rows; PQexec runs several
    // ";"-separated commands and reports the last result, or the first failure.
    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK)
        RaiseResultError(res.get());
}

void TPgConnection::BeginIfIdle() {
    // Commands such as SAVEPOINT need an open transaction.
    if (PQtransactionStatus(Conn) == PQTRANS_IDLE)
        Simple("BEGIN");
}

std::string TPgConnection::Prepared(const std::string& text, int paramCount, PGresult*& failure) {
    // A hit moves the text to the front of the use list, so it is evicted last.
    if (std::string name = CachedName(text); !name.empty())
        return name;
    std::string name = NewStatementName();
    // Parameter types are left for the server to infer.
    TResult res(PQprepare(Conn, name.c_str(), text.c_str(), paramCount, nullptr));
    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK) {
        // The failed prepare has aborted the transaction: its error is the statement's own.
        failure = res.release();
        return "";
    }
    // CacheSize is at least 1 here, since Run prepares only when it is positive. Names forgotten
    // by eviction or by a stale plan are deallocated only after a prepare succeeds, so the
    // transaction is known not to be aborted; their results are dropped.
    Evict(CacheSize - 1);
    for (const std::string& old : Unused)
        PQclear(PQexec(Conn, ("DEALLOCATE " + old).c_str()));
    Unused.clear();
    Remember(text, name);
    return name;
}

std::string TPgConnection::CachedName(const std::string& text) {
    // Cache maps a text to its statement name and its place in CacheUse, which runs from most to
    // least recently used.
    auto it = Cache.find(text);
    if (it == Cache.end())
        return "";
    CacheUse.splice(CacheUse.begin(), CacheUse, it->second.Use);
    return it->second.Name;
}

std::string TPgConnection::NewStatementName() {
    // Names count up per connection and are never reused: "tarvel_s1", "tarvel_s2", and so on.
    return "tarvel_s" + std::to_string(++NextStatement);
}

void TPgConnection::Evict(std::size_t keep) {
    // Removes from the least recently used end until at most keep entries remain.
    while (Cache.size() > keep && !CacheUse.empty())
        Forget(CacheUse.back());
}

void TPgConnection::Remember(const std::string& text, const std::string& name) {
    CacheUse.push_front(text);
    // Called only after a cache miss, so the text is not yet in either container.
    Cache[text] = {name, CacheUse.begin()};
}

void TPgConnection::Forget(const std::string& text) {
    auto it = Cache.find(text);
    if (it == Cache.end())
        return;
    // The server-side statement stays until the next successful prepare deallocates it.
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
    // Each name is numbered at its first reference, and the first bind of that name supplies it;
    // unreferenced binds are left out. Example: "select :a, :b, :a" with binds b and a gives
    // "select $1, $2, $1" with values a, b.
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
    // A reference without a bind raises SQLSTATE 42P02 before anything reaches the server.
    for (const auto& ref : refs)
        if (!number.count(ref.Name))
            throw PgError("no value for the bind variable :" + ref.Name, "42P02");
    // The text is rebuilt from the pieces between references, each reference replaced by its $n.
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
        // Bytes go in binary format with their raw length; every other value goes as text, or as
        // null when BindText returns false.
        const bool binary = v.IsBytes();
        const bool present =
            binary ? (st.Storage[i] = v.AsString(), true) : BindText(v, st.Storage[i]);
        st.IsNull.push_back(!present);
        // libpq uses lengths only for binary parameters.
        st.Lengths.push_back(static_cast<int>(st.Storage[i].size()));
        st.Formats.push_back(binary ? 1 : 0);
    }
    return st;
}

std::vector<const char*> TPgConnection::TBoundStatement::Values() const {
    std::vector<const char*> values;
    // The pointers point into Storage, so they are valid only while this statement lives
    // unchanged.
    for (std::size_t i = 0; i < Storage.size(); ++i)
        values.push_back(IsNull[i] ? nullptr : Storage[i].data());
    return values;
}

std::size_t TPgConnection::TBoundStatement::Bytes() const {
    // The size that a recorded statement adds against Bounds.Bytes.
    std::size_t bytes = Text.size();
    for (const std::string& value : Storage)
        bytes += value.size();
    return bytes;
}

PGresult* TPgConnection::RunOnce(const TBoundStatement& st, bool cached) {
    // Without parameters and with one statement the plain protocol runs it; everything else takes
    // Run.
    if (st.Storage.empty() && HoldsOneStatement(st.Text))
        return PQexec(Conn, st.Text.c_str());
    return Run(st, cached);
}

PGresult* TPgConnection::Run(const TBoundStatement& st, bool cached) {
    const int n = static_cast<int>(st.Storage.size());
    const std::vector<const char*> values = st.Values();
    // Only parameterised statements are prepared, and only when caching is allowed and turned on.
    if (cached && CacheSize > 0 && n > 0) {
        PGresult* failedPrepare = nullptr;
        const std::string name = Prepared(st.Text, n, failedPrepare);
        if (name.empty())
            return failedPrepare;
        return PQexecPrepared(Conn, name.c_str(), n, values.data(), st.Lengths.data(),
                              st.Formats.data(), 0);
    }
    // The unnamed statement is parsed anew on each run.
    return PQexecParams(Conn, st.Text.c_str(), n, nullptr, values.data(), st.Lengths.data(),
                        st.Formats.data(), 0);
}

void TPgConnection::UndoStatement() {
    // Rolls back only when the failure left the transaction aborted; a failure that ended the
    // transaction left no savepoint to return to.
    if (IsAlive() && PQtransactionStatus(Conn) == PQTRANS_INERROR)
        Simple(std::string("ROLLBACK TO SAVEPOINT ") + StatementSavepoint + "; RELEASE SAVEPOINT " +
               StatementSavepoint);
}

void TPgConnection::OpenRedoSavepoint() {
    // An idle session means the recorded work was committed or rolled back, so the record is
    // stale.
    if (PQtransactionStatus(Conn) == PQTRANS_IDLE)
        ForgetRedo();
    if (RedoSavepointSet)
        return;
    const bool idle = PQtransactionStatus(Conn) == PQTRANS_IDLE;
    // From idle, the transaction and the savepoint are opened in one round trip.
    Simple(std::string(idle ? "BEGIN; " : "") + "SAVEPOINT " + RedoSavepoint);
    RedoSavepointSet = true;
}

void TPgConnection::RenewRedoSavepoint() {
    // Moving the savepoint to now makes everything before it final for replay, so the record
    // starts empty.
    ForgetRedo();
    Simple(std::string("RELEASE SAVEPOINT ") + RedoSavepoint + "; SAVEPOINT " + RedoSavepoint);
    RedoSavepointSet = true;
}

void TPgConnection::SettleRedo() {
    // The savepoint is released only if it was set and the transaction is still open and not
    // aborted.
    const bool set = RedoSavepointSet && PQtransactionStatus(Conn) == PQTRANS_INTRANS;
    ForgetRedo();
    if (set)
        Simple(std::string("RELEASE SAVEPOINT ") + RedoSavepoint);
}

void TPgConnection::ForgetRedo() {
    RedoSavepointSet = false;
    Done.clear();
    DoneBytes = 0;
    DoneTime = {};
}

void TPgConnection::Redo() {
    // The failed statement's own notices stay; those of the statements run again were told.
    const std::size_t told = Messages.size();
    // Undoes the failed statement and all recorded work; the savepoint itself stays.
    Simple(std::string("ROLLBACK TO SAVEPOINT ") + RedoSavepoint);
    for (const TDone& done : Done) {
        const std::size_t firstMessage = Messages.size();
        // Parsed anew: a cached plan may have been made since for tables changed after it ran.
        TResult again(RunOnce(done.Statement, false));
        // A replay passes only with the same tag, columns, rows and notices. Example: a recorded
        // nextval is not rolled back by the server, so its replay returns another number and fails
        // the check.
        if (Succeeded(again.get()) && Fingerprint(again.get(), Messages, firstMessage) == done.Seen)
            continue;
        // Notices of the partial replay are dropped before raising.
        Messages.resize(told);
        if (!IsAlive())
            RaiseResultError(again.get());
        const std::string text = done.Statement.Text;
        // The earlier state cannot be rebuilt, so the whole transaction is rolled back and the
        // record dropped.
        ForgetRedo();
        Simple("ROLLBACK");
        throw Exception("Після помилки інструкції не вдалося повторити попередню роботу "
                        "транзакції, транзакцію скасовано. Інструкція, що закінчилася "
                        "інакше: " +
                        text);
    }
    Messages.resize(told);
    // After a complete replay the savepoint moves past it, so the same work is not replayed twice.
    RenewRedoSavepoint();
}

PGresult* TPgConnection::RunRedoable(TBoundStatement st) {
    OpenRedoSavepoint();
    // Only a plan cached before this run can have gone stale; a fresh one fails for good.
    const bool wasCached = Cache.count(st.Text) != 0;
    const std::size_t firstMessage = Messages.size();
    const auto start = std::chrono::steady_clock::now();
    TResult res(RunOnce(st));
    if (Succeeded(res.get())) {
        // Time, count and bytes since the savepoint bound how much a later replay must run again.
        DoneTime += std::chrono::steady_clock::now() - start;
        DoneBytes += st.Bytes();
        const std::size_t seen = Fingerprint(res.get(), Messages, firstMessage);
        Done.push_back({std::move(st), seen});
        // Reaching any bound renews the savepoint, which makes the recorded work final and empties
        // the record.
        if (DoneTime >= Bounds.Time || Done.size() >= Bounds.Statements ||
            DoneBytes >= Bounds.Bytes)
            RenewRedoSavepoint();
        return res.release();
    }
    if (!IsAlive())
        RaiseResultError(res.get());
    // The server reports a cached plan whose result type changed with SQLSTATE 0A000.
    const bool stalePlan = wasCached && SqlStateOf(res.get()) == "0A000";
    // Replay runs first, so the transaction is back where it stood before this statement.
    Redo();
    if (stalePlan) {
        // A cached plan that no longer fits the tables (changed by DDL): parse it anew once.
        Forget(st.Text);
        // Forget has removed the text, so wasCached is false on the retry and it cannot loop.
        return RunRedoable(std::move(st));
    }
    RaiseResultError(res.get());
}

PGresult* TPgConnection::RunSavepoint(const TBoundStatement& st) {
    // Runs under the redo savepoint so a failure can be replayed away.
    OpenRedoSavepoint();
    TResult res(RunOnce(st));
    if (!Succeeded(res.get())) {
        // A failed SAVEPOINT, such as one with a bad name, gets the earlier work replayed before
        // the error is raised.
        if (IsAlive())
            Redo();
        RaiseResultError(res.get());
    }
    // Dropping the record makes the next statement set a new redo savepoint after the caller's, so
    // a later replay leaves the caller's savepoint in place.
    ForgetRedo();
    return res.release();
}

PGresult* TPgConnection::RunStepwise(const TBoundStatement& st) {
    const std::string_view word = FirstWord(st.Text);
    // A script's own BEGIN with no transaction open opens it, with the modes it names; when it
    // fails there is nothing to undo.
    if (PQtransactionStatus(Conn) == PQTRANS_IDLE &&
        (SameText(word, "BEGIN") || SameText(word, "START"))) {
        TResult res(Run(st));
        if (!Succeeded(res.get()))
            RaiseResultError(res.get());
        return res.release();
    }
    // Otherwise a transaction is needed so the per-statement savepoint can be set.
    BeginIfIdle();
    Simple(std::string("SAVEPOINT ") + StatementSavepoint);
    TResult res(Run(st));
    // Retried only for a statement whose prepared plan was cached and went stale; the savepoint
    // rollback clears the abort first.
    if (PQresultStatus(res.get()) == PGRES_FATAL_ERROR && IsAlive() && Cache.count(st.Text) &&
        SqlStateOf(res.get()) == "0A000") {
        // A cached plan that no longer fits the tables (changed by DDL): parse it anew once.
        Simple(std::string("ROLLBACK TO SAVEPOINT ") + StatementSavepoint);
        Forget(st.Text);
        res.reset(Run(st));
    }
    if (!Succeeded(res.get())) {
        // Undoes this statement alone, keeping the transaction's earlier work.
        UndoStatement();
        RaiseResultError(res.get());
    }
    // Copied before the result is released, to decide whether our savepoint still exists.
    const std::string tag = PQcmdStatus(res.get());
    // COMMIT, ROLLBACK and RELEASE of the script's own may have taken our savepoint along, also
    // when AND CHAIN has opened the next transaction.
    if (PQtransactionStatus(Conn) == PQTRANS_INTRANS && tag != "COMMIT" && tag != "ROLLBACK" &&
        tag != "RELEASE")
        Simple(std::string("RELEASE SAVEPOINT ") + StatementSavepoint);
    return res.release();
}

// Dispatch by first word: SAVEPOINT, statements that cannot be replayed, and everything else that
// can.
TDbResult TPgConnection::Execute(const std::string& sql, const std::vector<TBindValue>& binds) {
    CheckAlive();
    TBoundStatement st = Bind(sql, binds);
    const std::string_view word = FirstWord(st.Text);
    if (SameText(word, "SAVEPOINT")) {
        const TResult res(RunSavepoint(st));
        return DecodeResult(res.get());
    }
    if (NeedsStepwiseRun(word)) {
        // A stepwise statement may end or rewind the transaction, so the record must be closed
        // before it runs.
        SettleRedo();
        const TResult res(RunStepwise(st));
        return DecodeResult(res.get());
    }
    const TResult res(RunRedoable(std::move(st)));
    return DecodeResult(res.get());
}

void TPgConnection::Commit() {
    CheckAlive();
    // The redo savepoint ends with the transaction, so the record goes too.
    ForgetRedo();
    // When idle nothing is sent; a COMMIT or ROLLBACK there would only draw a warning notice.
    if (PQtransactionStatus(Conn) != PQTRANS_IDLE)
        Simple("COMMIT");
}

void TPgConnection::Rollback() {
    CheckAlive();
    ForgetRedo();
    if (PQtransactionStatus(Conn) != PQTRANS_IDLE)
        Simple("ROLLBACK");
}

void TPgConnection::Savepoint(const std::string& name) {
    CheckAlive();
    // Under the redo savepoint, a rollback to redo would take this savepoint along.
    SettleRedo();
    BeginIfIdle();
    Simple("SAVEPOINT " + name);
}

void TPgConnection::RollbackToSavepoint(const std::string& name) {
    // Every savepoint of the caller's is older than the redo savepoint, which goes with it.
    ForgetRedo();
    Simple("ROLLBACK TO SAVEPOINT " + name);
}

std::vector<std::string> TPgConnection::TakeMessages() {
    std::vector<std::string> out;
    // Swapping leaves Messages empty for the next statements.
    out.swap(Messages);
    return out;
}

void TPgConnection::SetStatementCacheSize(int size) {
    // A negative size becomes 0, which turns off preparing in Run; shrinking evicts at once, with
    // deallocation left to the next successful prepare.
    CacheSize = size < 0 ? 0 : size;
    Evict(static_cast<std::size_t>(CacheSize));
}

} // namespace tarvel
