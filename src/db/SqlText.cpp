/*
 * Scans SQL text for the stretches that are not code, and for the bind variables in what is left.
 * SkipSqlSegment looks at one position and reports where a comment or quoted literal starting
 * there ends, or returns that same position with kind None. FindVariableRefs walks the text with
 * it and steps over every such segment, so a colon inside a string or comment is never taken for a
 * variable. FindVariables reduces those references to distinct upper-cased names, in the order
 * each first appears.
 */
#include "db/SqlText.h"

#include "core/StringUtils.h"

#include <algorithm>

namespace tarvel {

namespace {

bool IsNameStart(unsigned char c) {
    // Every byte from 0x80 up counts as a letter, so each byte of a multi-byte UTF-8 character can
    // start or continue a name.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}

// Length of the dollar-quote opener at i ("$$" or "$tag$"), 0 when there is none.
std::size_t DollarTagLength(const std::string& s, std::size_t i) {
    // Without this check, the tail of v$session would be read as the dollar quote "$session" and
    // quote the rest of the statement.
    if (i > 0 && IsNameChar(static_cast<unsigned char>(s[i - 1])))
        return 0; // "$" inside a name such as v$session
    std::size_t j = i + 1;
    // "$$" is the empty tag and is accepted even when a name follows it.
    if (j < s.size() && s[j] == '$')
        return 2;
    // A tag must start like a name, so "$1" and "$ " are not quote openers and the caller gets
    // kind None.
    if (j >= s.size() || !IsNameStart(static_cast<unsigned char>(s[j])))
        return 0;
    while (j < s.size() && IsNameChar(static_cast<unsigned char>(s[j])) && s[j] != '$')
        ++j;
    // The result counts both dollars. For "$tag$body$tag$" at 0 it is 5, and SkipSqlSegment then
    // looks for the next "$tag$" after it.
    return j < s.size() && s[j] == '$' ? j - i + 1 : 0;
}

// In an Oracle q-quote such as q'[...]', a bracket opener is closed by its partner. Any other
// delimiter, as in q'!...!', closes itself.
char OracleQuoteCloser(char open) {
    switch (open) {
    case '[':
        return ']';
    case '{':
        return '}';
    case '(':
        return ')';
    case '<':
        return '>';
    default:
        return open;
    }
}

} // namespace

// The caller must pass i < s.size(). The returned End lies one past the segment, or at s.size()
// when the segment is never closed. Kind None means nothing starts at i and End equals i.
TSqlSegment SkipSqlSegment(const std::string& s, std::size_t i) {
    const std::size_t n = s.size();
    const char c = s[i];
    const bool prevIsName = i > 0 && IsNameChar(static_cast<unsigned char>(s[i - 1]));
    // A line comment ends just after its newline. With no newline it runs to the end of the text.
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        std::size_t end = s.find('\n', i);
        return {end == std::string::npos ? n : end + 1, TSqlSegment::Comment};
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        int depth = 1;
        std::size_t j = i + 2;
        while (j < n && depth > 0) {
            const bool pair = j + 1 < n;
            if (pair && s[j] == '/' && s[j + 1] == '*') {
                ++depth;
                j += 2;
            } else if (pair && s[j] == '*' && s[j + 1] == '/') {
                --depth;
                j += 2;
            } else {
                ++j;
            }
        }
        return {j, TSqlSegment::Comment};
    }
    // A q or Q that ends a name, as in "seq'", does not open a q-quote. The body starts after the
    // delimiter and ends at the first closer that a quote directly follows.
    if ((c == 'q' || c == 'Q') && !prevIsName && i + 2 < n && s[i + 1] == '\'') {
        const char closer = OracleQuoteCloser(s[i + 2]);
        std::size_t j = i + 3;
        while (j + 1 < n && !(s[j] == closer && s[j + 1] == '\''))
            ++j;
        return {std::min(n, j + 2), TSqlSegment::Quoted};
    }
    // In E'...' strings, a backslash skips the next character and a doubled quote is part of the
    // text. So E'it\'s' and E'it''s' each end at their last quote.
    if ((c == 'e' || c == 'E') && !prevIsName && i + 1 < n && s[i + 1] == '\'') {
        std::size_t j = i + 2;
        while (j < n) {
            if (s[j] == '\\') {
                j += 2;
            } else if (s[j] == '\'') {
                if (j + 1 < n && s[j + 1] == '\'') {
                    j += 2;
                } else {
                    return {j + 1, TSqlSegment::Quoted};
                }
            } else {
                ++j;
            }
        }
        return {n, TSqlSegment::Quoted};
    }
    if (c == '\'' || c == '"') {
        // A doubled quote reads as two strings in a row, which skips it just the same.
        std::size_t end = s.find(c, i + 1);
        return {end == std::string::npos ? n : end + 1, TSqlSegment::Quoted};
    }
    // A lone "$" or one inside a name is left to the caller as ordinary text.
    if (c == '$') {
        std::size_t tagLen = DollarTagLength(s, i);
        if (tagLen == 0)
            return {i, TSqlSegment::None};
        std::string tag = s.substr(i, tagLen);
        // The closing tag must match the opener exactly, so "$a$ x $b$ y $a$" quotes everything up
        // to the second "$a$".
        std::size_t end = s.find(tag, i + tagLen);
        return {end == std::string::npos ? n : end + tagLen, TSqlSegment::Quoted};
    }
    return {i, TSqlSegment::None};
}

// Each reference keeps the colon's offset, a length that includes the colon, and the upper-cased
// name. For "select :id from t" that is offset 7, length 3, name "ID".
std::vector<TVariableRef> FindVariableRefs(const std::string& s) {
    std::vector<TVariableRef> refs;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        TSqlSegment seg = SkipSqlSegment(s, i);
        if (seg.Kind != TSqlSegment::None) {
            i = seg.End;
            continue;
        }
        if (s[i] != ':') {
            ++i;
            continue;
        }
        // "::" (a cast) and ":=" (a PL/SQL assignment) are passed over as a pair, so neither
        // yields a variable.
        if (i + 1 < n && (s[i + 1] == ':' || s[i + 1] == '=')) {
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        if (j < n && IsNameStart(static_cast<unsigned char>(s[j]))) {
            while (j < n && IsNameChar(static_cast<unsigned char>(s[j])))
                ++j;
            refs.push_back({i, j - i, AsciiUpperCase(s.substr(i + 1, j - i - 1))});
        }
        // A colon followed by something that cannot start a name, such as ":1" or ": x", yields no
        // reference and scanning resumes just after it.
        i = j;
    }
    return refs;
}

// Names are compared after upper-casing, so ":Id" and ":ID" give one entry. The linear search
// suits the few variables a statement holds.
std::vector<std::string> FindVariables(const std::string& sql) {
    std::vector<std::string> names;
    for (auto& ref : FindVariableRefs(sql))
        if (std::find(names.begin(), names.end(), ref.Name) == names.end())
            names.push_back(ref.Name);
    return names;
}

} // namespace tarvel
