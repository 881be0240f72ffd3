/*
 * Loads a BLOB package (a ZIP held in memory) into the database. TryLoadBlobPackage finds the
 * package's XML descriptor, parses it into the caller's document and stores each record, then
 * resets the document. Each record copies its ".vbv" data entry into a temporary LOB and executes
 * the dialect's BLOB statement with it bound. The log pointer chooses the failure mode: with a
 * log, failures are logged and the load returns false; without one, they raise.
 */
#include "payload/BlobPackageLoader.h"

#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/StringUtils.h"
#include "core/ZipReader.h"
#include "db/Dialect.h"
#include "db/LOBLocator.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"
#include "payload/BlobDescriptor.h"

#include <optional>
#include <pugixml.hpp>

namespace tarvel {

namespace {

const char* const kMissingDataEntry = "У пакеті відсутній файл даних ";
const char* const kBlobVariable = "blob_field";

// Returns the part from the last dot on, upper-cased: "a.b.xml" gives ".XML"; a name without a dot
// gives an empty string.
std::string UpperExtension(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : AsciiUpperCase(fileName.substr(dot));
}

// The statement text as logged: each of its lines followed by "\r\n".
std::string LoggedStatement(const std::string& sql) {
    std::string out;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '\r' || sql[i] == '\n') {
            // A "\r\n" pair counts as one break, and so does a lone '\r' or '\n': "a\nb" is logged
            // as "a\r\nb\r\n".
            if (sql[i] == '\r' && i + 1 < sql.size() && sql[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += sql[i];
        }
    }
    return out + "\r\n";
}

class TBlobPackage {
public:
    TBlobPackage(const std::string& package, TOracleSession& session, TStringList* log)
        : Package(package), Session(session), Log(log) {}

    // Opens the package afresh and returns the first entry with an .xml extension in any case;
    // nullopt when there is none.
    std::optional<std::string> Descriptor() const {
        TZipReader reader;
        reader.OpenFromMemory(Package);
        for (std::size_t i = 0; i < reader.Count(); ++i)
            if (UpperExtension(reader.Entry(i).FileName) == ".XML")
                return reader.ExtractToMemory(i);
        return std::nullopt;
    }

    // Stops at the first record that fails, so the later ones are not stored.
    bool StoreRecords(const pugi::xml_node& root) {
        TOracleQuery query(&Session);
        for (pugi::xml_node record : root.children())
            if (record.type() == pugi::node_element && !StoreRecord(ReadBlobRecord(record), query))
                return false;
        return true;
    }

private:
    // The first entry whose file name, without regard to case, is `name`, copied into `lob`;
    // character data as UTF-8 (PayloadTextToUtf8), binary data byte for byte.
    bool CopyEntryToLob(const std::string& name, TBlobKind kind, TLOBLocator& lob) const {
        TZipReader reader;
        reader.OpenFromMemory(Package);
        const std::string wanted = AsciiUpperCase(name);
        for (std::size_t i = 0; i < reader.Count(); ++i) {
            if (AsciiUpperCase(reader.Entry(i).FileName) != wanted)
                continue;
            // Character data is extracted whole so it can be converted before writing; binary data
            // is streamed into the LOB in chunks.
            if (kind == TBlobKind::Character) {
                const std::string text = PayloadTextToUtf8(reader.ExtractToMemory(i));
                lob.Write(text.data(), text.size());
                return true;
            }
            reader.Extract(i,
                           [&lob](const char* data, std::size_t size) { lob.Write(data, size); });
            return true;
        }
        return false;
    }

    bool StoreRecord(const TBlobRecord& record, TOracleQuery& query) {
        // The kind's integer value serves both as the temporary LOB's type and as the bound
        // variable's type.
        const int lobType = static_cast<int>(record.Kind);
        auto lob = TLOBLocator::CreateTemporary(Session, lobType);
        // The data entry is the record's entry base plus ".vbv", matched without regard to case.
        const std::string entry = record.EntryBase + ".vbv";
        if (!CopyEntryToLob(entry, record.Kind, *lob))
            return Fail(kMissingDataEntry + entry);

        // One query serves every record, so it is cleared before each new statement.
        query.Clear();
        query.SetSQL(BlobStatement(Session.Dialect().BlobRecord, record));
        query.DeclareVariable(kBlobVariable, lobType);
        query.SetComplexVariable(kBlobVariable, lob.get());
        if (Log)
            Log->push_back(LoggedStatement(query.SQL()));
        try {
            query.Execute();
        } catch (const EOracleError& error) {
            // Without a log the database error propagates; with one its text and a blank line are
            // logged.
            if (!Log)
                throw;
            Log->push_back(error.what());
            Log->push_back("");
            return false;
        }
        if (Log) {
            Log->push_back(query.Feedback());
            Log->push_back("");
        }
        return true;
    }

    // Same rule as for database errors: throw without a log, otherwise log the message and a blank
    // line and report failure.
    bool Fail(const std::string& message) {
        if (!Log)
            throw Exception(message);
        Log->push_back(message);
        Log->push_back("");
        return false;
    }

    // Held by reference: the package string must outlive this object.
    const std::string& Package;
    TOracleSession& Session;
    TStringList* Log;
};

} // namespace

bool TryLoadBlobPackage(const std::string& package, pugi::xml_document& document,
                        TOracleSession& session, TStringList* log) {
    TBlobPackage blobs(package, session, log);
    const std::optional<std::string> descriptor = blobs.Descriptor();
    // A package without an XML descriptor is not a BLOB package: false, and nothing is stored.
    if (!descriptor)
        return false;
    LoadBlobDescriptor(*descriptor, document);
    bool stored = false;
    try {
        stored = blobs.StoreRecords(document.document_element());
    } catch (...) {
        // The parsed tree is dropped whether storing succeeds, fails or throws, once storing has
        // begun.
        document.reset();
        throw;
    }
    document.reset();
    return stored;
}

} // namespace tarvel
