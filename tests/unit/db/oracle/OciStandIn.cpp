// A stand-in for the Oracle client library: the OCI entry points the driver calls, written from
// their documented behaviour, answering from rules the tests give and recording what was asked.
// It is no database: statements are not parsed beyond their first word.

#include "OciStandIn.h"

#include "db/oracle/OciApi.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace tarvel::oci;

namespace {

// One scripted answer: OCIStmtExecute applies it to every statement whose text contains Match,
// compared case-sensitively, with Kind choosing the effect and Data supplying its content.
struct TRule {
    std::string Match, Kind, Data;
};

// Type keeps the text written in the table header and is turned into an OCI data type only by
// OCIAttrGet.
struct TColumn {
    std::string Name, Type;
};

// Each row holds its cells as text, with "~" for null; a row may be shorter than Columns, and
// fetching fills the missing cells with null.
struct TTable {
    std::vector<TColumn> Columns;
    std::vector<std::vector<std::string>> Rows;
};

// Common base of every handle and descriptor handed out, so Free can delete any of them through
// one pointer type; Type holds the OCI type it was made for.
struct TObject {
    ub4 Type = 0;
    virtual ~TObject() = default;
};

struct TErrorObj : TObject {
    // Code 0 means nothing is recorded, which OCIErrorGet answers with OCI_NO_DATA; each failure
    // overwrites both fields.
    sb4 Code = 0;
    std::string Text;
};

// The service context returned by OCILogon2; Lost makes prepare, execute, commit, rollback and
// every LOB call except OCILobFreeTemporary fail with ORA-03114, and Output queues lines until
// GET_LINE takes them.
struct TSessionObj : TObject {
    bool Lost = false;
    bool OutputEnabled = false;
    std::vector<std::string> Output;
};

// ClaimedLength, when not 0, is what OCILobGetLength2 reports instead of the size of Data, so a
// huge LOB can be claimed without being stored.
struct TLobObj : TObject {
    bool Binary = false;
    std::string Data;
    ub8 ClaimedLength = 0;
};

struct TParamObj : TObject {
    TColumn Column;
};

// A bind or define as the driver gave it: the pointers refer to the caller's own buffers, which
// Store writes and SlotText reads, so they must outlive the execute or fetch that uses them; Ind
// of -1 means null.
struct TSlot {
    std::string Name;
    void* Value = nullptr;
    sb4 Size = 0;
    ub2 Dty = 0;
    sb2* Ind = nullptr;
    ub2* Len = nullptr;
};

// Row is the index of the next result row to fetch; RowCount is what OCI_ATTR_ROW_COUNT reports, 1
// after any other statement and the number of rows fetched so far for a SELECT.
struct TStmtObj : TObject {
    std::string Sql;
    ub2 StmtType = 0;
    std::vector<TSlot> Binds;
    std::map<ub4, TSlot> Defines;
    TTable Result;
    std::size_t Row = 0;
    ub4 RowCount = 0;
};

// Log gathers one line per call until StandInReset; LogCopy holds the text last returned by
// StandInLog; Live is every object made and not yet freed, and StandInReset does not touch it.
struct TState {
    std::vector<TRule> Rules;
    std::string Log;
    std::string LogCopy;
    sb4 LogonCode = 0;
    std::string LogonText;
    std::set<TObject*> Live;
};

// Never destroyed: drivers that live until the program ends free their handles after every
// static of this library is gone.
TState& State() {
    static TState* state = new TState;
    return *state;
}

// Every allocation goes through here, so StandInOpenHandles counts it until Free.
template <typename T> T* Make(ub4 type) {
    auto* object = new T;
    object->Type = type;
    State().Live.insert(object);
    return object;
}

// Only pointers found in Live are deleted, so freeing the same handle twice, or a pointer this
// library never made, deletes nothing.
void Free(void* object) {
    auto* o = static_cast<TObject*>(object);
    if (State().Live.erase(o))
        delete o;
}

// Writes CR and LF as a backslash and a letter, so every log entry stays on one line however many
// lines the text has.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

void Log(const std::string& line) {
    State().Log += line + "\n";
}

// Records the code and text in the error handle for OCIErrorGet and returns OCI_ERROR; callers end
// every text with "\n", and the warning path ignores the return value.
sword Fail(OCIError* error, sb4 code, const std::string& text) {
    auto* e = reinterpret_cast<TErrorObj*>(error);
    e->Code = code;
    e->Text = text;
    return OCI_ERROR;
}

sword LostError(OCIError* error) {
    return Fail(error, 3114, "ORA-03114: not connected to ORACLE\n");
}

TSessionObj* Session(OCISvcCtx* svc) {
    return reinterpret_cast<TSessionObj*>(svc);
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string FirstWord(const std::string& sql) {
    std::size_t i = 0;
    for (;;) {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
            ++i;
        if (sql.compare(i, 2, "--") == 0) {
            i = sql.find('\n', i);
            if (i == std::string::npos)
                return "";
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = sql.find("*/", i);
            if (i == std::string::npos)
                return "";
            i += 2;
        } else {
            break;
        }
    }
    std::size_t j = i;
    while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j])))
        ++j;
    return Upper(sql.substr(i, j - i));
}

// A first word not listed, such as SAVEPOINT or ROLLBACK, gives type 0; OCIStmtExecute then treats
// the statement as non-SELECT and expects a non-zero iteration count.
ub2 StatementType(const std::string& sql) {
    static const std::map<std::string, ub2> types = {
        {"SELECT", OCI_STMT_SELECT},   {"WITH", OCI_STMT_SELECT},   {"UPDATE", OCI_STMT_UPDATE},
        {"DELETE", OCI_STMT_DELETE},   {"INSERT", OCI_STMT_INSERT}, {"CREATE", OCI_STMT_CREATE},
        {"DROP", OCI_STMT_DROP},       {"ALTER", OCI_STMT_ALTER},   {"BEGIN", OCI_STMT_BEGIN},
        {"DECLARE", OCI_STMT_DECLARE}, {"CALL", OCI_STMT_CALL},     {"MERGE", OCI_STMT_MERGE}};
    auto it = types.find(FirstWord(sql));
    return it == types.end() ? 0 : it->second;
}

// Every separator starts a new part, so "a|b|" gives "a", "b" and "", and empty text gives one
// empty part; the result is never empty.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = text.find(separator, pos);
        parts.push_back(text.substr(pos, end == std::string::npos ? end : end - pos));
        if (end == std::string::npos)
            return parts;
        pos = end + 1;
    }
}

// The first line lists the columns as NAME:TYPE and each later line is one row; lines[0] always
// exists because Split never returns an empty list. Example: "BODY:CLOB|PICTURE:BLOB\nx|~" gives
// two columns and one row holding "x" and "~".
TTable ParseTable(const std::string& text) {
    TTable table;
    auto lines = Split(text, '\n');
    for (const auto& column : Split(lines[0], '|')) {
        auto colon = column.find(':');
        table.Columns.push_back({column.substr(0, colon), column.substr(colon + 1)});
    }
    for (std::size_t i = 1; i < lines.size(); ++i)
        table.Rows.push_back(Split(lines[i], '|'));
    return table;
}

// Packs "YYYY-MM-DD HH:MI:SS" into the seven SQLT_DAT bytes: century and year of century each plus
// 100, month and day as they are, hour, minute and second each plus 1. Example: "2009-08-17
// 14:35:12" gives 120, 109, 8, 17, 15, 36, 13; fields absent from the text stay 0.
void PackDate(const std::string& iso, unsigned char* out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::sscanf(iso.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    unsigned char bytes[7] = {static_cast<unsigned char>(y / 100 + 100),
                              static_cast<unsigned char>(y % 100 + 100),
                              static_cast<unsigned char>(mo),
                              static_cast<unsigned char>(d),
                              static_cast<unsigned char>(h + 1),
                              static_cast<unsigned char>(mi + 1),
                              static_cast<unsigned char>(s + 1)};
    std::memcpy(out, bytes, 7);
}

// Reverses PackDate: bytes 120 and 109 give (20 * 100) + 9 = 2009, and hour byte 15 gives 14.
std::string DateText(const unsigned char* in) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d",
                  (in[0] - 100) * 100 + in[1] - 100, in[2], in[3], in[4] - 1, in[5] - 1, in[6] - 1);
    return buf;
}

// The value of a bound or defined slot as text, the way the log shows it.
std::string SlotText(const TSlot& slot) {
    // A null indicator wins over whatever the buffer holds.
    if (slot.Ind && *slot.Ind == -1)
        return "null";
    switch (slot.Dty) {
    case SQLT_INT: {
        long long n = 0;
        // Integers are read as 8 or 4 bytes, depending on the buffer size the driver declared.
        if (slot.Size == 8)
            n = *static_cast<std::int64_t*>(slot.Value);
        else
            n = *static_cast<std::int32_t*>(slot.Value);
        return std::to_string(n);
    }
    case SQLT_FLT: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", *static_cast<double*>(slot.Value));
        return buf;
    }
    case SQLT_DAT:
        return DateText(static_cast<unsigned char*>(slot.Value));
    case SQLT_CLOB:
    case SQLT_BLOB:
        // The slot's buffer holds a locator pointer, and the LOB's current data is shown after
        // "lob:".
        return "lob:" + reinterpret_cast<TLobObj*>(*static_cast<OCILobLocator**>(slot.Value))->Data;
    default:
        // Text is taken at its actual length when Len is given, otherwise as the whole declared
        // buffer.
        return std::string(static_cast<char*>(slot.Value), slot.Len ? *slot.Len : slot.Size);
    }
}

// Stores a text value into a slot of the given external type.
void Store(TSlot& slot, const std::string& value) {
    // "~" only sets the indicator to -1 and leaves the buffer as it was; with no indicator nothing
    // changes at all.
    if (value == "~") {
        if (slot.Ind)
            *slot.Ind = -1;
        return;
    }
    if (slot.Ind)
        *slot.Ind = 0;
    switch (slot.Dty) {
    case SQLT_INT: {
        std::int64_t n = std::atoll(value.c_str());
        std::memcpy(slot.Value, &n, sizeof n);
        break;
    }
    case SQLT_FLT: {
        double f = std::atof(value.c_str());
        std::memcpy(slot.Value, &f, sizeof f);
        break;
    }
    case SQLT_DAT:
        PackDate(value, static_cast<unsigned char*>(slot.Value));
        break;
    case SQLT_CLOB:
    case SQLT_BLOB: {
        auto* lob = reinterpret_cast<TLobObj*>(*static_cast<OCILobLocator**>(slot.Value));
        // "#LEN=n" sets a claimed length and empties Data, so the LOB reports n but reads nothing;
        // any other value replaces Data and drops an earlier claim.
        if (value.rfind("#LEN=", 0) == 0) {
            lob->ClaimedLength = std::strtoull(value.c_str() + 5, nullptr, 10);
            lob->Data.clear();
        } else {
            lob->ClaimedLength = 0;
            lob->Data = value;
        }
        break;
    }
    default: {
        // Text longer than the buffer is cut to Size bytes, and Len, when given, receives the
        // stored length.
        std::size_t n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(slot.Size));
        std::memcpy(slot.Value, value.data(), n);
        if (slot.Len)
            *slot.Len = static_cast<ub2>(n);
    }
    }
}

// Placeholder names keep the colon the driver gave them, so the name is compared as ":" plus name,
// ignoring case; when a name is bound twice, the first bind wins.
TSlot* FindBind(TStmtObj* stmt, const std::string& name) {
    for (auto& b : stmt->Binds)
        if (Upper(b.Name) == ":" + Upper(name))
            return &b;
    return nullptr;
}

// Counts the bytes that are not UTF-8 continuation bytes, which is the number of characters: "Таб"
// is six bytes and three characters.
std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

extern "C" {

// Live is kept, so StandInOpenHandles still counts objects made before the reset.
void StandInReset() {
    TState& s = State();
    s.Rules.clear();
    s.Log.clear();
    s.LogonCode = 0;
    s.LogonText.clear();
}

void StandInRule(const char* match, const char* kind, const char* data) {
    State().Rules.push_back({match, kind, data});
}

void StandInLogonError(int code, const char* message) {
    State().LogonCode = code;
    State().LogonText = message ? message : "";
}

// Returns a copy, so the pointer stays valid while later calls append to Log; it holds until the
// next StandInLog call.
const char* StandInLog() {
    State().LogCopy = State().Log;
    return State().LogCopy.c_str();
}

int StandInOpenHandles() {
    return static_cast<int>(State().Live.size());
}

// The environment is a plain TObject; the allocator callbacks and user memory are ignored, and
// only mode and the two charsets are logged.
sword OCIEnvNlsCreate(OCIEnv** envp, ub4 mode, void*, void* (*)(void*, size_t),
                      void* (*)(void*, void*, size_t), void (*)(void*, void*), size_t, void**,
                      ub2 charset, ub2 ncharset) {
    Log("env mode=" + std::to_string(mode) + " charset=" + std::to_string(charset) +
        " ncharset=" + std::to_string(ncharset));
    *envp = reinterpret_cast<OCIEnv*>(Make<TObject>(OCI_HTYPE_ENV));
    return OCI_SUCCESS;
}

// Only error handles are made here, since statements come from OCIStmtPrepare2 and service
// contexts from OCILogon2; any other type gets OCI_INVALID_HANDLE.
sword OCIHandleAlloc(const void*, void** hndlpp, ub4 type, size_t, void**) {
    if (type != OCI_HTYPE_ERROR)
        return OCI_INVALID_HANDLE;
    *hndlpp = Make<TErrorObj>(type);
    return OCI_SUCCESS;
}

sword OCIHandleFree(void* hndlp, ub4) {
    Free(hndlp);
    return OCI_SUCCESS;
}

// Only LOB locators are made; they count as CLOB until OCILobCreateTemporary marks one as BLOB.
sword OCIDescriptorAlloc(const void*, void** descpp, ub4 type, size_t, void**) {
    if (type != OCI_DTYPE_LOB)
        return OCI_INVALID_HANDLE;
    *descpp = Make<TLobObj>(type);
    return OCI_SUCCESS;
}

sword OCIDescriptorFree(void* descp, ub4) {
    Free(descp);
    return OCI_SUCCESS;
}

// Only record 1 exists; the text is cut to bufsiz - 1 bytes, always terminated, and keeps the
// trailing "\n" that Fail added.
sword OCIErrorGet(void* hndlp, ub4 recordno, OraText*, sb4* errcodep, OraText* bufp, ub4 bufsiz,
                  ub4) {
    auto* e = static_cast<TErrorObj*>(hndlp);
    if (recordno != 1 || e->Code == 0)
        return OCI_NO_DATA;
    *errcodep = e->Code;
    if (bufp && bufsiz > 0) {
        std::size_t n = std::min<std::size_t>(e->Text.size(), bufsiz - 1);
        std::memcpy(bufp, e->Text.data(), n);
        bufp[n] = 0;
    }
    return OCI_SUCCESS;
}

// The password is logged as given. While a logon error is set, the call fails with that code and
// the message plus "\n", makes no session and leaves *svchp untouched.
sword OCILogon2(OCIEnv*, OCIError* errhp, OCISvcCtx** svchp, const OraText* username, ub4 unameLen,
                const OraText* password, ub4 passwdLen, const OraText* dbname, ub4 dbnameLen,
                ub4 mode) {
    auto text = [](const OraText* p, ub4 n) {
        return std::string(reinterpret_cast<const char*>(p), n);
    };
    Log("logon user=" + text(username, unameLen) + " password=" + text(password, passwdLen) +
        " database=" + text(dbname, dbnameLen) + " mode=" + std::to_string(mode));
    if (State().LogonCode != 0)
        return Fail(errhp, State().LogonCode, State().LogonText + "\n");
    *svchp = reinterpret_cast<OCISvcCtx*>(Make<TSessionObj>(OCI_HTYPE_SVCCTX));
    return OCI_SUCCESS;
}

sword OCILogoff(OCISvcCtx* svchp, OCIError*) {
    Log("logoff");
    Free(svchp);
    return OCI_SUCCESS;
}

// Statement attributes come from the prepared and executed state; column attributes come from the
// header type of the "rows" table.
sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype,
                 OCIError*) {
    if (trghndltyp == OCI_HTYPE_STMT) {
        auto* stmt = static_cast<const TStmtObj*>(trgthndlp);
        switch (attrtype) {
        case OCI_ATTR_STMT_TYPE:
            *static_cast<ub2*>(attributep) = stmt->StmtType;
            return OCI_SUCCESS;
        case OCI_ATTR_ROW_COUNT:
            *static_cast<ub4*>(attributep) = stmt->RowCount;
            return OCI_SUCCESS;
        case OCI_ATTR_PARAM_COUNT:
            *static_cast<ub4*>(attributep) = static_cast<ub4>(stmt->Result.Columns.size());
            return OCI_SUCCESS;
        }
        return OCI_ERROR;
    }
    if (trghndltyp == OCI_DTYPE_PARAM) {
        const TColumn& c = static_cast<const TParamObj*>(trgthndlp)->Column;
        // NUMBER and INTEGER both report SQLT_NUM and differ only in precision and scale; an
        // unknown type reports SQLT_CHR.
        const bool integer = c.Type == "INTEGER";
        switch (attrtype) {
        case OCI_ATTR_DATA_TYPE: {
            ub2 type = SQLT_CHR;
            if (c.Type == "NUMBER" || integer)
                type = SQLT_NUM;
            else if (c.Type == "DATE")
                type = SQLT_DAT;
            else if (c.Type == "CLOB")
                type = SQLT_CLOB;
            else if (c.Type == "BLOB")
                type = SQLT_BLOB;
            *static_cast<ub2*>(attributep) = type;
            return OCI_SUCCESS;
        }
        // The name points into the descriptor's own copy of the column, so it is valid only while
        // that descriptor lives.
        case OCI_ATTR_NAME:
            *static_cast<const OraText**>(attributep) =
                reinterpret_cast<const OraText*>(c.Name.data());
            *sizep = static_cast<ub4>(c.Name.size());
            return OCI_SUCCESS;
        case OCI_ATTR_DATA_SIZE:
            *static_cast<ub2*>(attributep) = c.Type == "VARCHAR2" ? 400 : 22;
            return OCI_SUCCESS;
        case OCI_ATTR_CHAR_SIZE:
            *static_cast<ub2*>(attributep) = c.Type == "VARCHAR2" ? 100 : 0;
            return OCI_SUCCESS;
        case OCI_ATTR_PRECISION:
            *static_cast<sb2*>(attributep) = integer ? 10 : 0;
            return OCI_SUCCESS;
        case OCI_ATTR_SCALE:
            *static_cast<sb1*>(attributep) = integer ? 0 : -127;
            return OCI_SUCCESS;
        }
    }
    // Any attribute not listed, on any handle type, fails.
    return OCI_ERROR;
}

sword OCIAttrSet(void*, ub4 trghndltyp, void* attributep, ub4, ub4 attrtype, OCIError*) {
    // Prefetch is accepted and ignored; OCIStmtFetch2 still hands out one row per call.
    if (trghndltyp == OCI_HTYPE_STMT && attrtype == OCI_ATTR_PREFETCH_ROWS)
        return OCI_SUCCESS;
    // The statement cache size is the only session attribute accepted, and it is logged as "cache
    // N".
    if (trghndltyp == OCI_HTYPE_SVCCTX && attrtype == OCI_ATTR_STMTCACHESIZE) {
        Log("cache " + std::to_string(*static_cast<ub4*>(attributep)));
        return OCI_SUCCESS;
    }
    return OCI_ERROR;
}

sword OCIStmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp, const OraText* stmt,
                      ub4 stmtLen, const OraText*, ub4, ub4, ub4) {
    // A lost session fails before any statement is made, so nothing is added to Live.
    if (Session(svchp)->Lost)
        return LostError(errhp);
    auto* s = Make<TStmtObj>(OCI_HTYPE_STMT);
    s->Sql.assign(reinterpret_cast<const char*>(stmt), stmtLen);
    // The type is fixed here from the first word and is not changed by execution.
    s->StmtType = StatementType(s->Sql);
    Log("prepare " + Escaped(s->Sql));
    *stmtp = reinterpret_cast<OCIStmt*>(s);
    return OCI_SUCCESS;
}

sword OCIStmtRelease(OCIStmt* stmtp, OCIError*, const OraText*, ub4, ub4) {
    Free(stmtp);
    return OCI_SUCCESS;
}

sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError*, const OraText* placeholder,
                    sb4 placehLen, void* valuep, sb4 valueSz, ub2 dty, void* indp, ub2* alenp, ub2*,
                    ub4, ub4*, ub4) {
    auto* s = reinterpret_cast<TStmtObj*>(stmtp);
    // Each call appends a slot, even for a name bound before, and the returned bind handle points
    // at that slot inside the vector.
    TSlot slot;
    slot.Name.assign(reinterpret_cast<const char*>(placeholder), placehLen);
    slot.Value = valuep;
    slot.Size = valueSz;
    slot.Dty = dty;
    slot.Ind = static_cast<sb2*>(indp);
    slot.Len = alenp;
    s->Binds.push_back(slot);
    *bindp = reinterpret_cast<OCIBind*>(&s->Binds.back());
    return OCI_SUCCESS;
}

sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4,
                     const OCISnapshot*, OCISnapshot*, ub4) {
    TSessionObj* session = Session(svchp);
    auto* s = reinterpret_cast<TStmtObj*>(stmtp);
    if (session->Lost)
        return LostError(errhp);
    // Binds are logged in bind order with their values as they stand before execution, ahead of
    // any check below that can fail.
    for (const TSlot& b : s->Binds)
        Log("bind " + b.Name + " type=" + std::to_string(b.Dty) + " value=" + Escaped(SlotText(b)));
    Log("execute iters=" + std::to_string(iters));
    // A SELECT must run with zero iterations and every other statement with at least one; a
    // mismatch fails with ORA-24333 before any rule is looked at.
    if ((s->StmtType == OCI_STMT_SELECT) != (iters == 0))
        return Fail(errhp, 24333, "ORA-24333: zero iteration count\n");

    const std::string upper = Upper(s->Sql);
    // Enabling output is remembered on the session, and the statement still goes on to the rules,
    // so the output rules of this same block are kept.
    if (upper.find("DBMS_OUTPUT.ENABLE") != std::string::npos)
        session->OutputEnabled = true;
    // A GET_LINE block hands back one queued line per call with status 0, or a null line with
    // status 1 once the queue is empty; rules are not consulted for it.
    if (upper.find("DBMS_OUTPUT.GET_LINE") != std::string::npos) {
        TSlot* line = FindBind(s, "LINE");
        TSlot* status = FindBind(s, "STATUS");
        if (!line || !status)
            return Fail(errhp, 1008, "ORA-01008: not all variables bound\n");
        if (session->Output.empty()) {
            Store(*line, "~");
            Store(*status, "1");
        } else {
            Store(*line, session->Output.front());
            Store(*status, "0");
            session->Output.erase(session->Output.begin());
        }
        return OCI_SUCCESS;
    }

    sword rc = OCI_SUCCESS;
    // Each execution starts from an empty result, so a statement with no "rows" rule returns no
    // rows.
    s->Result = TTable{};
    s->Row = 0;
    // DML and blocks report one row processed; a SELECT counts up as its rows are fetched.
    s->RowCount = s->StmtType == OCI_STMT_SELECT ? 0 : 1;
    // Every matching rule applies in the order it was added: a later "rows" replaces an earlier
    // one, and an "error" ends the loop at once, even after a warning.
    for (const TRule& rule : State().Rules) {
        if (s->Sql.find(rule.Match) == std::string::npos)
            continue;
        // The session stays lost for good; only a new logon, which makes a new session object,
        // works again.
        if (rule.Kind == "lose") {
            session->Lost = true;
            return Fail(errhp, 3113, "ORA-03113: end-of-file on communication channel\n");
        }
        if (rule.Kind == "error" || rule.Kind == "warning") {
            const auto bar = rule.Data.find('|');
            // The code is the number before the bar, read by atoi, and the message is the text
            // after it.
            Fail(errhp, std::atoi(rule.Data.c_str()), rule.Data.substr(bar + 1) + "\n");
            if (rule.Kind == "error")
                return OCI_ERROR;
            // A warning leaves its code in the error handle and lets later rules run.
            rc = OCI_SUCCESS_WITH_INFO;
        } else if (rule.Kind == "rows") {
            s->Result = ParseTable(rule.Data);
        } else if (rule.Kind == "out") {
            const auto eq = rule.Data.find('=');
            // The value is written into the named bind's buffer in that bind's type; a name with
            // no bind is skipped.
            if (TSlot* b = FindBind(s, rule.Data.substr(0, eq)))
                Store(*b, rule.Data.substr(eq + 1));
        } else if (rule.Kind == "output" && session->OutputEnabled) {
            // Reached only when DBMS_OUTPUT was enabled on this session; otherwise output rules
            // are dropped.
            session->Output.push_back(rule.Data);
        }
    }
    return rc;
}

// Positions count from 1; each descriptor made here stays in Live until the driver frees it.
sword OCIParamGet(const void* hndlp, ub4, OCIError* errhp, void** parmdpp, ub4 pos) {
    auto* s = static_cast<const TStmtObj*>(hndlp);
    if (pos < 1 || pos > s->Result.Columns.size())
        return Fail(errhp, 24334, "ORA-24334: no descriptor for this position\n");
    auto* p = Make<TParamObj>(OCI_DTYPE_PARAM);
    p->Column = s->Result.Columns[pos - 1];
    *parmdpp = p;
    return OCI_SUCCESS;
}

sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError*, ub4 position, void* valuep,
                     sb4 valueSz, ub2 dty, void* indp, ub2* rlenp, ub2*, ub4) {
    auto* s = reinterpret_cast<TStmtObj*>(stmtp);
    // Defines are keyed by position, so defining a position again replaces its slot, and fetch
    // fills them in position order.
    TSlot& slot = s->Defines[position];
    slot.Value = valuep;
    slot.Size = valueSz;
    slot.Dty = dty;
    slot.Ind = static_cast<sb2*>(indp);
    slot.Len = rlenp;
    *defnp = reinterpret_cast<OCIDefine*>(&slot);
    return OCI_SUCCESS;
}

sword OCIStmtFetch2(OCIStmt* stmtp, OCIError*, ub4, ub2, sb4, ub4) {
    auto* s = reinterpret_cast<TStmtObj*>(stmtp);
    // Past the end, every further call logs "fetch end" again.
    if (s->Row >= s->Result.Rows.size()) {
        Log("fetch end");
        return OCI_NO_DATA;
    }
    // One row per call, whatever count the driver asks for; the log numbers rows from 1.
    const auto& row = s->Result.Rows[s->Row++];
    Log("fetch row " + std::to_string(s->Row));
    for (auto& [position, slot] : s->Defines)
        Store(slot, position - 1 < row.size() ? row[position - 1] : "~");
    ++s->RowCount;
    return OCI_SUCCESS;
}

sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    if (Session(svchp)->Lost)
        return LostError(errhp);
    Log("commit");
    return OCI_SUCCESS;
}

sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    if (Session(svchp)->Lost)
        return LostError(errhp);
    Log("rollback");
    return OCI_SUCCESS;
}

sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2, ub1,
                            ub1 lobtype, boolean, ub2) {
    if (Session(svchp)->Lost)
        return LostError(errhp);
    auto* lob = reinterpret_cast<TLobObj*>(locp);
    // Only the kind is set; the data already held stays as it was.
    lob->Binary = lobtype == OCI_TEMP_BLOB;
    Log(std::string("lob temporary ") + (lob->Binary ? "blob" : "clob"));
    return OCI_SUCCESS;
}

// Does nothing; the locator stays in Live until OCIDescriptorFree.
sword OCILobFreeTemporary(OCISvcCtx*, OCIError*, OCILobLocator*) {
    return OCI_SUCCESS;
}

sword OCILobGetLength2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub8* lenp) {
    if (Session(svchp)->Lost)
        return LostError(errhp);
    // A claimed length comes first; otherwise a BLOB reports bytes and a CLOB characters, so
    // stored "Табель" gives 6 as a CLOB and 12 as a BLOB.
    auto* lob = reinterpret_cast<TLobObj*>(locp);
    *lenp = lob->ClaimedLength ? lob->ClaimedLength
            : lob->Binary      ? lob->Data.size()
                               : Utf8Length(lob->Data);
    return OCI_SUCCESS;
}

sword OCILobRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub8* byteAmtp, ub8*,
                  ub8 offset, void* bufp, ub8 bufl, ub1, void*, void*, ub2, ub1) {
    if (Session(svchp)->Lost)
        return LostError(errhp);
    auto* lob = reinterpret_cast<TLobObj*>(locp);
    // Reads only from offset 1, copying up to bufl bytes from the start and reporting the count in
    // *byteAmtp; the requested amount is not consulted.
    if (offset != 1)
        return Fail(errhp, 22923,
                    "ORA-22923: amount of data specified in streaming LOB write is 0\n");
    const std::size_t n = std::min<std::size_t>(bufl, lob->Data.size());
    std::memcpy(bufp, lob->Data.data(), n);
    *byteAmtp = n;
    Log("lob read " + std::to_string(n));
    return OCI_SUCCESS;
}

sword OCILobWrite2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub8* byteAmtp, ub8*,
                   ub8 offset, void* bufp, ub8 buflen, ub1, void*, void*, ub2, ub1) {
    if (Session(svchp)->Lost)
        return LostError(errhp);
    auto* lob = reinterpret_cast<TLobObj*>(locp);
    // Accepts only a whole value written from offset 1 with an amount equal to the buffer length,
    // and replaces the earlier data.
    if (offset != 1 || *byteAmtp != buflen)
        return Fail(errhp, 22923,
                    "ORA-22923: amount of data specified in streaming LOB write is 0\n");
    lob->Data.assign(static_cast<const char*>(bufp), buflen);
    Log("lob write " + std::to_string(buflen));
    return OCI_SUCCESS;
}

} // extern "C"

// The exports keep the signatures the driver declares.
static_assert(std::is_same_v<decltype(&OCIEnvNlsCreate), OCIEnvNlsCreate_t>);
static_assert(std::is_same_v<decltype(&OCIHandleAlloc), OCIHandleAlloc_t>);
static_assert(std::is_same_v<decltype(&OCIHandleFree), OCIHandleFree_t>);
static_assert(std::is_same_v<decltype(&OCIDescriptorAlloc), OCIDescriptorAlloc_t>);
static_assert(std::is_same_v<decltype(&OCIDescriptorFree), OCIDescriptorFree_t>);
static_assert(std::is_same_v<decltype(&OCIErrorGet), OCIErrorGet_t>);
static_assert(std::is_same_v<decltype(&OCILogon2), OCILogon2_t>);
static_assert(std::is_same_v<decltype(&OCILogoff), OCILogoff_t>);
static_assert(std::is_same_v<decltype(&OCIAttrGet), OCIAttrGet_t>);
static_assert(std::is_same_v<decltype(&OCIAttrSet), OCIAttrSet_t>);
static_assert(std::is_same_v<decltype(&OCIStmtPrepare2), OCIStmtPrepare2_t>);
static_assert(std::is_same_v<decltype(&OCIStmtRelease), OCIStmtRelease_t>);
static_assert(std::is_same_v<decltype(&OCIStmtExecute), OCIStmtExecute_t>);
static_assert(std::is_same_v<decltype(&OCIStmtFetch2), OCIStmtFetch2_t>);
static_assert(std::is_same_v<decltype(&OCIParamGet), OCIParamGet_t>);
static_assert(std::is_same_v<decltype(&OCIBindByName), OCIBindByName_t>);
static_assert(std::is_same_v<decltype(&OCIDefineByPos), OCIDefineByPos_t>);
static_assert(std::is_same_v<decltype(&OCITransCommit), OCITransCommit_t>);
static_assert(std::is_same_v<decltype(&OCITransRollback), OCITransRollback_t>);
static_assert(std::is_same_v<decltype(&OCILobCreateTemporary), OCILobCreateTemporary_t>);
static_assert(std::is_same_v<decltype(&OCILobFreeTemporary), OCILobFreeTemporary_t>);
static_assert(std::is_same_v<decltype(&OCILobGetLength2), OCILobGetLength2_t>);
static_assert(std::is_same_v<decltype(&OCILobRead2), OCILobRead2_t>);
static_assert(std::is_same_v<decltype(&OCILobWrite2), OCILobWrite2_t>);
