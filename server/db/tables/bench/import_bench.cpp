// The person import (command 32's worker, RunPersonelImport) of a 10,000-row
// CSV into an empty SystemData file, beside the plain form of the same
// writes: one SQLite prepared statement bound and stepped per row inside one
// transaction, over a file with the same schema. Five paired runs; the last
// line is the median of the import's rows per second over the plain loop's
// (goal: at least half).
//
//   import_bench [rows]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/SchemaUpgrade.h"
#include "server/db/tables/PersonelImport.h"
#include "server/db/tables/tests/ImportCsv.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* kInsert =
    "INSERT INTO [tbPersonel] ([ID],[PersonName],[fdUserName],[fdAddCardTime],[Sex],[AuthNum],"
    "[Department],[MobilePhone],[TelPhone],[RoomNum],[CreateDate],[CardType],[fdAppDoorCtrl],"
    "[CardNum],[CardState],[CardEnable],[CardStartValidDate],[CardEndValidDate],[CardPassword],"
    "[Remark],[fdSchID],[fdDoorRight],[fdGroupID]) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "import bench: %s\n", what.c_str());
    std::exit(1);
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// An upgraded SystemData file, as the server has it after its start.
struct SystemFile {
    std::string path;
    CAdoDatabase db;
    explicit SystemFile(const std::string& file) : path(file) {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
        if (!DbOpen(db, BuildConnectionString(kdx::Utf8ToWide(path))) || !CreateSchema(db, DbFile::kSystemData))
            Fail("schema in " + path);
        UpgradeSchema(db, 0x01000869);
    }
    ~SystemFile() { DbClose(db); }
};

// rows/s of the import.
double RunImport(const std::string& path, const std::string& csv, size_t expected) {
    SystemFile file(path);
    const auto start = Clock::now();
    const PersonelImportResult r = RunPersonelImport(file.db, csv, false);
    const double seconds = Seconds(start);
    if (r.failed || r.inserted != expected) Fail("import: " + r.error);
    return double(r.inserted) / seconds;
}

// rows/s of the plain loop, its values made before the clock runs.
double RunPlain(const std::string& path, size_t rows) {
    { SystemFile file(path); }
    struct Row {
        std::string name, user, auth, department, card;
    };
    std::vector<Row> values;
    for (size_t i = 1; i <= rows; ++i)
        values.push_back({"Name " + std::to_string(i), "u" + std::to_string(i), "A," + std::to_string(i),
                          std::to_string(i % 7) + ";80000;235959", std::to_string(10000000 + i)});
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Fail("open " + path);
    sqlite3_busy_timeout(db, 5000);
    const auto start = Clock::now();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (size_t i = 0; i < rows; ++i) {
        const Row& v = values[i];
        auto text = [&](int at, const std::string& s) {
            sqlite3_bind_text(stmt, at, s.data(), int(s.size()), SQLITE_TRANSIENT);
        };
        const int ints[][2] = {{1, int(i + 1)}, {5, int(i % 2)}, {10, int(i)},   {11, 0}, {12, 0}, {13, 0}, {15, 0},
                               {16, 1},         {17, 20240101},  {18, 20251231}, {21, 0}, {22, 2}, {23, 0}};
        for (const auto& n : ints) sqlite3_bind_int64(stmt, n[0], n[1]);
        text(2, v.name);
        text(3, v.user);
        text(4, "");
        text(6, v.auth);
        text(7, v.department);
        text(8, "139");
        text(9, "c0a80114:13c6");
        text(14, v.card);
        text(19, "1234");
        text(20, "");
        if (sqlite3_step(stmt) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
        sqlite3_reset(stmt);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    const double seconds = Seconds(start);
    sqlite3_close(db);
    return double(rows) / seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // A row count as the first argument; anything else leaves the default.
    const int asked = argc > 1 ? std::atoi(argv[1]) : 0;
    const int rows = asked >= 10 ? asked : 10000;
    char tmpl[] = "/tmp/kdx-import-bench-XXXXXX";
    if (!mkdtemp(tmpl)) Fail("temporary folder");
    const std::string dir = tmpl;
    SetDbLogSink([](const std::string&) {});  // the refused rows of the file are expected
    const ImportCsv csv = MakeImportCsv(rows);
    const size_t accepted = size_t(rows) - csv.refused.size();
    std::vector<double> import, plain, ratios;
    for (int run = 0; run < 5; ++run) {
        import.push_back(RunImport(dir + "/import.db", csv.text, accepted));
        plain.push_back(RunPlain(dir + "/plain.db", accepted));
        ratios.push_back(import.back() / plain.back());
        std::printf("run %d: import %.0f rows/s, prepared-statement loop %.0f rows/s\n", run + 1, import.back(),
                    plain.back());
    }
    fs::remove_all(dir);
    std::printf("median: import %.0f rows/s, prepared-statement loop %.0f rows/s (%zu rows)\n", Median(import),
                Median(plain), accepted);
    std::printf("ratio person_import %.2f goal 0.5\n", Median(ratios));
    return 0;
}
