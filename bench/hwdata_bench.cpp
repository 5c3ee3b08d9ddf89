// The data tool on a large LOG.DAT against what a user would otherwise run, in the same run on
// the same data: `hwdata dump` against one raw query that formats the same CSV, in exclusive
// and in shared mode; `hwdata load` against the sqlite3 shell's .import of the same CSV plus
// the SQL that makes the same conversion (dates to day numbers, decimals to whole cents), into
// a file with the same keys. Also the peak memory of a load in a process of its own, at the
// full size and at a tenth, which must not grow with the CSV. SUNDRY_BENCH_ENTRIES sets the
// size (default 100000; the figures are for 1000000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tools/catalogue.h"
#include "tools/dump_load.h"
#include "tools/progress.h"

namespace {

int g_entries = 100000;
constexpr int kDays = 730;
std::string g_root;  // full/LOG.DAT, log.csv, empty/LOG.DAT (a template with no records)

std::string at(const std::string& name) { return g_root + "/" + name; }

using bench::check;

void makeEmptyLog(const std::string& dir) {
  std::filesystem::create_directories(dir);
  data::LogRecord rec{};
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir);
  file.create();
  check(rt::errorCode() == 0, "create " + dir);
  file.close();
}

// A log with dates scattered over two years, filled by raw SQL (the file counts its records).
void makeFullLog() {
  makeEmptyLog(at("full"));
  sqlite3* db = nullptr;
  check(sqlite3_open((at("full") + "/LOG.DAT").c_str(), &db) == SQLITE_OK, "raw open");
  const int32_t first = rt::dayNumber(2024, 1, 1);
  const std::string fill = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                           std::to_string(g_entries) +
                           ") INSERT INTO records(rec, PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL, POSTED) "
                           "SELECT x, 'P' || (x % 200), 'C' || (x % 50), " +
                           std::to_string(first) + " + (x * 7919) % " + std::to_string(kDays) +
                           ", 25 * (1 + x % 30), 'Work on item ' || x, 'N', 6500, 65 * 25 * (1 + x % 30), 'N' FROM n";
  // A page cache that holds the keys while they are filled in scattered order.
  sqlite3_exec(db, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
  check(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  sqlite3_close(db);
}

// A progress line as on a terminal, with the real clock, written nowhere: what showing the
// progress costs the rows.
hwdata::Progress shownProgress() {
  return hwdata::Progress(
      [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
      },
      [](std::string_view) {});
}

// --- dump ---------------------------------------------------------------------------------------

bool dumpOurs(bool shared, std::FILE* out, hwdata::Progress* progress = nullptr) {
  data::LOG_FILE.setDirectory(at("full"));
  if (shared)
    data::LOG_FILE.share();
  else
    data::LOG_FILE.open();
  if (rt::errorCode() != 0) return false;
  long written = 0;
  std::vector<std::string> errors;
  const bool ok =
      hwdata::dumpFile(data::LOG_FILE, hwdata::dateFields(data::LOG_LAYOUT), out, written, errors, progress);
  data::LOG_FILE.close();
  return ok && written == g_entries;
}

void BM_DumpOurs(benchmark::State& state) {
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) check(dumpOurs(state.range(0) != 0, sink), "dump");
  std::fclose(sink);
}

void BM_DumpShown(benchmark::State& state) {
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    hwdata::Progress progress = shownProgress();
    check(dumpOurs(false, sink, &progress), "dump with progress");
  }
  std::fclose(sink);
}

// One query that formats every row as the dump writes it; the rows go to the same sink.
void BM_DumpRaw(benchmark::State& state) {
  std::FILE* sink = std::fopen("/dev/null", "wb");
  sqlite3* db = nullptr;
  sqlite3_open_v2((at("full") + "/LOG.DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  check(sqlite3_prepare_v2(db,
                           "SELECT printf('%d,%s,%s,%s,%.2f,%s,%s,%.2f,%.2f,%s', rec, PROJECT, CLIENT, "
                           "strftime('%m/%d/%Y', (DATE - ?1) * 86400, 'unixepoch'), HOURS / 100.0, JOB, STATUS, "
                           "RATE / 100.0, TOTAL / 100.0, POSTED) FROM records ORDER BY rec",
                           -1, &s, nullptr) == SQLITE_OK,
        sqlite3_errmsg(db));
  sqlite3_bind_int(s, 1, rt::dayNumber(1970, 1, 1));
  for (auto _ : state) {
    std::fputs("RECNO,PROJECT,CLIENT,DATE,HOURS,JOB,STATUS,RATE,TOTAL,POSTED\r\n", sink);
    long rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::fwrite(sqlite3_column_text(s, 0), 1, static_cast<size_t>(sqlite3_column_bytes(s, 0)), sink);
      std::fputs("\r\n", sink);
      ++rows;
    }
    sqlite3_reset(s);
    check(rows == g_entries, "raw dump");
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  std::fclose(sink);
}

// --- load ---------------------------------------------------------------------------------------

void freshTarget(const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(at("empty") + "/LOG.DAT", dir + "/LOG.DAT");
}

bool loadOurs(const std::string& dir, const std::string& csv, long expected, hwdata::Progress* progress = nullptr) {
  data::LogRecord rec{};
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir);
  file.open();
  if (rt::errorCode() != 0) return false;
  std::FILE* in = std::fopen(csv.c_str(), "rb");
  if (in == nullptr) return false;
  long added = 0;
  std::vector<std::string> errors;
  const bool ok = hwdata::loadFile(file, hwdata::dateFields(data::LOG_LAYOUT), in, "log.csv", added, errors, progress);
  std::fclose(in);
  file.close();
  for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
  return ok && added == expected;
}

void BM_LoadOurs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    freshTarget(at("ours"));
    state.ResumeTiming();
    check(loadOurs(at("ours"), at("log.csv"), g_entries), "load");
  }
}

void BM_LoadShown(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    freshTarget(at("ours"));
    hwdata::Progress progress = shownProgress();
    state.ResumeTiming();
    check(loadOurs(at("ours"), at("log.csv"), g_entries, &progress), "load with progress");
  }
}

// The sqlite3 shell: .import into a staging table, then one INSERT ... SELECT that converts.
void BM_LoadImport(benchmark::State& state) {
  const std::string day0 = std::to_string(rt::dayNumber(1970, 1, 1));
  const std::string script =
      ".mode csv\n.import " + at("log.csv") +
      " staging\n"
      "INSERT INTO records(PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL, POSTED) SELECT PROJECT, CLIENT, "
      "CAST(unixepoch(substr(DATE, 7, 4) || '-' || substr(DATE, 1, 2) || '-' || substr(DATE, 4, 2)) / 86400 AS "
      "INTEGER) + " +
      day0 +
      ", CAST(round(HOURS * 100) AS INTEGER), JOB, STATUS, CAST(round(RATE * 100) AS INTEGER), "
      "CAST(round(TOTAL * 100) AS INTEGER), POSTED FROM staging;\nDROP TABLE staging;\n";
  const std::string scriptPath = at("import.sql");
  std::FILE* f = std::fopen(scriptPath.c_str(), "wb");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  for (auto _ : state) {
    state.PauseTiming();
    freshTarget(at("raw"));
    const std::string command = "sqlite3 -bail " + at("raw") + "/LOG.DAT < " + scriptPath;
    state.ResumeTiming();
    check(std::system(command.c_str()) == 0, "sqlite3 .import");
  }
  sqlite3* db = nullptr;
  sqlite3_open((at("raw") + "/LOG.DAT").c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &s, nullptr);
  sqlite3_step(s);
  check(sqlite3_column_int(s, 0) == g_entries, "raw import count");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

BENCHMARK(BM_DumpOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DumpShown)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DumpRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadShown)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadImport)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_entries = bench::entries(g_entries);
  std::string tmpl = (std::filesystem::temp_directory_path() / "sundry-hwdata-bench-").string() + "XXXXXX";
  if (!mkdtemp(tmpl.data())) return 1;
  g_root = tmpl;
  std::fprintf(stderr, "making a %d-entry LOG.DAT in %s ...\n", g_entries, g_root.c_str());
  makeEmptyLog(at("empty"));
  makeFullLog();
  {
    std::FILE* csv = std::fopen(at("log.csv").c_str(), "wb");
    check(dumpOurs(false, csv), "dump to log.csv");
    std::fclose(csv);
  }
  // A tenth of the CSV, for the memory of a smaller load.
  {
    std::FILE* in = std::fopen(at("log.csv").c_str(), "rb");
    std::FILE* out = std::fopen(at("tenth.csv").c_str(), "wb");
    char line[512];
    for (int i = 0; i <= g_entries / 10 && std::fgets(line, sizeof line, in); ++i) std::fputs(line, out);
    std::fclose(in);
    std::fclose(out);
  }
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const bench::ChildRun full = bench::inChild([] {
    freshTarget(at("mem"));
    return loadOurs(at("mem"), at("log.csv"), g_entries);
  });
  const bench::ChildRun tenth = bench::inChild([] {
    freshTarget(at("mem"));
    return loadOurs(at("mem"), at("tenth.csv"), g_entries / 10);
  });
  auto ratio = [&](const char* what, const char* ours, const char* base, double aim) {
    if (!reporter.times.count(ours) || !reporter.times.count(base)) return;
    std::printf("%-52s %6.2fx  (aim <= %.1fx)\n", what, reporter.times[ours] / reporter.times[base], aim);
  };
  std::printf("\n%d entries, CSV of %.1f MiB. Ratios, ours / baseline:\n", g_entries,
              static_cast<double>(std::filesystem::file_size(at("log.csv"))) / 1048576.0);
  ratio("dump, exclusive / raw formatting query", "BM_DumpOurs/0/iterations:3", "BM_DumpRaw/iterations:3", 2);
  ratio("dump, shared / raw formatting query", "BM_DumpOurs/1/iterations:3", "BM_DumpRaw/iterations:3", 2);
  ratio("dump, shared / exclusive", "BM_DumpOurs/1/iterations:3", "BM_DumpOurs/0/iterations:3", 1.5);
  ratio("load / sqlite3 .import plus the conversion", "BM_LoadOurs/iterations:2", "BM_LoadImport/iterations:2", 2);
  ratio("dump with its progress shown / without", "BM_DumpShown/iterations:3", "BM_DumpOurs/0/iterations:3", 1.1);
  ratio("load with its progress shown / without", "BM_LoadShown/iterations:2", "BM_LoadOurs/iterations:2", 1.1);
  std::printf(
      "peak memory of a load in a process of its own: %.1f MiB for the CSV, %.1f MiB for a tenth "
      "of it (%s)\n",
      full.peakMiB, tenth.peakMiB, full.ok && tenth.ok ? "both loaded" : "A LOAD FAILED");
  bench::printMachine();
  std::filesystem::remove_all(g_root);
  benchmark::Shutdown();
  return 0;
}
