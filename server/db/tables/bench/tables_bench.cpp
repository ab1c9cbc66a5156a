// Personnel import throughput (beside a plain SQLite loop in import_bench),
// and the load of 10,000 persons into their records (LoadAllPersonel: the
// table walked through the store, each field read where SQLite holds it by
// the index found for its name once) beside the same
// load written straight against SQLite's C API (the same SELECT stepped,
// each column read by its index, the same conversions into the record's
// fields). The loads are timed by this thread's CPU time; the last line
// compares their medians:
//   ratio tables_load_persons <ours / C API> goal 1.2
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/BenchFigures.h"
#include "platform/base/codepage.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/SchemaUpgrade.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/PersonelImport.h"
#include "server/db/tables/TableText.h"
#include "server/db/tables/tests/ImportCsv.h"

namespace {
using kdx_bench::Median;
using kdx_bench::ThreadCpuSeconds;
std::vector<double> g_ours, g_plain;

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

// The same records straight from SQLite: the columns found by name once,
// then read by index on every row.
bool LoadPlain(sqlite3* db, std::vector<PERSONEL_UNIT>& out) {
    using namespace kdx::tables;
    out.clear();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM tbPersonel ORDER BY ID", -1, &st, nullptr) != SQLITE_OK) return false;
    auto column = [&](const char* name) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            if (strcasecmp(sqlite3_column_name(st, i), name) == 0) return i;
        return -1;
    };
    const int id = column("ID"), room = column("RoomNum"), created = column("CreateDate"),
              start = column("CardStartValidDate"), end = column("CardEndValidDate"), app = column("fdAppDoorCtrl"),
              group = column("fdGroupID"), sex = column("Sex"), type = column("CardType"), state = column("CardState"),
              enable = column("CardEnable"), sch = column("fdSchID"), right = column("fdDoorRight"),
              dept = column("Department"), name = column("PersonName"), user = column("fdUserName"),
              added = column("fdAddCardTime"), auth = column("AuthNum"), mobile = column("MobilePhone"),
              tel = column("TelPhone"), card = column("CardNum"), pin = column("CardPassword"),
              remark = column("Remark");
    auto text = [&](int c) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return std::string_view(t ? t : "", size_t(sqlite3_column_bytes(st, c)));
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        PERSONEL_UNIT& p = out.emplace_back();
        std::memset(&p, 0, sizeof p);
        p.ID = uint32_t(sqlite3_column_int64(st, id));
        p.RoomNum = uint32_t(sqlite3_column_int64(st, room));
        p.CreateDate = uint32_t(sqlite3_column_int64(st, created));
        p.CardStartValidDate = uint32_t(sqlite3_column_int64(st, start));
        p.CardEndValidDate = uint32_t(sqlite3_column_int64(st, end));
        p.fdAppDoorCtrl = uint32_t(sqlite3_column_int64(st, app));
        p.fdGroupID = uint32_t(sqlite3_column_int64(st, group));
        p.Sex = uint8_t(sqlite3_column_int64(st, sex));
        p.CardType = uint8_t(sqlite3_column_int64(st, type));
        p.CardState = uint8_t(sqlite3_column_int64(st, state));
        p.CardEnable = uint8_t(sqlite3_column_int64(st, enable));
        p.fdSchID = uint8_t(sqlite3_column_int64(st, sch));
        p.fdDoorRight = uint8_t(sqlite3_column_int64(st, right));
        ParseDepartment(text(dept), &p.account, &p.card_start_valid_time, &p.card_end_valid_time);
        if (sqlite3_column_type(st, name) != SQLITE_NULL) FitField(p.PersonName, text(name));
        FitField(p.fdUserName, DbToAnsi(text(user)));
        FitField(p.fdAddCardTime, DbToAnsi(text(added)));
        FitField(p.AuthNum, DbToAnsi(text(auth)));
        FitField(p.MobilePhone, DbToAnsi(text(mobile)));
        FitField(p.TelPhone, DbToAnsi(text(tel)));
        FitField(p.CardNum, DbToAnsi(text(card)));
        FitField(p.CardPassword, DbToAnsi(text(pin)));
        FitField(p.Remark, DbToAnsi(text(remark)));
    }
    sqlite3_finalize(st);
    return true;
}

// Ours and the C API's load of the same file, one after the other in every
// iteration (the order alternating), so that a change in the machine's load
// meets both alike.
void BM_LoadAllPersonelTenThousand(benchmark::State& state) {
    BenchDb bench;
    RunPersonelImport(bench.db, Csv().text, false);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((bench.dir / "SystemData.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the file");
        return;
    }
    std::vector<PERSONEL_UNIT> ours, plain;
    ours.reserve(10000);
    plain.reserve(10000);
    bool oursFirst = true;
    for (auto _ : state) {
        for (const bool side : {oursFirst, !oursFirst}) {
            const double t0 = ThreadCpuSeconds();
            if (side)
                LoadAllPersonel(bench.db, ours);
            else if (!LoadPlain(db, plain))
                state.SkipWithError("query failed");
            (side ? g_ours : g_plain).push_back(ThreadCpuSeconds() - t0);
        }
        oursFirst = !oursFirst;
    }
    sqlite3_close(db);
    if (ours.size() != plain.size() || ours.empty()) state.SkipWithError("the loads differ");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ours.size()));
}
BENCHMARK(BM_LoadAllPersonelTenThousand)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double ours = Median(g_ours), plain = Median(g_plain);
    std::printf("load of 10,000 persons: ours %.2f ms CPU, SQLite C API %.2f ms (medians of %zu)\n", ours * 1e3,
                plain * 1e3, g_ours.size());
    if (ours <= 0 || plain <= 0) {
        std::fprintf(stderr, "a load did not run: no ratio\n");
        return 1;
    }
    std::printf("ratio tables_load_persons %.2f goal 1.2\n", ours / plain);
    return 0;
}
