#pragma once

// The control side of the OCI stand-in library: the tests script its answers and read what the
// driver asked of it. Rules match every statement whose text contains `match`.
extern "C" {
// Forgets rules, log and the logon error; sessions that are open stay open.
void StandInReset();
// kind "rows": data is a result table, a first line of columns NAME:TYPE (TYPE one of NUMBER,
//   INTEGER, VARCHAR2, DATE, CLOB, BLOB) and a line per row, cells split by '|', "~" for null,
//   "#LEN=n" for a LOB that claims n characters without holding them;
// kind "error": data is "code|message", the execution fails with it;
// kind "warning": data is "code|message", the execution succeeds with that information;
// kind "out": data is "NAME=value", a variable of the PL/SQL block receives the value;
// kind "output": data is a line the block writes with DBMS_OUTPUT;
// kind "lose": the server goes away while the statement runs.
void StandInRule(const char* match, const char* kind, const char* data);
// The next logons fail with this error; code 0 lets them through again.
void StandInLogonError(int code, const char* message);
// One line per call of interest: "logon …", "prepare …", "bind :NAME type=… value=…",
// "execute", "fetch row n", "fetch end", "commit", "rollback", "lob …", "cache …", "logoff".
// Line breaks inside texts read
// "\r" and "\n".
const char* StandInLog();
// Handles, descriptors and statements allocated and not yet freed.
int StandInOpenHandles();
}
