// Bulk load of person rows: 100,000 tbPersonel-shaped rows inserted in
// batched transactions through a prepared statement and read back through
// the record set, beside the sqlite3 shell's .import of the same rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace {

namespace fs = std::filesystem;
using namespace kdx::db;

constexpr int kRows = 100000;
constexpr int kBatch = 5000;

const char* kCreate =
    "CREATE TABLE tbPersonel(ID INTEGER, PersonName TEXT(64), Sex INTEGER, AuthNum TEXT(19), Department TEXT(255),"
    " MobilePhone TEXT(15), TelPhone MEMO, RoomNum INTEGER, CreateDate INTEGER, CardType INTEGER, CardNum TEXT(23),"
    " CardState INTEGER, CardEnable INTEGER, CardStartValidDate INTEGER, CardEndValidDate INTEGER,"
    " CardPassword TEXT(12), Remark TEXT(127), CardToDevice TEXT(15))";

std::string Dir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kdx-db-bench-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir;
}

void BM_InsertBatched(benchmark::State& state) {
    for (auto _ : state) {
        const std::string path = Dir() + "/insert.db";
        fs::remove(path);
        fs::remove(path + "-wal");
        fs::remove(path + "-shm");
        Connection db;
        db.Open(path);
        db.Execute(kCreate);
        Statement insert;
        insert.Prepare(db, "INSERT INTO [tbPersonel] VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int base = 0; base < kRows; base += kBatch) {
            Transaction tx(db);
            for (int id = base; id < base + kBatch; ++id)
                insert.Execute({id, "Person " + std::to_string(id), id % 2, "ID" + std::to_string(id), "1;0;0",
                                "13800000000", "", id % 300, 20240101, 1, std::to_string(100000 + id), 0, 1, 20240101,
                                20991231, "", "", ""});
            tx.Commit();
        }
        RecordSet rs;
        db.Query(rs, "SELECT * FROM [tbPersonel] ORDER BY ID");
        int64_t sum = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) sum += rs.Field("RoomNum").AsInt32() + rs.Field("CardNum").AsText().size();
        benchmark::DoNotOptimize(sum);
        if (rs.RecordCount() != kRows) state.SkipWithError("row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertBatched)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShellImport(benchmark::State& state) {
    const std::string csv = Dir() + "/rows.csv";
    {
        std::ofstream out(csv);
        for (int id = 0; id < kRows; ++id)
            out << id << ",Person " << id << ',' << id % 2 << ",ID" << id << ",1;0;0,13800000000,," << id % 300
                << ",20240101,1," << 100000 + id << ",0,1,20240101,20991231,,,\n";
    }
    for (auto _ : state) {
        const std::string path = Dir() + "/import.db";
        fs::remove(path);
        {
            Connection db;
            db.Open(path, {.wal = false});
            db.Execute(kCreate);
        }
        const std::string cmd = "sqlite3 -batch " + path + " '.mode csv' '.import " + csv + " tbPersonel'";
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("sqlite3 shell failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ShellImport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Dir());
    return 0;
}
