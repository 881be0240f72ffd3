/*
 * Runs statements on one Oracle session, through the entry points of a loaded client library.
 * Execute prepares the text and binds only the variables the text names, keeping their storage
 * alive for the call. It then executes, and either fetches every row of a query or returns the
 * values of PL/SQL variables as one row, and attaches a SQL*Plus-style feedback line. Every client
 * result passes through Check and Raise. Raise marks the connection Lost when the error says the
 * session is gone, and later calls then fail at once. DBMS_OUTPUT is switched on at construction
 * and drained by TakeMessages; the destructor rolls back and logs off.
 */
#include "db/oracle/OraConnection.h"

#include "core/StringUtils.h"
#include "db/SqlText.h"
#include "db/oracle/OraErrors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace tarvel {

using namespace oci;

namespace {

// Run once when the connection is made, so that lines the server writes can later be read by
// TakeMessages.
constexpr const char* EnableOutputBlock = "begin dbms_output.enable(null); end;";
// Each run reads one line. TakeMessages binds LINE and STATUS and stops as soon as STATUS is not
// 0.
constexpr const char* OutputLineBlock = "begin dbms_output.get_line(:line, :status); end;";
// Only this code, when it arrives with a success-with-info, is turned into an error by Execute.
constexpr int CompiledWithErrorsCode = 24344;
// Longest VARCHAR2 of PL/SQL, in bytes: the room an in/out string variable gets.
constexpr std::size_t PlsqlStringRoom = 32767;
// Longest text bound as a string; a longer one goes as a temporary CLOB.
constexpr std::size_t LongestStringBind = 32767;
// The largest value a ub2 length can report. It is the room for LONG and LONG RAW columns and the
// upper limit for string columns.
constexpr std::size_t LongColumnRoom = 65535;
// Room for the text of one error record. The buffer is zero-filled, so a failed ErrorGet leaves an
// empty message.
constexpr int ErrorTextRoom = 4096;
// Rows the client fetches ahead, so that reading row by row does not cost a round trip a row.
constexpr ub4 PrefetchRows = 200;
constexpr const char* UnknownBindTypeText = "Змінна :%s має тип %d, який драйвер Oracle не "
                                            "підтримує";
constexpr const char* LobTooLargeText = "LOB розміром %s байт не вміщується в пам'ять програми";

// Fills a pattern that holds a string and then a number. b is passed even when the pattern uses
// only the string. Results longer than 511 characters are cut.
std::string Formatted(const char* pattern, const std::string& a, long long b = 0) {
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, a.c_str(), b);
    return buf;
}

// The first words of a statement, upper-cased, leading comments and blanks passed over.
std::vector<std::string> LeadingWords(const std::string& sql, std::size_t count) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < sql.size() && words.size() < count) {
        TSqlSegment seg = SkipSqlSegment(sql, i);
        if (seg.Kind == TSqlSegment::Comment) {
            i = seg.End;
            continue;
        }
        if (seg.Kind == TSqlSegment::Quoted)
            break;
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isalpha(c) || c == '_') {
            std::size_t j = i;
            while (j < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
                ++j;
            words.push_back(AsciiUpperCase(sql.substr(i, j - i)));
            i = j;
        } else if (std::isspace(c)) {
            ++i;
        } else {
            break;
        }
    }
    return words;
}

// Chooses singular or plural: 1 gives "1 row updated.", 3 gives "3 rows updated.".
std::string RowsText(std::int64_t rows, const char* verb) {
    if (rows == 1)
        return std::string("1 row ") + verb + ".";
    return std::to_string(rows) + " rows " + verb + ".";
}

// The line SQL*Plus would print for a DDL statement: "Table created.", "Package body dropped.".
std::string DdlFeedback(const std::string& sql, const char* verb) {
    static const char* const modifiers[] = {"OR",      "REPLACE",     "GLOBAL",         "TEMPORARY",
                                            "UNIQUE",  "BITMAP",      "PUBLIC",         "FORCE",
                                            "NOFORCE", "EDITIONABLE", "NONEDITIONABLE", "PRIVATE"};
    const auto words = LeadingWords(sql, 8);
    std::size_t i = 1;
    while (i < words.size() &&
           std::find(std::begin(modifiers), std::end(modifiers), words[i]) != std::end(modifiers))
        ++i;
    // Only the verb, or only modifiers after it, gives no object to name.
    if (i >= words.size())
        return "Statement processed.";
    std::string object = AsciiLowerCase(words[i]);
    if (i + 1 < words.size() && words[i + 1] == "BODY")
        object += " body";
    if (object == "materialized" && i + 1 < words.size())
        object += " " + AsciiLowerCase(words[i + 1]);
    return Capitalize(object) + " " + verb + ".";
}

// The type comes from OCI_ATTR_STMT_TYPE. For a statement type this switch does not handle, the
// first word of the text chooses the line, and an unknown word gives "Statement processed.".
std::string Feedback(const std::string& sql, ub2 type, std::int64_t rows) {
    switch (type) {
    case OCI_STMT_SELECT:
        // For a query, rows is the number of rows Fetch read, so an empty result gives "no rows
        // selected".
        return rows == 0 ? "no rows selected" : RowsText(rows, "selected");
    case OCI_STMT_INSERT:
        return RowsText(rows, "created");
    case OCI_STMT_UPDATE:
        return RowsText(rows, "updated");
    case OCI_STMT_DELETE:
        return RowsText(rows, "deleted");
    case OCI_STMT_MERGE:
        return RowsText(rows, "merged");
    case OCI_STMT_BEGIN:
    case OCI_STMT_DECLARE:
        return "PL/SQL procedure successfully completed.";
    case OCI_STMT_CALL:
        return "Call completed.";
    case OCI_STMT_CREATE:
        return DdlFeedback(sql, "created");
    case OCI_STMT_DROP:
        return DdlFeedback(sql, "dropped");
    case OCI_STMT_ALTER:
        return DdlFeedback(sql, "altered");
    default:
        break;
    }
    const auto words = LeadingWords(sql, 1);
    const std::string first = words.empty() ? "" : words.front();
    if (first == "COMMIT")
        return "Commit complete.";
    if (first == "ROLLBACK")
        return "Rollback complete.";
    if (first == "SAVEPOINT")
        return "Savepoint created.";
    if (first == "GRANT")
        return "Grant succeeded.";
    if (first == "REVOKE")
        return "Revoke succeeded.";
    if (first == "TRUNCATE")
        return "Table truncated.";
    return "Statement processed.";
}

// Anonymous blocks and CALL. Their string variables get full PL/SQL room, so OUT values fit, and
// after execution their bound values are returned as a row.
bool IsPlsql(ub2 type) {
    return type == OCI_STMT_BEGIN || type == OCI_STMT_DECLARE || type == OCI_STMT_CALL;
}

// Oracle's seven-byte DATE: century and year of century (each + 100), month, day, and hour,
// minute and second (each + 1).
void PackDate(TDateTime value, unsigned char* out) {
    const std::string iso = DateTimeToIso(value); // yyyy-mm-dd hh:mm:ss
    const int year = std::atoi(iso.substr(0, 4).c_str());
    out[0] = static_cast<unsigned char>(year / 100 + 100);
    out[1] = static_cast<unsigned char>(year % 100 + 100);
    out[2] = static_cast<unsigned char>(std::atoi(iso.substr(5, 2).c_str()));
    out[3] = static_cast<unsigned char>(std::atoi(iso.substr(8, 2).c_str()));
    out[4] = static_cast<unsigned char>(std::atoi(iso.substr(11, 2).c_str()) + 1);
    out[5] = static_cast<unsigned char>(std::atoi(iso.substr(14, 2).c_str()) + 1);
    out[6] = static_cast<unsigned char>(std::atoi(iso.substr(17, 2).c_str()) + 1);
}

// The inverse of PackDate, done by way of ISO text: century byte 119 and year byte 199 give (19 *
// 100) + 99 = 1999.
TDateTime UnpackDate(const unsigned char* in) {
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d %02d:%02d:%02d",
                  (in[0] - 100) * 100 + in[1] - 100, in[2], in[3], in[4] - 1, in[5] - 1, in[6] - 1);
    return IsoToDateTime(iso);
}

// Booleans go to the server as "1" and "0".
std::string StringBindText(const TVariant& v) {
    if (v.IsBoolean())
        return v.AsInteger() ? "1" : "0";
    return v.AsString();
}

} // namespace

// Storage for one bound variable. The client keeps pointers to Data, Indicator, Length and Lob
// until the statement is released, so these buffers must not move after binding. Indicator -1
// marks a null.
struct TOraConnection::TBindBuffer {
    std::string Placeholder;
    std::string Name;
    ub2 Type = SQLT_CHR;
    std::vector<char> Data;
    sb2 Indicator = 0;
    ub2 Length = 0;
    OCILobLocator* Lob = nullptr;
};

// Storage for one select-list column, filled again by each fetch. Fetch sizes the vector once,
// before defining any column, so every address stays put.
struct TOraConnection::TColumnBuffer {
    ub2 Type = SQLT_CHR;
    std::vector<char> Data;
    sb2 Indicator = 0;
    ub2 Length = 0;
    OCILobLocator* Lob = nullptr;
};

// Takes over the service context and error handle, which the destructor logs off and frees. The
// environment is not freed here.
TOraConnection::TOraConnection(const TOciApi& api, OCIEnv* env, OCIError* error, OCISvcCtx* service)
    : Api(api), Env(env), Error(error), Service(service) {
    try {
        Execute(EnableOutputBlock, {});
    } catch (const EOracleError&) {
        // Without DBMS_OUTPUT the session still works; its lines are then simply absent.
    }
}

// Uncommitted work is rolled back before logoff. That step is skipped on a lost session, where the
// server side is already gone.
TOraConnection::~TOraConnection() {
    if (!Lost)
        Api.TransRollback(Service, Error, OCI_DEFAULT);
    Api.Logoff(Service, Error);
    Api.HandleFree(Error, OCI_HTYPE_ERROR);
}

// Lost is set only by Raise. Once it is set, every call that checks it throws before reaching the
// client.
void TOraConnection::CheckAlive() const {
    if (Lost)
        throw OraNotConnectedError();
}

// No-data and success-with-info are let through. Callers that care about them inspect rc
// themselves before calling Check.
void TOraConnection::Check(int rc) {
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO && rc != OCI_NO_DATA)
        Raise(rc);
}

// Reads the first error record and trims trailing whitespace from its text. Lost is set before the
// throw, so the next call already fails fast.
void TOraConnection::Raise(int rc) {
    if (rc == OCI_INVALID_HANDLE)
        throw OraError(0, "OCI_INVALID_HANDLE");
    sb4 code = 0;
    char text[ErrorTextRoom] = {};
    Api.ErrorGet(Error, 1, nullptr, &code, reinterpret_cast<OraText*>(text), sizeof text,
                 OCI_HTYPE_ERROR);
    std::string message = text;
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
        message.pop_back();
    if (IsLostSessionCode(code))
        Lost = true;
    RaiseOraError(code, message);
}

// Creates an empty session-duration LOB and writes all the content at offset 1, the first position
// in LOB terms. With empty content, no write is made. On failure the locator is freed here; on
// success it belongs to the caller.
OCILobLocator* TOraConnection::TemporaryLob(bool binary, const std::string& content) {
    void* lob = nullptr;
    Check(Api.DescriptorAlloc(Env, &lob, OCI_DTYPE_LOB, 0, nullptr));
    auto* locator = static_cast<OCILobLocator*>(lob);
    try {
        Check(Api.LobCreateTemporary(Service, Error, locator, 0, SQLCS_IMPLICIT,
                                     binary ? OCI_TEMP_BLOB : OCI_TEMP_CLOB, 0,
                                     OCI_DURATION_SESSION));
        if (!content.empty()) {
            ub8 bytes = content.size();
            ub8 chars = 0;
            Check(Api.LobWrite2(Service, Error, locator, &bytes, &chars, 1,
                                const_cast<char*>(content.data()), content.size(), OCI_ONE_PIECE,
                                nullptr, nullptr, 0, SQLCS_IMPLICIT));
        }
    } catch (...) {
        Api.DescriptorFree(locator, OCI_DTYPE_LOB);
        throw;
    }
    return locator;
}

// The one-piece read asks for all length characters, and LobRead2 sets bytes to what it actually
// wrote. For a 10-character CLOB, room is 40 bytes; if all ten are ASCII, the result is cut back
// to 10.
std::string TOraConnection::ReadLob(OCILobLocator* lob) {
    ub8 length = 0; // characters of a CLOB, bytes of a BLOB
    Check(Api.LobGetLength2(Service, Error, lob, &length));
    if (length == 0)
        return "";
    // A character takes up to four bytes in UTF-8.
    const ub8 room = length > (ub8(1) << 61) ? ~ub8(0) : length * 4;
    std::string out;
    try {
        if (room > out.max_size())
            throw std::bad_alloc();
        out.resize(static_cast<std::size_t>(room));
    } catch (const std::bad_alloc&) {
        throw Exception(Formatted(LobTooLargeText, std::to_string(length)));
    }
    ub8 bytes = 0;
    ub8 chars = length;
    Check(Api.LobRead2(Service, Error, lob, &bytes, &chars, 1, out.data(), out.size(),
                       OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT));
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

// Fills b from bind and binds it by ":NAME". Null values set the indicator to -1, with zero data
// behind it. Strings longer than 32767 bytes, and all CLOB and BLOB values, are bound as temporary
// LOB locators.
void TOraConnection::Bind(OCIStmt* stmt, TBindBuffer& b, const TBindValue& bind, bool plsql) {
    b.Name = bind.Name;
    b.Placeholder = ":" + bind.Name;
    const TVariant& v = bind.Value;
    b.Indicator = v.IsEmpty() ? -1 : 0;
    void* value = nullptr;
    sb4 size = 0;
    switch (bind.Type) {
    case otInteger: {
        b.Type = SQLT_INT;
        const std::int64_t n = v.IsEmpty() ? 0 : v.AsInteger();
        b.Data.resize(sizeof n);
        std::memcpy(b.Data.data(), &n, sizeof n);
        break;
    }
    case otFloat: {
        b.Type = SQLT_FLT;
        const double f = v.IsEmpty() ? 0 : v.AsFloat();
        b.Data.resize(sizeof f);
        std::memcpy(b.Data.data(), &f, sizeof f);
        break;
    }
    case otDate:
        b.Type = SQLT_DAT;
        b.Data.assign(7, 0);
        if (!v.IsEmpty())
            PackDate(v.AsDateTime(), reinterpret_cast<unsigned char*>(b.Data.data()));
        break;
    case otString: {
        const std::string text = v.IsEmpty() ? "" : StringBindText(v);
        if (text.size() > LongestStringBind) {
            b.Type = SQLT_CLOB;
            b.Lob = TemporaryLob(false, text);
            break;
        }
        b.Type = SQLT_CHR;
        b.Data.assign(text.begin(), text.end());
        // In PL/SQL, the buffer gets the full 32767 bytes so an OUT value can grow, while Length
        // holds the current size. Binding "abc" gives 32767 bytes of room with Length 3. In plain
        // SQL the room is the text itself, and at least 1 byte.
        b.Data.resize(std::max<std::size_t>(plsql ? PlsqlStringRoom : 1, text.size()));
        b.Length = static_cast<ub2>(text.size());
        break;
    }
    case otCLOB:
    case otBLOB:
        b.Type = bind.Type == otCLOB ? SQLT_CLOB : SQLT_BLOB;
        b.Lob = TemporaryLob(bind.Type == otBLOB, v.IsEmpty() ? "" : v.AsString());
        break;
    default:
        throw Exception(Formatted(UnknownBindTypeText, bind.Name, bind.Type));
    }
    if (b.Lob) {
        // For a LOB, what is bound is the address of the locator pointer inside b, not the locator
        // itself.
        value = &b.Lob;
        size = sizeof(OCILobLocator*);
    } else {
        value = b.Data.data();
        size = static_cast<sb4>(b.Data.size());
    }
    OCIBind* handle = nullptr;
    Check(
        Api.BindByName(stmt, &handle, Error, reinterpret_cast<const OraText*>(b.Placeholder.data()),
                       static_cast<sb4>(b.Placeholder.size()), value, size, b.Type, &b.Indicator,
                       b.Type == SQLT_CHR ? &b.Length : nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
}

// Reads a variable back after execution, in the type it was bound with. Text is cut to the
// reported Length, and no further than its buffer.
TVariant TOraConnection::BoundValue(const TBindBuffer& b) {
    if (b.Indicator == -1)
        return TVariant::Null();
    switch (b.Type) {
    case SQLT_INT: {
        std::int64_t n = 0;
        std::memcpy(&n, b.Data.data(), sizeof n);
        return TVariant(static_cast<long long>(n));
    }
    case SQLT_FLT: {
        double f = 0;
        std::memcpy(&f, b.Data.data(), sizeof f);
        return f;
    }
    case SQLT_DAT:
        return UnpackDate(reinterpret_cast<const unsigned char*>(b.Data.data()));
    case SQLT_BLOB:
        return TBytes{ReadLob(b.Lob)};
    case SQLT_CLOB:
        return ReadLob(b.Lob);
    default:
        return std::string(b.Data.data(), std::min<std::size_t>(b.Length, b.Data.size()));
    }
}

// Defines one buffer per column by position, then fetches rows one by one until no data is left.
// TLobsFree frees the column LOB locators on every exit path, including a throw.
void TOraConnection::Fetch(OCIStmt* stmt, TDbResult& result) {
    ub4 count = 0;
    Check(Api.AttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, Error));
    std::vector<TColumnBuffer> buffers(count);
    struct TLobsFree {
        const TOciApi& Api;
        std::vector<TColumnBuffer>& Buffers;
        ~TLobsFree() {
            for (auto& b : Buffers)
                if (b.Lob)
                    Api.DescriptorFree(b.Lob, OCI_DTYPE_LOB);
        }
    } lobsFree{Api, buffers};
    for (ub4 i = 0; i < count; ++i) {
        void* param = nullptr;
        Check(Api.ParamGet(stmt, OCI_HTYPE_STMT, Error, &param, i + 1));
        ub2 type = 0, dataSize = 0, charSize = 0;
        sb2 precision = 0;
        sb1 scale = 0;
        OraText* name = nullptr;
        ub4 nameLength = 0;
        // These attribute reads are not checked. If one fails, its zero value stays and steers the
        // choice below.
        Api.AttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, Error);
        Api.AttrGet(param, OCI_DTYPE_PARAM, &name, &nameLength, OCI_ATTR_NAME, Error);
        Api.AttrGet(param, OCI_DTYPE_PARAM, &dataSize, nullptr, OCI_ATTR_DATA_SIZE, Error);
        Api.AttrGet(param, OCI_DTYPE_PARAM, &charSize, nullptr, OCI_ATTR_CHAR_SIZE, Error);
        Api.AttrGet(param, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, Error);
        Api.AttrGet(param, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, Error);
        // The name belongs to the descriptor.
        TDbColumn column;
        column.Name = name ? std::string(reinterpret_cast<char*>(name), nameLength) : "";
        Api.DescriptorFree(param, OCI_DTYPE_PARAM);

        TColumnBuffer& b = buffers[i];
        switch (type) {
        case SQLT_NUM:
            // NUMBER(p,0) with p from 1 to 18 always fits a 64-bit integer. NUMBER(10) becomes an
            // integer; NUMBER(10,2) and a plain NUMBER, whose precision is 0, become floats.
            if (scale == 0 && precision > 0 && precision <= 18) {
                column.Type = TFieldType::ftInteger;
                b.Type = SQLT_INT;
            } else {
                column.Type = TFieldType::ftFloat;
                b.Type = SQLT_FLT;
            }
            b.Data.resize(8);
            break;
        case SQLT_INT:
            column.Type = TFieldType::ftInteger;
            b.Type = SQLT_INT;
            b.Data.resize(8);
            break;
        case SQLT_FLT:
        case SQLT_BFLOAT:
        case SQLT_BDOUBLE:
        case SQLT_IBFLOAT:
        case SQLT_IBDOUBLE:
            column.Type = TFieldType::ftFloat;
            b.Type = SQLT_FLT;
            b.Data.resize(8);
            break;
        case SQLT_DAT:
        case SQLT_DATE:
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ:
            column.Type = TFieldType::ftDateTime;
            b.Type = SQLT_DAT;
            b.Data.resize(7);
            break;
        case SQLT_CLOB:
        case SQLT_BLOB: {
            // The locator is allocated once and reused for every row. ReadLob copies its contents
            // for each row.
            column.Type = type == SQLT_CLOB ? TFieldType::ftMemo : TFieldType::ftBlob;
            b.Type = type;
            void* lob = nullptr;
            Check(Api.DescriptorAlloc(Env, &lob, OCI_DTYPE_LOB, 0, nullptr));
            b.Lob = static_cast<OCILobLocator*>(lob);
            break;
        }
        case SQLT_LNG:
            column.Type = TFieldType::ftMemo;
            b.Type = SQLT_CHR;
            b.Data.resize(LongColumnRoom);
            break;
        case SQLT_BIN:
        case SQLT_LBI:
            column.Type = TFieldType::ftBlob;
            b.Type = SQLT_BIN;
            // RAW gets its declared size, and at least 1 byte. LONG RAW gets the largest room a
            // ub2 length allows.
            b.Data.resize(type == SQLT_LBI ? LongColumnRoom : std::max<ub2>(dataSize, 1));
            break;
        default:
            column.Type = TFieldType::ftString;
            column.Size = charSize ? charSize : dataSize;
            b.Type = SQLT_CHR;
            // A character takes up to four bytes in UTF-8; ROWIDs and the like need room too.
            b.Data.resize(std::min<std::size_t>(
                LongColumnRoom, std::max<std::size_t>(4 * std::max(charSize, dataSize), 64)));
            break;
        }
        result.Columns.push_back(column);
        OCIDefine* define = nullptr;
        if (b.Lob)
            Check(Api.DefineByPos(stmt, &define, Error, i + 1, &b.Lob, sizeof(OCILobLocator*),
                                  b.Type, &b.Indicator, nullptr, nullptr, OCI_DEFAULT));
        else
            Check(Api.DefineByPos(stmt, &define, Error, i + 1, b.Data.data(),
                                  static_cast<sb4>(b.Data.size()), b.Type, &b.Indicator, &b.Length,
                                  nullptr, OCI_DEFAULT));
    }
    // One row per call. The prefetch set in Execute keeps this from costing a round trip per row.
    for (;;) {
        const sword rc = Api.StmtFetch2(stmt, Error, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        if (rc == OCI_NO_DATA)
            break;
        Check(rc);
        std::vector<TVariant> row;
        row.reserve(count);
        for (ub4 i = 0; i < count; ++i) {
            const TColumnBuffer& b = buffers[i];
            if (b.Indicator == -1) {
                row.push_back(TVariant::Null());
                continue;
            }
            switch (b.Type) {
            case SQLT_INT: {
                std::int64_t n = 0;
                std::memcpy(&n, b.Data.data(), sizeof n);
                row.emplace_back(static_cast<long long>(n));
                break;
            }
            case SQLT_FLT: {
                double f = 0;
                std::memcpy(&f, b.Data.data(), sizeof f);
                row.emplace_back(f);
                break;
            }
            case SQLT_DAT:
                row.emplace_back(UnpackDate(reinterpret_cast<const unsigned char*>(b.Data.data())));
                break;
            case SQLT_CLOB:
                row.emplace_back(ReadLob(b.Lob));
                break;
            case SQLT_BLOB:
                row.emplace_back(TBytes{ReadLob(b.Lob)});
                break;
            case SQLT_BIN:
                row.emplace_back(TBytes{std::string(b.Data.data(), b.Length)});
                break;
            default:
                row.emplace_back(std::string(b.Data.data(), b.Length));
            }
        }
        result.Rows.push_back(std::move(row));
    }
    result.RowsProcessed = static_cast<std::int64_t>(result.Rows.size());
}

// The steps run in order: prepare, read the statement type, bind, set prefetch for queries,
// execute, then fetch rows or collect bound values. TRelease frees bound temporary LOBs and the
// statement however the call ends. On a lost session it only frees local descriptors.
TDbResult TOraConnection::Execute(const std::string& sql, const std::vector<TBindValue>& binds) {
    CheckAlive();
    OCIStmt* stmt = nullptr;
    Check(Api.StmtPrepare2(Service, &stmt, Error, reinterpret_cast<const OraText*>(sql.data()),
                           static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT));
    std::vector<TBindBuffer> buffers;
    struct TRelease {
        TOraConnection& Self;
        OCIStmt* Stmt;
        std::vector<TBindBuffer>& Buffers;
        ~TRelease() {
            for (auto& b : Buffers)
                if (b.Lob) {
                    if (!Self.Lost)
                        Self.Api.LobFreeTemporary(Self.Service, Self.Error, b.Lob);
                    Self.Api.DescriptorFree(b.Lob, OCI_DTYPE_LOB);
                }
            Self.Api.StmtRelease(Stmt, Self.Error, nullptr, 0, OCI_DEFAULT);
        }
    } release{*this, stmt, buffers};

    ub2 type = 0;
    Check(Api.AttrGet(stmt, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, Error));
    const bool plsql = IsPlsql(type);

    // Only the variables the text names are bound; the query may declare more.
    std::vector<std::string> named = FindVariables(sql);
    // Reserving the full count means emplace_back never reallocates. The addresses already handed
    // to BindByName stay valid.
    buffers.reserve(binds.size());
    for (const TBindValue& bind : binds)
        if (std::find(named.begin(), named.end(), bind.Name) != named.end()) {
            buffers.emplace_back();
            Bind(stmt, buffers.back(), bind, plsql);
        }

    if (type == OCI_STMT_SELECT) {
        ub4 prefetch = PrefetchRows;
        Check(Api.AttrSet(stmt, OCI_HTYPE_STMT, &prefetch, sizeof prefetch, OCI_ATTR_PREFETCH_ROWS,
                          Error));
    }
    // Queries run with zero iterations, so no row is fetched here and Fetch reads them all. Other
    // statements run exactly once.
    const sword rc = Api.StmtExecute(Service, stmt, Error, type == OCI_STMT_SELECT ? 0 : 1, 0,
                                     nullptr, nullptr, OCI_DEFAULT);
    // Warnings other than the compile error pass silently. For that one, Raise reads the same
    // record again and throws it.
    if (rc == OCI_SUCCESS_WITH_INFO) {
        sb4 code = 0;
        Api.ErrorGet(Error, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR);
        // A stored unit that does not compile is an error of the script, not a success.
        if (code == CompiledWithErrorsCode)
            Raise(OCI_ERROR);
    } else {
        Check(rc);
    }

    TDbResult result;
    if (type == OCI_STMT_SELECT) {
        Fetch(stmt, result);
    } else {
        ub4 rows = 0;
        Api.AttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, Error);
        result.RowsProcessed = rows;
        // Each bound variable becomes a column, in bind order, labelled as a string. Its value
        // keeps the type it was bound with.
        if (plsql && !buffers.empty()) {
            std::vector<TVariant> row;
            for (const TBindBuffer& b : buffers) {
                result.Columns.push_back({b.Name, TFieldType::ftString, 0});
                row.push_back(BoundValue(b));
            }
            result.Rows.push_back(std::move(row));
        }
    }
    result.Feedback = Feedback(sql, type, result.RowsProcessed);
    return result;
}

void TOraConnection::Commit() {
    CheckAlive();
    Check(Api.TransCommit(Service, Error, OCI_DEFAULT));
}

void TOraConnection::Rollback() {
    CheckAlive();
    Check(Api.TransRollback(Service, Error, OCI_DEFAULT));
}

void TOraConnection::Savepoint(const std::string& name) {
    // The name is inserted into the SQL text as given and runs through Execute, so it passes the
    // same alive check and error handling.
    Execute("savepoint " + name, {});
}

void TOraConnection::RollbackToSavepoint(const std::string& name) {
    Execute("rollback to savepoint " + name, {});
}

// Each line costs one call of get_line. The loop ends when status is not 0, when the block fails
// (whose error is dropped), or when the session is lost.
std::vector<std::string> TOraConnection::TakeMessages() {
    std::vector<std::string> lines;
    while (!Lost) {
        TDbResult res;
        try {
            res = Execute(OutputLineBlock, {{"LINE", otString, ""}, {"STATUS", otInteger, 0}});
        } catch (const EOracleError&) {
            break;
        }
        if (res.Rows.empty() || res.Rows.front()[1].IsEmpty() ||
            res.Rows.front()[1].AsInteger() != 0)
            break;
        lines.push_back(res.Rows.front()[0].AsString());
    }
    return lines;
}

void TOraConnection::SetStatementCacheSize(int size) {
    CheckAlive();
    // Negative sizes are sent as 0.
    ub4 value = size < 0 ? 0 : static_cast<ub4>(size);
    Check(Api.AttrSet(Service, OCI_HTYPE_SVCCTX, &value, sizeof value, OCI_ATTR_STMTCACHESIZE,
                      Error));
}

} // namespace tarvel
