/*
 * Supplies the demo product to tests: folders and files fixed by the build, the service scripts as
 * a string table, and a loader that resets the cluster owner's schema to the demo's.
 * LoadDemoSchema first drops what the owner made, apart from dict_setting and dict_messages, and
 * deletes every dict_setting row. It then runs the demo's SQL files in array order and refreshes
 * statistics as the admin.
 */
#include "DemoProduct.h"

#include "PgCluster.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvel::test {

namespace {

// Everything of the owner's schema except the tables the cluster itself made.
const char* const kDropDemoObjects = R"(
do $$
declare
  r record;
begin
  drop schema if exists pck_report cascade;
  for r in select tablename from pg_tables
            where schemaname = current_user
              and tablename not in ('dict_setting', 'dict_messages') loop
    execute format('drop table if exists %I cascade', r.tablename);
  end loop;
  for r in select p.oid::regprocedure as routine from pg_proc p
            where p.pronamespace = current_user::regnamespace loop
    execute format('drop routine if exists %s cascade', r.routine);
  end loop;
  for r in select sequencename from pg_sequences where schemaname = current_user loop
    execute format('drop sequence if exists %I cascade', r.sequencename);
  end loop;
  delete from dict_setting;
end $$;
)";

// LoadDemoSchema runs these files in the order listed.
const char* const kDemoSchemaFiles[] = {"10_product.sql", "20_report_store.sql",
                                        "30_pck_report.sql"};

std::string ReadText(const std::filesystem::path& file) {
    // The file is read in binary mode, so its bytes, line endings included, reach the server or
    // the string table unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TStringTable DemoServiceScripts() {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(DemoSourceDir() / "service"))
        files.push_back(item.path());
    // directory_iterator gives no set order; sorting puts the scripts in name order.
    std::sort(files.begin(), files.end());
    TStringTable table;
    std::uint32_t id = 1;
    // id is raised before each use, so scripts take strings 2, 3 and so on, and string 1 ends up
    // holding the last index. With six files that is 2 to 7 and "7"; with an empty folder, string
    // 1 is "1".
    for (const auto& file : files)
        table[++id] = file.filename().string() + "##" + ReadText(file);
    table[1] = std::to_string(id);
    return table;
}

std::filesystem::path DemoSourceDir() {
    return TARVEL_DEMO_DIR;
}
std::filesystem::path DemoUpdateDir() {
    return TARVEL_DEMO_UPDATE_DIR;
}
std::filesystem::path DemoParamsFile() {
    return TARVEL_DEMO_PARAMS;
}
std::filesystem::path DemoVerifierFile() {
    return TARVEL_DEMO_VERIFIER;
}

void LoadDemoSchema(const TPgCluster& cluster) {
    // The drop script works on the schema named after the current user, which CreateProductSchema
    // made for the owner.
    cluster.ExecAsOwner(kDropDemoObjects);
    for (const char* file : kDemoSchemaFiles)
        cluster.ExecAsOwner(ReadText(DemoSourceDir() / "sql" / file));
    // ANALYZE is run as the admin after loading, so the statistics cover the rows the demo files
    // just added.
    cluster.ExecAsAdmin("analyze");
}

} // namespace tarvel::test
