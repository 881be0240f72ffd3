/*
 * Declares what the Oracle driver needs from the client's C interface: fixed-width integer
 * aliases, opaque handle structs, constants, and function-pointer types. TOciApi gathers one
 * pointer per entry point. Nothing here links against the client library. TOciLibrary fills
 * TOciApi from a library opened at run time, and TOraConnection calls through it, handing handles
 * back exactly as the client returned them. The constants matter only as arguments to those calls
 * and as values compared against their results.
 */
#pragma once

// The part of the Oracle Call Interface this driver uses, declared from its documented C
// interface: the handle types are opaque, integers keep their documented widths, and every
// entry point is a C function of the client library that the driver looks up at run time.

#include <cstddef>
#include <cstdint>

namespace tarvel::oci {

using ub1 = std::uint8_t;
using sb1 = std::int8_t;
using ub2 = std::uint16_t;
using sb2 = std::int16_t;
using ub4 = std::uint32_t;
using sb4 = std::int32_t;
using ub8 = std::uint64_t;
using sword = int;
using OraText = unsigned char;
using boolean = int;

// These are declared and never defined. Code can hold and pass pointers to them but cannot create,
// copy or look inside one; every handle comes from a client call such as HandleAlloc or
// DescriptorAlloc.
struct OCIEnv;
struct OCIError;
struct OCISvcCtx;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIParam;
struct OCILobLocator;
struct OCISnapshot;

// Return codes.
constexpr sword OCI_SUCCESS = 0;
// TOraConnection::Check treats this as success. Execute still reads the attached error record, to
// catch a stored unit that compiled with errors.
constexpr sword OCI_SUCCESS_WITH_INFO = 1;
// Check lets this through too. Fetch tests for it before Check, to end its row loop.
constexpr sword OCI_NO_DATA = 100;
// Raise is handed this when a success-with-info turns out to be a compile error, so the error
// record is read as for any failure.
constexpr sword OCI_ERROR = -1;
// For this code Raise throws at once, without asking the error handle for any text.
constexpr sword OCI_INVALID_HANDLE = -2;

// Modes and flags.
constexpr ub4 OCI_DEFAULT = 0;
constexpr ub4 OCI_THREADED = 1;
// A mode bit for Logon2. The statement cache it enables is sized through OCI_ATTR_STMTCACHESIZE on
// the service context.
constexpr ub4 OCI_LOGON2_STMTCACHE = 4;
// Passed as the language argument of StmtPrepare2, so the text is parsed in the server's own
// syntax.
constexpr ub4 OCI_NTV_SYNTAX = 1;
// The orientation for StmtFetch2. Fetch asks for one row at a time this way, and prefetching keeps
// that from costing a round trip per row.
constexpr ub2 OCI_FETCH_NEXT = 2;

// Handle and descriptor types.
constexpr ub4 OCI_HTYPE_ENV = 1;
// HandleFree must be told the type of the handle it frees. The connection's destructor frees its
// error handle as this type.
constexpr ub4 OCI_HTYPE_ERROR = 2;
constexpr ub4 OCI_HTYPE_SVCCTX = 3;
constexpr ub4 OCI_HTYPE_STMT = 4;
// LOB locators are allocated and freed under this descriptor type, both for bound temporaries and
// for fetched LOB columns.
constexpr ub4 OCI_DTYPE_LOB = 50;
// Fetch frees each column descriptor from ParamGet under this type once it has read its
// attributes.
constexpr ub4 OCI_DTYPE_PARAM = 53;

// Attributes.
constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
// Fetch reads these column attributes from each parameter descriptor. Type, size, precision and
// scale together choose the buffer kind and its room.
constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
constexpr ub4 OCI_ATTR_NAME = 4;
constexpr ub4 OCI_ATTR_PRECISION = 5;
constexpr ub4 OCI_ATTR_SCALE = 6;
// Read after a DML statement runs, to get the rows it touched. If the read fails, the count stays
// 0.
constexpr ub4 OCI_ATTR_ROW_COUNT = 9;
// Set only on query statements, before they are executed.
constexpr ub4 OCI_ATTR_PREFETCH_ROWS = 11;
// The number of select-list columns. Fetch creates exactly this many column buffers.
constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;
// Read right after prepare. It decides binding room, prefetch, the execute iteration count, and
// the feedback text.
constexpr ub4 OCI_ATTR_STMT_TYPE = 24;
// Set on the service context, not on a statement handle.
constexpr ub4 OCI_ATTR_STMTCACHESIZE = 176;
constexpr ub4 OCI_ATTR_CHAR_SIZE = 286;

// Statement types (OCI_ATTR_STMT_TYPE).
constexpr ub2 OCI_STMT_SELECT = 1;
// These are the kinds OCI_ATTR_STMT_TYPE reports. Feedback turns each into a SQL*Plus-style line;
// BEGIN, DECLARE and CALL mark PL/SQL, whose bound values come back as a row.
constexpr ub2 OCI_STMT_UPDATE = 2;
constexpr ub2 OCI_STMT_DELETE = 3;
constexpr ub2 OCI_STMT_INSERT = 4;
constexpr ub2 OCI_STMT_CREATE = 5;
constexpr ub2 OCI_STMT_DROP = 6;
constexpr ub2 OCI_STMT_ALTER = 7;
constexpr ub2 OCI_STMT_BEGIN = 8;
constexpr ub2 OCI_STMT_DECLARE = 9;
constexpr ub2 OCI_STMT_CALL = 10;
constexpr ub2 OCI_STMT_MERGE = 16;

// External data types.
constexpr ub2 SQLT_CHR = 1;
// Fetch maps every column type onto one of seven buffer types: SQLT_INT, SQLT_FLT, SQLT_DAT,
// SQLT_CHR, SQLT_BIN, SQLT_CLOB and SQLT_BLOB. Any type not listed here is read as SQLT_CHR text.
constexpr ub2 SQLT_NUM = 2;
constexpr ub2 SQLT_INT = 3;
constexpr ub2 SQLT_FLT = 4;
constexpr ub2 SQLT_STR = 5;
constexpr ub2 SQLT_LNG = 8;
// The seven-byte DATE form that PackDate and UnpackDate convert. Timestamp columns are fetched in
// this form too, so their fractions of a second and time zones are not kept.
constexpr ub2 SQLT_DAT = 12;
constexpr ub2 SQLT_BFLOAT = 21;
constexpr ub2 SQLT_BDOUBLE = 22;
constexpr ub2 SQLT_BIN = 23;
constexpr ub2 SQLT_LBI = 24;
constexpr ub2 SQLT_AFC = 96;
constexpr ub2 SQLT_IBFLOAT = 100;
constexpr ub2 SQLT_IBDOUBLE = 101;
constexpr ub2 SQLT_CLOB = 112;
constexpr ub2 SQLT_BLOB = 113;
constexpr ub2 SQLT_DATE = 184;
constexpr ub2 SQLT_TIMESTAMP = 187;
constexpr ub2 SQLT_TIMESTAMP_TZ = 188;
constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;

// LOBs.
constexpr ub1 OCI_TEMP_BLOB = 1;
// The temporary LOB kinds. TemporaryLob picks BLOB for binary content and CLOB otherwise.
constexpr ub1 OCI_TEMP_CLOB = 2;
// Temporary LOBs live for the whole session unless freed. Execute frees the ones it creates when
// its statement is released.
constexpr ub2 OCI_DURATION_SESSION = 10;
// Every LOB read and write here uses this character-set form with one-piece mode, so each transfer
// is a single call.
constexpr ub1 SQLCS_IMPLICIT = 1;
constexpr ub1 OCI_ONE_PIECE = 0;

// The client character set the driver asks for: AL32UTF8.
constexpr ub2 AL32UTF8 = 873;

// Entry points, by their exported names.
using OCIEnvNlsCreate_t = sword (*)(OCIEnv** envp, ub4 mode, void* ctxp,
                                    void* (*malocfp)(void*, size_t),
                                    void* (*ralocfp)(void*, void*, size_t),
                                    void (*mfreefp)(void*, void*), size_t xtramemSz,
                                    void** usrmempp, ub2 charset, ub2 ncharset);
using OCIHandleAlloc_t = sword (*)(const void* parenth, void** hndlpp, ub4 type, size_t xtramemSz,
                                   void** usrmempp);
using OCIHandleFree_t = sword (*)(void* hndlp, ub4 type);
using OCIDescriptorAlloc_t = sword (*)(const void* parenth, void** descpp, ub4 type,
                                       size_t xtramemSz, void** usrmempp);
using OCIDescriptorFree_t = sword (*)(void* descp, ub4 type);
using OCIErrorGet_t = sword (*)(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                                OraText* bufp, ub4 bufsiz, ub4 type);
using OCILogon2_t = sword (*)(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp,
                              const OraText* username, ub4 unameLen, const OraText* password,
                              ub4 passwdLen, const OraText* dbname, ub4 dbnameLen, ub4 mode);
using OCILogoff_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp);
using OCIAttrGet_t = sword (*)(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                               ub4 attrtype, OCIError* errhp);
using OCIAttrSet_t = sword (*)(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                               ub4 attrtype, OCIError* errhp);
using OCIStmtPrepare2_t = sword (*)(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp,
                                    const OraText* stmt, ub4 stmtLen, const OraText* key,
                                    ub4 keyLen, ub4 language, ub4 mode);
using OCIStmtRelease_t = sword (*)(OCIStmt* stmtp, OCIError* errhp, const OraText* key, ub4 keyLen,
                                   ub4 mode);
using OCIStmtExecute_t = sword (*)(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                                   ub4 rowoff, const OCISnapshot* snapIn, OCISnapshot* snapOut,
                                   ub4 mode);
using OCIStmtFetch2_t = sword (*)(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                  sb4 fetchOffset, ub4 mode);
using OCIParamGet_t = sword (*)(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                                ub4 pos);
using OCIBindByName_t = sword (*)(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                  const OraText* placeholder, sb4 placehLen, void* valuep,
                                  sb4 valueSz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep,
                                  ub4 maxarrLen, ub4* curelep, ub4 mode);
using OCIDefineByPos_t = sword (*)(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                                   void* valuep, sb4 valueSz, ub2 dty, void* indp, ub2* rlenp,
                                   ub2* rcodep, ub4 mode);
using OCITransCommit_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
using OCITransRollback_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
using OCILobCreateTemporary_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                          ub2 csid, ub1 csfrm, ub1 lobtype, boolean cache,
                                          ub2 duration);
using OCILobFreeTemporary_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
using OCILobGetLength2_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                     ub8* lenp);
using OCILobRead2_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                ub8* byteAmtp, ub8* charAmtp, ub8 offset, void* bufp, ub8 bufl,
                                ub1 piece, void* ctxp, void* cbfp, ub2 csid, ub1 csfrm);
using OCILobWrite2_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                 ub8* byteAmtp, ub8* charAmtp, ub8 offset, void* bufp, ub8 buflen,
                                 ub1 piece, void* ctxp, void* cbfp, ub2 csid, ub1 csfrm);

// The entry points resolved from one loaded client library.
struct TOciApi {
    // Each member starts null. The TOciLibrary constructor sets every one of them and throws if
    // any entry point is missing, so a constructed library has all of them filled in.
    OCIEnvNlsCreate_t EnvNlsCreate = nullptr;
    OCIHandleAlloc_t HandleAlloc = nullptr;
    OCIHandleFree_t HandleFree = nullptr;
    OCIDescriptorAlloc_t DescriptorAlloc = nullptr;
    OCIDescriptorFree_t DescriptorFree = nullptr;
    OCIErrorGet_t ErrorGet = nullptr;
    OCILogon2_t Logon2 = nullptr;
    OCILogoff_t Logoff = nullptr;
    OCIAttrGet_t AttrGet = nullptr;
    OCIAttrSet_t AttrSet = nullptr;
    OCIStmtPrepare2_t StmtPrepare2 = nullptr;
    OCIStmtRelease_t StmtRelease = nullptr;
    OCIStmtExecute_t StmtExecute = nullptr;
    OCIStmtFetch2_t StmtFetch2 = nullptr;
    OCIParamGet_t ParamGet = nullptr;
    OCIBindByName_t BindByName = nullptr;
    OCIDefineByPos_t DefineByPos = nullptr;
    OCITransCommit_t TransCommit = nullptr;
    OCITransRollback_t TransRollback = nullptr;
    OCILobCreateTemporary_t LobCreateTemporary = nullptr;
    OCILobFreeTemporary_t LobFreeTemporary = nullptr;
    OCILobGetLength2_t LobGetLength2 = nullptr;
    OCILobRead2_t LobRead2 = nullptr;
    OCILobWrite2_t LobWrite2 = nullptr;
};

} // namespace tarvel::oci
