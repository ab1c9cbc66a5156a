// Personnel import throughput and the load of 10,000 persons.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/base/codepage.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/SchemaUpgrade.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/PersonelImport.h"
#include "server/db/tables/tests/ImportCsv.h"

namespace {
struct BenchDb {
    std::filesystem::path dir;
    CAdoDatabase db;
    BenchDb() {
        char t[] = "/tmp/kdx-tables-bench-XXXXXX";
        dir = mkdtemp(t);
        DbOpen(db, BuildConnectionString(kdx::Utf8ToWide((dir / "SystemData.db").string())));
        CreateSchema(db, DbFile::kSystemData);
        UpgradeSchema(db, 0x01000869);
    }
    ~BenchDb() {
        DbClose(db);
        std::filesystem::remove_all(dir);
    }
};

const ImportCsv& Csv() {
    static const ImportCsv csv = MakeImportCsv(10000);
    return csv;
}
}  // namespace

static void BM_ImportTenThousandPersons(benchmark::State& state) {
    const std::string& text = Csv().text;  // made before the clock runs
    size_t inserted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<BenchDb>();
        // 2: recover over a table that holds the file already, so every row replaces one.
        if (state.range(0) == 2) RunPersonelImport(bench->db, text, false);
        state.ResumeTiming();
        inserted += RunPersonelImport(bench->db, text, state.range(0) != 0).inserted;
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(inserted));
}
BENCHMARK(BM_ImportTenThousandPersons)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_LoadAllPersonelTenThousand(benchmark::State& state) {
    BenchDb bench;
    RunPersonelImport(bench.db, Csv().text, false);
    std::vector<PERSONEL_UNIT> persons;
    for (auto _ : state) {
        LoadAllPersonel(bench.db, persons);
        benchmark::DoNotOptimize(persons.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(persons.size()));
}
BENCHMARK(BM_LoadAllPersonelTenThousand)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
