// 100,000 tbPersonel-shaped rows inserted and read back through the store
// (Connection::Execute with bound values in one transaction, then a
// forward-only walk of "SELECT * ... ORDER BY ID" reading every field by
// name), beside the sqlite3 shell doing the same: ".import" of the same rows
// as CSV, then the same SELECT written to /dev/null. Both start from the
// same empty file (WAL, the store's default). Each side is timed by the CPU
// time it takes (this process's for the store, the shell's as a child, less
// that of a shell that starts and does nothing), so that neither the load of
// a shared machine nor the disk's flush of the commit decides the figure.
// Five paired runs; the last line is the median of the shell's CPU time over
// ours (goal: at least 1.2).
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

#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace {

namespace fs = std::filesystem;
using namespace kdx::db;
using Clock = std::chrono::steady_clock;
int64_t expectedShellRows_ = 0;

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

Timing RunStore(const std::string& path, int rows) {
    FreshFile(path);
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    Connection db;
    if (db.Open(path) != kOk) Fail(db.LastError());
    {
        Transaction tx(db);
        for (int id = 0; id < rows; ++id) {
            const int r = db.Execute(
                "INSERT INTO [tbPersonel] VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                {id, "Person " + std::to_string(id), id % 2, "ID" + std::to_string(id), "1;0;0", "13800000000", "",
                 id % 300, 20240101, 1, std::to_string(100000 + id), 0, 1, 20240101, 20991231, "", "", ""});
            if (r != kOk) Fail("insert: " + db.LastError());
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
    return {Seconds(start), CpuSeconds(RUSAGE_SELF) - cpu0};
}

// The shell's run; with csv empty, a shell that only starts on the file.
Timing RunShell(const std::string& path, const std::string& csv) {
    FreshFile(path);
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    const std::string cmd = csv.empty()
                                ? "sqlite3 -batch " + path + " '.output /dev/null'"
                                : "sqlite3 -batch " + path + " '.mode csv' '.import " + csv +
                                      " tbPersonel' '.output /dev/null' 'SELECT * FROM tbPersonel ORDER BY ID;'";
    if (std::system(cmd.c_str()) != 0) Fail("sqlite3 shell failed (package sqlite3)");
    const Timing t{Seconds(start), CpuSeconds(RUSAGE_CHILDREN) - cpu0};
    if (!csv.empty()) {
        // The rows must all be there for the time to be theirs.
        Connection db;
        RecordSet rs;
        if (db.Open(path) != kOk || db.Query(rs, "SELECT COUNT(*) AS N FROM [tbPersonel]") != kOk || rs.IsEOF())
            Fail("count of the shell's rows");
        expectedShellRows_ = rs.Field("N").AsInt64();
    }
    return t;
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
    const std::string csv = dir + "/rows.csv";
    {
        std::ofstream out(csv);
        for (int id = 0; id < rows; ++id)
            out << id << ",Person " << id << ',' << id % 2 << ",ID" << id << ",1;0;0,13800000000,," << id % 300
                << ",20240101,1," << 100000 + id << ",0,1,20240101,20991231,,,\n";
    }
    // A shell that starts and does nothing: its start is not the work.
    std::vector<double> starts;
    for (int i = 0; i < 3; ++i) starts.push_back(RunShell(dir + "/start.db", "").cpu);
    const double start = Median(starts);
    std::vector<double> store, shell, ratios;
    for (int run = 0; run < 5; ++run) {
        const Timing ours = RunStore(dir + "/store.db", rows);
        const Timing ref = RunShell(dir + "/shell.db", csv);
        if (expectedShellRows_ != rows) Fail("the shell stored " + std::to_string(expectedShellRows_) + " rows");
        store.push_back(ours.cpu);
        shell.push_back(ref.cpu - start);
        ratios.push_back(shell.back() / store.back());
        std::printf("run %d: store %.3f s CPU (%.3f s wall), sqlite3 shell %.3f s CPU (%.3f s wall), ratio %.2f\n",
                    run + 1, ours.cpu, ours.wall, shell.back(), ref.wall, ratios.back());
    }
    fs::remove_all(dir);
    std::printf("median: store %.3f s CPU, sqlite3 shell %.3f s CPU (its start, %.3f s, left out); %d rows\n",
                Median(store), Median(shell), start, rows);
    std::printf("ratio storage_persons %.2f goal 1.2\n", Median(ratios));
    return 0;
}
