#pragma once

#include <string>
#include <vector>

namespace tarvel {

// The output line of a SQL*Plus command that is not sent to the server.
inline constexpr const char* SqlPlusSkippedText = "Команду SQL*Plus пропущено.";

// Splits a script the way SQL*Plus reads it:
// - a SQL command ends at ";" (left out of its text) or at a line holding only "/";
// - a PL/SQL block (DECLARE, BEGIN, CREATE [OR REPLACE] PROCEDURE|FUNCTION|PACKAGE|TRIGGER|
//   TYPE|LIBRARY|JAVA) runs up to a line holding only "/", or to the end of the script;
// - quoted texts (q-quotes too) and comments are passed over whole; REM lines are dropped;
// - a SQL*Plus command (SET, PROMPT, SPOOL, WHENEVER, …) is a command of its own, one line;
// - EXEC[UTE] text becomes the block "begin text; end;";
// - a "/" with nothing before it does not run the previous command again.
// Leading comments stay with the command that follows; pieces of comments alone are dropped.
std::vector<std::string> SplitSqlPlusScript(const std::string& script);

// True for a command SQL*Plus carries out itself (SET, PROMPT, SPOOL, WHENEVER, @file, …);
// SET TRANSACTION, SET ROLE and SET CONSTRAINTS are SQL.
bool IsSqlPlusCommand(const std::string& command);

} // namespace tarvel
