// A month's report, every kind, for 2,000 persons with 4 punches a day
// (248,000 access records in 124 record files of 4 devices): the time of
// one report job from its first table read to its last CSV file, and the
// process's peak memory. A reference site of 200 persons, made the same way
// in the same process, gives the scaling ratio of the last line (goal: no
// worse than linear, 10, with some room).
//
// Built in every configuration; the figure in docs/attendance.md comes from
// a Release build: report_bench [persons] (default 2000).
#include <stdlib.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/CLanguage.h"
#include "common/crypto/secretbox.h"
#include "common/records/DeviceLogUnit.h"
#include "egserver/device/RecordFile.h"
#include "platform/base/codepage.h"
#include "server/attendance/AttendanceTables.h"
#include "server/attendance/ReportJob.h"
#include "server/attendance/ReportService.h"
#include "server/attendance/ServerReportStore.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/SchemaUpgrade.h"
#include "server/db/tables/Personel.h"
#include "server/db/tables/TableSettings.h"
#include "tests/support/TestPaths.h"

namespace {
namespace fs = std::filesystem;

constexpr uint32_t kDevices = 4;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "report_bench: %s\n", what);
    std::exit(1);
}

// The site's tables and record files in a folder of its own.
struct Site {
    fs::path dir;

    explicit Site(uint32_t persons) {
        char t[] = "/tmp/kdx-report-bench-XXXXXX";
        dir = mkdtemp(t);
        if (!DbOpen(SystemDataDb, BuildConnectionString(kdx::Utf8ToWide((dir / "SystemData.db").string()))) ||
            !CreateSchema(SystemDataDb, DbFile::kSystemData) || !UpgradeSchema(SystemDataDb, 0x01000869))
            Fail("no database");
        DbExecute(SystemDataDb, "PRAGMA synchronous=OFF");
        DbExecute(SystemDataDb, "PRAGMA journal_mode=MEMORY");

        TIMEFRAME_UNIT day{};
        day.id = 1;
        std::snprintf(day.name, sizeof day.name, "Day");
        day.startcheckin = 70000, day.checkin = 90000, day.endcheckin = 120000, day.delayallow = 5;
        day.startcheckout = 130000, day.checkout = 180000, day.endcheckout = 230000, day.earlyallow = 10;
        PERSON_GROUP_UNIT group{1, 0, 0, "Staff"};
        if (!DbSetTimeFrame(&day, 0) || !DbSetWorkShift({1, "Office", 0, "1:62"}, 0) || !DbSetPersonGroup(&group, 0))
            Fail("no tables");
        for (uint32_t id = 1; id <= persons; ++id) {
            PERSONEL_UNIT p{};
            p.ID = id, p.fdGroupID = 1;
            std::snprintf(p.PersonName, sizeof p.PersonName, "Person %u", id);
            std::snprintf(p.CardNum, sizeof p.CardNum, "%u", 100000 + id);
            PERSON_SCHEDULE_UNIT s{0, id, 1, 20240101, 20241231, 20231220};
            if (!InsertPersonel(SystemDataDb, p) || !DbSetPersonSchedule(&s, 0)) Fail("no persons");
        }
        // Four punches a day, every day of March: in, lunch out and back, out.
        const uint32_t times[4] = {85000, 120500, 125500, 180500};
        for (uint32_t d = 1; d <= 31; ++d) {
            for (uint32_t dev = 1; dev <= kDevices; ++dev) {
                const std::string folder = (dir / "KDXLog" / std::to_string(dev)).string();
                kdx::records::EnsureFolder(folder);
                kdx::records::RecordFileWriter w;
                if (!w.Open(kdx::records::JoinPath(folder, kdx::records::RecordFileName(20240300 + d, 1))))
                    Fail("no record file");
                for (uint32_t id = dev; id <= persons; id += kDevices)
                    for (uint32_t k = 0; k < 4; ++k) {
                        DEVICE_LOG_UNIT u{};
                        u.date = 20240300 + d, u.time = times[k] + (id % 7) * 100, u.type = 1;
                        std::snprintf(u.cardNum, sizeof u.cardNum, "%010u", 100000 + id);
                        if (!w.Append(u)) Fail("record file full");
                    }
            }
        }
    }
    ~Site() {
        DbClose(SystemDataDb);
        fs::remove_all(dir);
    }

    // Seconds of one report job over March 2024, every kind; its CSV files go with it.
    double Report() const {
        const std::string root = (dir / "KDXLog").string() + "/";
        ReportEnvironment env{dir.string() + "/",
                              [root](uint32_t from, uint32_t to) {
                                  return DeviceRecordFiles(root, {1, 2, 3, 4}, from, to);
                              },
                              ZBDateTime::FromNumbers(20240401, 83000), &ServerReportStore()};
        const auto start = std::chrono::steady_clock::now();
        CReportJob job(env);
        if (job.PrepareFor(0x1FF, 0, ZBDateTime::FromNumbers(20240301, 83000),
                           ZBDateTime::FromNumbers(20240331, 83000)) != CReportJob::kPrepared)
            Fail(job.Failure().c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  %zu persons, %zu punches matched, %zu files, details rows %zu\n", job.Inputs().selected.size(),
                    job.Inputs().access.size(), job.Attachments().size(), job.Table(kReportDetails).RowCount());
        // A report that matched nothing timed an empty job, not the work.
        if (job.Inputs().selected.empty() || job.Inputs().access.empty() || job.Table(kReportDetails).RowCount() == 0)
            Fail("the report found no persons, punches or detail rows");
        return seconds;
    }
};

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// User and system seconds of the process so far (a busy machine stretches
// the wall clock, not this).
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    const uint32_t persons = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 2000;
    if (persons < 10 || persons > 100000) Fail("persons: 10 to 100000");
    std::array<uint8_t, 32> key{};
    kdx::tables::SetSecretBox(std::shared_ptr<kdx::crypto::SecretBox>(kdx::crypto::SecretBox::FromKey(key)));

    double reference = 0, full = 0, cpu = 0;
    long before = 0, after = 0;
    {
        Site site(persons / 10);
        // The report titles: the English texts, loaded once for both sites.
        setenv("KDX_HOME", site.dir.c_str(), 1);
        fs::create_symlink(fs::path(kdx_test::BinDir()) / "language", site.dir / "language");
        CLanguage* lang = CLanguage::instance();
        lang->SetSecondProgramId(CLanguage::kClientProgram);
        lang->LoadLanguage(0, 1033);
        std::printf("reference site:\n");
        reference = site.Report();
    }
    {
        Site site(persons);
        std::printf("site:\n");
        before = PeakKb();
        const double cpuBefore = CpuSeconds();
        full = site.Report();
        cpu = CpuSeconds() - cpuBefore;
        after = PeakKb();
    }
    CLanguage::DeleteInstance();
    std::printf(
        "report of a month for %u persons: %.3f s (%.3f s of processor time; goal 2 s), peak memory %.1f MB "
        "(%.1f MB before the report; goal 200 MB)\n",
        persons, full, cpu, double(after) / 1024, double(before) / 1024);
    std::printf("ratio report_month_%u_vs_tenth %.2f goal 12\n", persons, full / reference);
    return 0;
}
