/*
 * Splits a SQL*Plus script into the commands to run, walking it left to right: each step skips
 * blanks, gathers leading comments, then decides from the first line and first words whether the
 * piece is a one-line SQL*Plus command, an EXEC call, a PL/SQL block or plain SQL. StartsBlock
 * picks how a command ends and CommandEnd finds that end; both rely on SkipSqlSegment to pass over
 * quoted texts and comments, so a ";" or "/" inside them ends nothing. IsSqlPlusCommand also
 * serves on its own to tell which commands SQL*Plus carries out itself.
 */
#include "db/oracle/SqlPlusScript.h"

#include "core/StringUtils.h"
#include "db/SqlText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace tarvel {

namespace {

// Abbreviations are listed as words of their own, since matching is exact on the upper-cased first
// word: "COL" matches, "COLU" does not.
constexpr std::array<std::string_view, 31> SqlPlusWords = {
    "ACCEPT", "ACC",    "BREAK",  "BTITLE",   "CLEAR",    "COLUMN",   "COL",     "CONNECT",
    "CONN",   "DEFINE", "DEF",    "DESCRIBE", "DESC",     "EXIT",     "HOST",    "PAUSE",
    "PRINT",  "PROMPT", "PRO",    "QUIT",     "SET",      "SHOW",     "SHO",     "SPOOL",
    "SPO",    "START",  "TIMING", "TTITLE",   "UNDEFINE", "VARIABLE", "WHENEVER"};

constexpr std::array<std::string_view, 7> StoredUnits = {
    "PROCEDURE", "FUNCTION", "PACKAGE", "TRIGGER", "TYPE", "LIBRARY", "JAVA"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool IsWordChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // "$" and "#" count as word characters, so "SYS$X" is read as one word.
    return std::isalnum(u) || c == '_' || c == '$' || c == '#';
}

std::size_t LineEnd(const std::string& s, std::size_t pos) {
    const std::size_t end = s.find('\n', pos);
    return end == std::string::npos ? s.size() : end;
}

// The words at pos, upper-cased, up to count of them, on any lines.
std::vector<std::string> WordsAt(const std::string& s, std::size_t pos, std::size_t count) {
    std::vector<std::string> words;
    // Words are read across line breaks and stop at the first other character: "CREATE OR\nREPLACE
    // PACKAGE p" gives five words, "DECLARE -- x" gives only DECLARE.
    while (pos < s.size() && words.size() < count) {
        if (IsBlank(s[pos])) {
            ++pos;
            continue;
        }
        if (!IsWordChar(s[pos]))
            break;
        std::size_t end = pos;
        while (end < s.size() && IsWordChar(s[end]))
            ++end;
        words.push_back(AsciiUpperCase(s.substr(pos, end - pos)));
        pos = end;
    }
    return words;
}

bool Contains(const auto& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool IsLineStart(const std::string& s, std::size_t pos) {
    return pos == 0 || s[pos - 1] == '\n';
}

bool IsSlashLine(const std::string& s, std::size_t pos) {
    // Only a line holding "/" and blanks ends a command; the "/" in "a / b" is division.
    return IsLineStart(s, pos) &&
           Trim(std::string_view(s).substr(pos, LineEnd(s, pos) - pos)) == "/";
}

bool StartsBlock(const std::string& s, std::size_t pos) {
    // "<<" opens a labelled block.
    if (s.compare(pos, 2, "<<") == 0)
        return true;
    // Five words are enough for CREATE OR REPLACE EDITIONABLE plus the unit. Example: "create or
    // replace package body x" skips OR REPLACE, finds PACKAGE at index 3 and returns true; "CREATE
    // TABLE t" returns false.
    const auto words = WordsAt(s, pos, 5);
    if (words.empty())
        return false;
    if (words[0] == "DECLARE" || words[0] == "BEGIN")
        return true;
    if (words[0] != "CREATE")
        return false;
    std::size_t i = 1;
    if (i + 1 < words.size() && words[i] == "OR" && words[i + 1] == "REPLACE")
        i += 2;
    if (i < words.size() && (words[i] == "EDITIONABLE" || words[i] == "NONEDITIONABLE"))
        ++i;
    return i < words.size() && Contains(StoredUnits, words[i]);
}

// A SQL or PL/SQL command from pos; returns where its text ends and where reading goes on.
std::pair<std::size_t, std::size_t> CommandEnd(const std::string& s, std::size_t pos, bool block) {
    std::size_t i = pos;
    while (i < s.size()) {
        // Checked before segments at each position, but it matches only at a line start; the text
        // ends where the slash line begins and reading goes on after its newline, or at the
        // script's end when it is the last line.
        if (IsSlashLine(s, i))
            return {i, std::min(s.size(), LineEnd(s, i) + 1)};
        // Quoted texts and comments are jumped over whole, so their contents end nothing.
        TSqlSegment seg = SkipSqlSegment(s, i);
        if (seg.Kind != TSqlSegment::None) {
            i = seg.End;
            continue;
        }
        // Inside a block ";" ends inner statements, so only a slash line or the script's end
        // closes it.
        if (!block && s[i] == ';')
            return {i, i + 1};
        ++i;
    }
    // A command with no terminator runs to the end of the script.
    return {s.size(), s.size()};
}

} // namespace

bool IsSqlPlusCommand(const std::string& command) {
    // Example: "@setup.sql" is true at once; "set transaction read only" reads SET, TRANSACTION
    // and is false; "prompt hi" is true.
    const std::string text(Trim(command));
    if (!text.empty() && text[0] == '@')
        return true;
    const auto words = WordsAt(text, 0, 2);
    if (words.empty() || !Contains(SqlPlusWords, words[0]))
        return false;
    // A bare "SET" with no second word counts as SQL*Plus.
    if (words[0] == "SET" && words.size() > 1)
        return words[1] != "TRANSACTION" && words[1] != "ROLE" && words[1] != "CONSTRAINT" &&
               words[1] != "CONSTRAINTS";
    return true;
}

std::vector<std::string> SplitSqlPlusScript(const std::string& s) {
    std::vector<std::string> commands;
    std::size_t pos = 0;
    std::size_t commentStart = std::string::npos; // leading comments of the next command
    while (pos < s.size()) {
        if (IsBlank(s[pos])) {
            ++pos;
            continue;
        }
        // Only comments are gathered here; any other segment, a quoted text too, starts a command.
        const TSqlSegment seg = SkipSqlSegment(s, pos);
        if (seg.Kind == TSqlSegment::Comment) {
            if (commentStart == std::string::npos)
                commentStart = pos;
            pos = seg.End;
            continue;
        }
        const std::size_t lineEnd = LineEnd(s, pos);
        const std::string line = std::string(Trim(std::string_view(s).substr(pos, lineEnd - pos)));
        const auto words = WordsAt(s, pos, 1);
        const std::string first = words.empty() ? "" : words[0];
        // A lone "/", a REM line and a SQL*Plus command all take the rest of the line; pos stops
        // at the newline, which the next round skips. Clearing commentStart drops comments that
        // led up to such a line.
        if (line == "/" || first == "REM" || first == "REMARK" || IsSqlPlusCommand(line)) {
            if (line != "/" && first != "REM" && first != "REMARK")
                commands.push_back(line);
            commentStart = std::string::npos;
            pos = lineEnd;
            continue;
        }
        if (first == "EXEC" || first == "EXECUTE") {
            // first is upper-cased but as long as the word in line, which starts with it. Example:
            // "exec pkg.run(1);" gives "begin pkg.run(1); end;".
            std::string call = std::string(Trim(std::string_view(line).substr(first.size())));
            while (!call.empty() && (call.back() == ';' || IsBlank(call.back())))
                call.pop_back();
            commands.push_back("begin " + call + "; end;");
            commentStart = std::string::npos;
            pos = lineEnd;
            continue;
        }
        // A block keeps its inner ";" and ends at a slash line; plain SQL ends at the first ";"
        // outside quotes and comments.
        const auto [end, next] = CommandEnd(s, pos, StartsBlock(s, pos));
        const std::size_t start = commentStart == std::string::npos ? pos : commentStart;
        // The text starts at the first leading comment, so comments travel with their command; the
        // terminator is left out.
        std::string text = std::string(Trim(std::string_view(s).substr(start, end - start)));
        // end == pos means nothing before the terminator, as for a lone ";", so neither it nor its
        // leading comments become a command.
        if (end > pos)
            commands.push_back(std::move(text));
        commentStart = std::string::npos;
        pos = next;
    }
    return commands;
}

} // namespace tarvel
