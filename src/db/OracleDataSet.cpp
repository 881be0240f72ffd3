/*
 * Holds a query's result in memory as rows that callers browse, edit, insert and delete through a
 * cursor, and writes each change back. Open runs the query once, builds one TField per column, and
 * copies each row into both Values and OldValues. Edit, Insert and Delete first post any pending
 * change through CheckBrowse. Post and Delete then write the row at once; with CachedUpdates they
 * instead mark it ('I', 'U') or keep it in Deleted for ApplyCachedUpdates. Writing goes to
 * OnApplyRecord when that handles the row, else to SQL generated on UpdatingTable and KeyFields.
 */
#include "db/OracleDataSet.h"

#include "core/StringUtils.h"
#include "db/OracleSession.h"

namespace tarvel {

namespace {

constexpr const char* NotEditingText = "Dataset not in edit or insert mode";
constexpr const char* InactiveText = "Cannot perform this operation on a closed dataset";
constexpr const char* NoRowText = "No current record";
constexpr const char* NoKeyText = "Cannot write the row: no updating table or key fields";

} // namespace

// Position is the column's index into each row's Values, so it holds only for the Fields built by
// the Open that made it.
TField::TField(TOracleDataSet& owner, int index, const TDbColumn& column)
    : Owner(&owner), Position(index), Name(column.Name), Type(column.Type), Length(column.Size) {}

// Reads the current row, which during a delete is the row being applied; raises at Eof.
TVariant TField::Value() const {
    return Owner->Current().Values.at(Position);
}

// Writes straight into the current row, which is why Edit keeps a Saved copy for Cancel to put
// back.
void TField::SetValue(const TVariant& value) {
    if (Owner->State != TDataSetState::dsEdit && Owner->State != TDataSetState::dsInsert)
        throw Exception(NotEditingText);
    Owner->Current().Values.at(Position) = value;
}

// RejectedChars is checked before the type. Float columns accept exponent and both decimal
// separators, as in "1,5E3"; integer columns accept only digits and signs.
bool TField::IsValidChar(char c) const {
    if (RejectedChars.find(c) != std::string::npos)
        return false;
    switch (Type) {
    case TFieldType::ftInteger:
        return (c >= '0' && c <= '9') || c == '+' || c == '-';
    case TFieldType::ftFloat:
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == 'E' ||
               c == 'e';
    default:
        return true;
    }
}

TOracleDataSet::TOracleDataSet(TOracleSession* session) : Session(session), Query(session) {}

TOracleDataSet::~TOracleDataSet() = default;

// Closing first drops the Fields and Rows of the old text so they never pair with the new one.
void TOracleDataSet::SetSQL(const std::string& text) {
    Close();
    Query.SetSQL(text);
}

void TOracleDataSet::CheckActive() const {
    if (!Active())
        throw Exception(InactiveText);
}

// While a row is being applied it is no longer in Rows, and Applying points at it instead; the
// cast lifts the const of that pointer.
TOracleDataSet::TRow& TOracleDataSet::Current() {
    if (Applying)
        return const_cast<TRow&>(*Applying);
    if (Cursor >= Rows.size())
        throw Exception(NoRowText);
    return Rows[Cursor];
}

const TOracleDataSet::TRow& TOracleDataSet::Current() const {
    return const_cast<TOracleDataSet*>(this)->Current();
}

void TOracleDataSet::Open() {
    if (Active())
        return;
    // Copied on each Open, so a Session changed since construction is the one used.
    Query.Session = Session;
    Query.Execute();
    const TDbResult& result = Query.Rows();
    Fields.clear();
    for (std::size_t i = 0; i < result.Columns.size(); ++i)
        Fields.push_back(std::make_unique<TField>(*this, static_cast<int>(i), result.Columns[i]));
    Rows.clear();
    Deleted.clear();
    for (const auto& values : result.Rows)
        Rows.push_back({values, values, 0, ""});
    // Rows are fetched whole, so the query is done with once they are copied.
    Query.Close();
    Cursor = 0;
    State = TDataSetState::dsBrowse;
    FieldsCreatedHook();
    AfterOpenHook();
}

void TOracleDataSet::Close() {
    if (!Active())
        return;
    Rows.clear();
    Deleted.clear();
    Fields.clear();
    Cursor = 0;
    State = TDataSetState::dsInactive;
    AfterCloseHook();
}

void TOracleDataSet::First() {
    CheckBrowse();
    Cursor = 0;
}

void TOracleDataSet::Next() {
    CheckBrowse();
    // Cursor stops at Rows.size(), the Eof position: with 3 rows it goes 0, 1, 2, 3 and then stays
    // at 3.
    if (Cursor < Rows.size())
        ++Cursor;
}

bool TOracleDataSet::Eof() const {
    return Cursor >= Rows.size();
}

bool TOracleDataSet::IsEmpty() const {
    return Rows.empty();
}

int TOracleDataSet::RecordCount() const {
    return static_cast<int>(Rows.size());
}

// Compares as strings, so the number 5 finds "5". The first match wins; with no match the cursor
// stays where it was.
bool TOracleDataSet::Locate(const std::string& keyField, const TVariant& value) {
    CheckBrowse();
    const int field = FieldByName(keyField).Index();
    const std::string wanted = value.AsString();
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].Values[field].AsString() == wanted) {
            Cursor = i;
            return true;
        }
    return false;
}

void TOracleDataSet::CheckBrowse() {
    CheckActive();
    // Leaving edit or insert posts the pending row, so navigation and new changes never drop an
    // unposted edit.
    if (State != TDataSetState::dsBrowse)
        Post();
}

bool TOracleDataSet::CanModify() const {
    return Active() && !ReadOnly;
}

void TOracleDataSet::Edit() {
    CheckBrowse();
    if (State == TDataSetState::dsEdit)
        return;
    BeforeEditHook();
    // The whole row, old values and mark included, so Cancel restores it exactly.
    Saved = Current();
    State = TDataSetState::dsEdit;
    AfterChangeHook();
}

void TOracleDataSet::Insert() {
    CheckBrowse();
    BeforeInsertHook();
    TRow row;
    row.Values.assign(Fields.size(), TVariant::Null());
    row.OldValues = row.Values;
    // Marked as an insert from the start, so Post keeps it an insert and Delete knows it was never
    // written.
    row.Change = 'I';
    if (Cursor > Rows.size())
        Cursor = Rows.size();
    // The new row goes before the current one and becomes current, since Cursor is unchanged.
    Rows.insert(Rows.begin() + static_cast<std::ptrdiff_t>(Cursor), row);
    State = TDataSetState::dsInsert;
    AfterChangeHook();
}

void TOracleDataSet::Post() {
    CheckActive();
    if (State == TDataSetState::dsBrowse)
        return;
    if (BeforePost)
        BeforePost(*this);
    const char kind = State == TDataSetState::dsInsert ? 'I' : 'U';
    TRow& row = Current();
    // An existing mark is kept: a cached insert edited again before it is applied stays an insert.
    if (row.Change == 0)
        row.Change = kind;
    if (!CachedUpdates) {
        // If this raises, the state stays edit or insert and the mark stays, so the row can be
        // posted again or cancelled.
        ApplyRow(row.Change);
        row.Change = 0;
        // Refreshed after a write, so the next update's key condition looks for the values now
        // stored.
        row.OldValues = row.Values;
    }
    State = TDataSetState::dsBrowse;
    AfterChangeHook();
}

void TOracleDataSet::Cancel() {
    if (State == TDataSetState::dsEdit)
        Current() = Saved;
    else if (State == TDataSetState::dsInsert)
        Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(Cursor));
    if (Active())
        State = TDataSetState::dsBrowse;
}

void TOracleDataSet::Delete() {
    CheckBrowse();
    BeforeDeleteHook();
    // A copy, because erasing the row would leave a reference to it dangling; Applying points at
    // this copy while it is written.
    TRow row = Current();
    Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(Cursor));
    if (row.Change != 'I') { // a row never written needs no delete
        if (CachedUpdates) {
            Deleted.push_back(row);
        } else {
            Applying = &row;
            try {
                ApplyRow('D');
            } catch (...) {
                Applying = nullptr;
                // On failure the row goes back to its place before the error is rethrown, so the
                // data matches the database.
                Rows.insert(Rows.begin() + static_cast<std::ptrdiff_t>(Cursor), row);
                throw;
            }
            Applying = nullptr;
        }
    }
    AfterChangeHook();
}

TField* TOracleDataSet::FindField(const std::string& name) {
    for (auto& f : Fields)
        if (SameText(f->FieldName(), name))
            return f.get();
    return nullptr;
}

TField& TOracleDataSet::FieldByName(const std::string& name) {
    if (TField* f = FindField(name))
        return *f;
    throw Exception("Field '" + name + "' not found");
}

bool TOracleDataSet::UpdatesPending() const {
    if (!Deleted.empty())
        return true;
    for (const auto& r : Rows)
        if (r.Change)
            return true;
    return false;
}

const std::string& TOracleDataSet::RowId() const {
    return Current().RowId;
}

void TOracleDataSet::SetRowId(const std::string& rowId) {
    Current().RowId = rowId;
}

TVariant TOracleDataSet::OldValue(int field) const {
    return Current().OldValues.at(field);
}

bool TOracleDataSet::ApplyRecordHook(char kind) {
    // True when the handler wrote the row itself; without a handler the generated SQL runs.
    return OnApplyRecord && OnApplyRecord(*this, kind);
}

void TOracleDataSet::ApplyRow(char kind) {
    if (!Session)
        throw Exception("TOracleDataSet: no session");
    if (!ApplyRecordHook(kind))
        ApplyGenerated(kind);
}

// Splits KeyFields at ';' and skips empty pieces: "ID;;CODE;" gives ID and CODE.
std::vector<std::string> TOracleDataSet::KeyList() const {
    std::vector<std::string> keys;
    std::size_t pos = 0;
    while (pos <= KeyFields.size()) {
        std::size_t end = KeyFields.find(';', pos);
        std::string key = KeyFields.substr(pos, end == std::string::npos ? end : end - pos);
        if (!key.empty())
            keys.push_back(key);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return keys;
}

void TOracleDataSet::ApplyGenerated(char kind) {
    const std::vector<std::string> keys = KeyList();
    // An insert needs no key, but updates and deletes need at least one, or every row of the table
    // would be hit.
    if (UpdatingTable.empty() || (kind != 'I' && keys.empty()))
        throw Exception(NoKeyText);
    TOracleQuery q(Session);
    std::string sql;
    auto where = [&] {
        std::string w;
        for (const auto& key : keys) {
            // OLD_<key> binds the value read, so that an edit of the key still finds its row.
            w += (w.empty() ? " where " : " and ") + key + " = :OLD_" + key;
            q.DeclareVariable("OLD_" + key, OraTypeOfField(FieldByName(key).DataType()));
            q.SetVariable("OLD_" + key, Current().OldValues[FieldByName(key).Index()]);
        }
        return w;
    };
    if (kind == 'D') {
        sql = "delete from " + UpdatingTable + where();
    } else {
        std::string names, values, sets;
        for (auto& f : Fields) {
            names += (names.empty() ? "" : ", ") + f->FieldName();
            values += (values.empty() ? ":" : ", :") + f->FieldName();
            sets += (sets.empty() ? "" : ", ") + f->FieldName() + " = :" + f->FieldName();
            q.DeclareVariable(f->FieldName(), OraTypeOfField(f->DataType()));
            q.SetVariable(f->FieldName(), f->Value());
        }
        // With fields ID and NAME and key ID on table T, an update reads "update T set ID = :ID,
        // NAME = :NAME where ID = :OLD_ID".
        sql = kind == 'I'
                  ? "insert into " + UpdatingTable + " (" + names + ") values (" + values + ")"
                  : "update " + UpdatingTable + " set " + sets + where();
    }
    q.SetSQL(sql);
    q.Execute();
}

void TOracleDataSet::ApplyCachedUpdates() {
    CheckBrowse();
    // Deleted rows are written first, each through Applying since they are no longer in Rows.
    for (const auto& row : Deleted) {
        Applying = &row;
        try {
            ApplyRow('D');
        } catch (...) {
            Applying = nullptr;
            throw;
        }
        Applying = nullptr;
    }
    const std::size_t cursor = Cursor;
    try {
        // Cursor walks the rows so that Current, used by the fields and by OnApplyRecord, is each
        // changed row in turn. It is put back afterwards, on failure as well.
        for (Cursor = 0; Cursor < Rows.size(); ++Cursor)
            if (Rows[Cursor].Change)
                ApplyRow(Rows[Cursor].Change);
    } catch (...) {
        Cursor = cursor;
        throw;
    }
    Cursor = cursor;
}

// Marks and Deleted survive ApplyCachedUpdates and are cleared only here, after which the current
// values count as the read ones in later key conditions.
void TOracleDataSet::CommitUpdates() {
    Deleted.clear();
    for (auto& r : Rows) {
        r.Change = 0;
        r.OldValues = r.Values;
    }
}

} // namespace tarvel
