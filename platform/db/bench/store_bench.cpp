// 100,000 tbPersonel-shaped rows inserted and read back through the store
// (Connection::Execute with bound values in one transaction, then a
// forward-only walk of "SELECT * ... ORDER BY ID" reading every field by
// name), beside the same work written straight against SQLite's C API (one
// prepared INSERT with the same values bound in one transaction, then the
// same SELECT stepped through, every column read by its index). Both start
// from the same empty file in WAL mode (the store's default) and are timed by
// the CPU time they take in this process, closing the file included (its
// checkpoint of the WAL), so that neither the load of a
// shared machine nor the disk's flush of the commit decides the figure. Five
// interleaved pairs; the last line is the median of ours over SQLite's
// (goal: at most 1.2).
//
//   platform_db_bench [rows]
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace {

namespace fs = std::filesystem;
using namespace kdx::db;
using Clock = std::chrono::steady_clock;

const char* kCreate =
    "CREATE TABLE tbPersonel(ID INTEGER, PersonName TEXT(64), Sex INTEGER, AuthNum TEXT(19), Department TEXT(255),"
    " MobilePhone TEXT(15), TelPhone MEMO, RoomNum INTEGER, CreateDate INTEGER, CardType INTEGER, CardNum TEXT(23),"
    " CardState INTEGER, CardEnable INTEGER, CardStartValidDate INTEGER, CardEndValidDate INTEGER,"
    " CardPassword TEXT(12), Remark TEXT(127), CardToDevice TEXT(15))";
const char* kFields[] = {"ID",
                         "PersonName",
                         "Sex",
                         "AuthNum",
                         "Department",
                         "MobilePhone",
                         "TelPhone",
                         "RoomNum",
                         "CreateDate",
                         "CardType",
                         "CardNum",
                         "CardState",
                         "CardEnable",
                         "CardStartValidDate",
                         "CardEndValidDate",
                         "CardPassword",
                         "Remark",
                         "CardToDevice"};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "store bench: %s\n", what.c_str());
    std::exit(1);
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double CpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = 0, cpu = 0;
};

void FreshFile(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
    Connection db;
    if (db.Open(path) != kOk || db.Execute(kCreate) != kOk) Fail("create " + path + ": " + db.LastError());
}

// The row of id as both sides store it.
struct Row {
    std::string name, authNum, card;
    explicit Row(int id)
        : name("Person " + std::to_string(id)), authNum("ID" + std::to_string(id)), card(std::to_string(100000 + id)) {}
};

Timing RunStore(const std::string& path, int rows) {
    FreshFile(path);
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    Connection db;
    if (db.Open(path) != kOk) Fail(db.LastError());
    {
        Transaction tx(db);
        for (int id = 0; id < rows; ++id) {
            const Row r(id);
            const int rc = db.Execute("INSERT INTO [tbPersonel] VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                      {id, r.name, id % 2, r.authNum, "1;0;0", "13800000000", "", id % 300, 20240101, 1,
                                       r.card, 0, 1, 20240101, 20991231, "", "", ""});
            if (rc != kOk) Fail("insert: " + db.LastError());
        }
        if (tx.Commit() != kOk) Fail("commit: " + db.LastError());
    }
    RecordSet rs;
    if (db.QueryForward(rs, "SELECT * FROM [tbPersonel] ORDER BY ID") != kOk) Fail("query: " + db.LastError());
    int64_t sum = 0, seen = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++seen)
        for (const char* field : kFields) {
            const Value& v = rs.Field(field);
            sum += v.type() == Value::Type::Integer ? v.AsInt64() : static_cast<int64_t>(v.text().size());
        }
    if (seen != rows || sum == 0) Fail("read back " + std::to_string(seen) + " rows");
    rs.Close();
    db.Close();
    return {Seconds(start), CpuSeconds(RUSAGE_SELF) - cpu0};
}

// The same rows and the same reading through SQLite's C API.
Timing RunSqlite(const std::string& path, int rows) {
    FreshFile(path);
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    auto check = [&](int rc, const char* what) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            Fail(std::string(what) + ": " + sqlite3_errmsg(db));
    };
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), "WAL");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO tbPersonel VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                             nullptr),
          "prepare");
    for (int id = 0; id < rows; ++id) {
        const Row r(id);
        auto text = [&](int i, const std::string& t) {
            sqlite3_bind_text(insert, i, t.c_str(), int(t.size()), SQLITE_STATIC);
        };
        const int ints[][2] = {{1, id}, {3, id % 2}, {8, id % 300},  {9, 20240101}, {10, 1},
                               {12, 0}, {13, 1},     {14, 20240101}, {15, 20991231}};
        for (const auto& [i, v] : ints) sqlite3_bind_int(insert, i, v);
        text(2, r.name);
        text(4, r.authNum);
        sqlite3_bind_text(insert, 5, "1;0;0", 5, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, "13800000000", 11, SQLITE_STATIC);
        text(11, r.card);
        for (int i : {7, 16, 17, 18}) sqlite3_bind_text(insert, i, "", 0, SQLITE_STATIC);
        check(sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM tbPersonel ORDER BY ID", -1, &select, nullptr), "prepare select");
    int64_t sum = 0, seen = 0;
    for (int rc; (rc = sqlite3_step(select)) == SQLITE_ROW; ++seen)
        for (int c = 0; c < sqlite3_column_count(select); ++c)
            sum += sqlite3_column_type(select, c) == SQLITE_INTEGER ? sqlite3_column_int64(select, c)
                                                                    : sqlite3_column_bytes(select, c);
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (seen != rows || sum == 0) Fail("read back " + std::to_string(seen) + " rows through the C API");
    return {Seconds(start), CpuSeconds(RUSAGE_SELF) - cpu0};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // A row count as the first argument; anything else (scripts/bench.sh passes
    // its arguments to every benchmark) leaves the default.
    const int asked = argc > 1 ? std::atoi(argv[1]) : 0;
    const int rows = asked > 0 ? asked : 100000;
    char tmpl[] = "/tmp/kdx-db-bench-XXXXXX";
    if (!mkdtemp(tmpl)) Fail("temporary folder");
    const std::string dir = tmpl;
    std::vector<double> store, sqlite, ratios;
    for (int run = 0; run < 5; ++run) {
        // Interleaved: the side that goes first alternates.
        Timing ours, ref;
        if (run % 2 == 0) {
            ours = RunStore(dir + "/store.db", rows);
            ref = RunSqlite(dir + "/sqlite.db", rows);
        } else {
            ref = RunSqlite(dir + "/sqlite.db", rows);
            ours = RunStore(dir + "/store.db", rows);
        }
        store.push_back(ours.cpu);
        sqlite.push_back(ref.cpu);
        ratios.push_back(ours.cpu / ref.cpu);
        std::printf("run %d: store %.3f s CPU (%.3f s wall), SQLite C API %.3f s CPU (%.3f s wall), ratio %.2f\n",
                    run + 1, ours.cpu, ours.wall, ref.cpu, ref.wall, ratios.back());
    }
    fs::remove_all(dir);
    std::printf("median: store %.3f s CPU, SQLite C API %.3f s CPU; %d rows\n", Median(store), Median(sqlite), rows);
    std::printf("ratio storage_persons %.2f goal 1.2\n", Median(ratios));
    return 0;
}
