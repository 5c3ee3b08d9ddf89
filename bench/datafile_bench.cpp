// The data-file layer on a large LOG.DAT (dates scattered over two years) against raw SQLite
// statements doing the same work on the same file: a page of 19 entries in date order from a
// random date, positioning on a typed date, one physical-order pass that rewrites half the
// entries inside buffered writing (against one raw UPDATE), and opening all twelve files with
// a full log against empty files. Each runs with the file opened exclusively (argument 0) and
// shared (1); the raw side then uses a connection of the same kind. The ratios (ours / raw) are
// printed at the end with the machine's load and peak memory. SUNDRY_BENCH_ENTRIES sets the
// size (default 100000; the figures are for 1000000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"

namespace {

int kEntries = 100000;
constexpr int kFirstDate = 40000, kDays = 730;  // two years of entries
constexpr int kPage = 19;

std::string g_root;  // holds full/ (LOG.DAT with 1M entries) and empty/ (all files empty)

std::string dir(const char* sub) { return g_root + "/" + sub; }

using bench::check;

// Creates all twelve files in `where`; LOG.DAT gets `entries` entries.
void makeFiles(const std::string& where, int entries) {
  bench::createAllFiles(where);
  if (entries == 0) return;
  sqlite3* db = nullptr;
  check(sqlite3_open((where + "/LOG.DAT").c_str(), &db) == SQLITE_OK, "raw open");
  const std::string fill = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                           std::to_string(entries) +
                           ") INSERT INTO records(rec, PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL, POSTED) "
                           "SELECT x, 'P' || (x % 200), 'C' || (x % 50), " +
                           std::to_string(kFirstDate) + " + (x * 7919) % " + std::to_string(kDays) +
                           ", 150, 'Work on item ' || x, 'N', 5000, 7500, 'N' FROM n";
  // A page cache that holds the keys while they are filled in scattered order.
  sqlite3_exec(db, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
  check(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  sqlite3_close(db);
}

int32_t randomDate() {
  static std::mt19937 rng(42);
  return kFirstDate + static_cast<int32_t>(rng() % kDays);
}

// --- Raw SQLite on the same file ----------------------------------------------------------------

struct Raw {
  sqlite3* db = nullptr;
  explicit Raw(bool shared) {
    sqlite3_open_v2((dir("full") + "/LOG.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (!shared) sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
  }
  ~Raw() { sqlite3_close(db); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return s;
  }
};

// What a raw reader does with each row: copy the columns out.
void takeRow(sqlite3_stmt* s, data::LogRecord& r) {
  r.DATE.set(sqlite3_column_int(s, 3));
  r.HOURS.set(sqlite3_column_int64(s, 4));
  r.RATE.set(sqlite3_column_int64(s, 7));
  r.TOTAL.set(sqlite3_column_int64(s, 8));
  r.PROJECT.set(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
  r.CLIENT.set(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
  r.JOB.set(reinterpret_cast<const char*>(sqlite3_column_text(s, 5)));
  r.STATUS.set(reinterpret_cast<const char*>(sqlite3_column_text(s, 6)));
  r.POSTED.set(reinterpret_cast<const char*>(sqlite3_column_text(s, 9)));
}

constexpr const char* kRawColumns = "rec, PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL, POSTED";

// Opens the log as the benchmark's argument says: 0 exclusively, 1 shared.
void openLog(benchmark::State& state) {
  data::LOG_FILE.setDirectory(dir("full"));
  if (state.range(0) != 0)
    data::LOG_FILE.share();
  else
    data::LOG_FILE.open();
  check(rt::errorCode() == 0, "open LOG");
}

// --- Page of 19 from a random date --------------------------------------------------------------

void BM_PageOurs(benchmark::State& state) {
  openLog(state);
  for (auto _ : state) {
    data::LOG_FILE.clear();
    data::LOG.DATE.set(randomDate());
    data::LOG_FILE.setKeyAtBuffer(data::LOG_LOG_KEY);
    for (int i = 0; i < kPage; ++i) data::LOG_FILE.next();
    benchmark::DoNotOptimize(data::LOG);
  }
  data::LOG_FILE.close();
}

void BM_PageRaw(benchmark::State& state) {
  Raw raw(state.range(0) != 0);
  sqlite3_stmt* s = raw.prepare(
      (std::string("SELECT ") + kRawColumns + " FROM records WHERE DATE >= ?1 ORDER BY DATE, rec LIMIT 19").c_str());
  data::LogRecord r{};
  for (auto _ : state) {
    sqlite3_bind_int(s, 1, randomDate());
    while (sqlite3_step(s) == SQLITE_ROW) takeRow(s, r);
    sqlite3_reset(s);
    benchmark::DoNotOptimize(r);
  }
  sqlite3_finalize(s);
}

// The same page read the way the data layer reads it: one indexed seek per entry, from the
// key position (date, record number) of the entry before.
void BM_PageRawSeeks(benchmark::State& state) {
  Raw raw(state.range(0) != 0);
  sqlite3_stmt* first = raw.prepare(
      (std::string("SELECT ") + kRawColumns + " FROM records WHERE DATE >= ?1 ORDER BY DATE, rec LIMIT 1").c_str());
  sqlite3_stmt* same = raw.prepare(
      (std::string("SELECT ") + kRawColumns + " FROM records WHERE DATE = ?1 AND rec > ?2 ORDER BY rec LIMIT 1")
          .c_str());
  sqlite3_stmt* beyond = raw.prepare(
      (std::string("SELECT ") + kRawColumns + " FROM records WHERE DATE > ?1 ORDER BY DATE, rec LIMIT 1").c_str());
  data::LogRecord r{};
  for (auto _ : state) {
    sqlite3_bind_int(first, 1, randomDate());
    if (sqlite3_step(first) != SQLITE_ROW) continue;
    takeRow(first, r);
    int64_t date = sqlite3_column_int64(first, 3), rec = sqlite3_column_int64(first, 0);
    sqlite3_reset(first);
    for (int i = 1; i < kPage; ++i) {
      sqlite3_bind_int64(same, 1, date);
      sqlite3_bind_int64(same, 2, rec);
      sqlite3_stmt* s = same;
      if (sqlite3_step(same) != SQLITE_ROW) {
        sqlite3_reset(same);
        sqlite3_bind_int64(beyond, 1, date);
        s = beyond;
        if (sqlite3_step(beyond) != SQLITE_ROW) {
          sqlite3_reset(beyond);
          break;
        }
      }
      takeRow(s, r);
      date = sqlite3_column_int64(s, 3);
      rec = sqlite3_column_int64(s, 0);
      sqlite3_reset(s);
    }
    benchmark::DoNotOptimize(r);
  }
  sqlite3_finalize(first);
  sqlite3_finalize(same);
  sqlite3_finalize(beyond);
}

// --- Positioning on a typed date ----------------------------------------------------------------

void BM_PositionOurs(benchmark::State& state) {
  openLog(state);
  for (auto _ : state) {
    data::LOG_FILE.clear();
    data::LOG.DATE.set(randomDate());
    data::LOG_FILE.setKeyAtBuffer(data::LOG_LOG_KEY);
    data::LOG_FILE.next();
    benchmark::DoNotOptimize(data::LOG);
  }
  data::LOG_FILE.close();
}

void BM_PositionRaw(benchmark::State& state) {
  Raw raw(state.range(0) != 0);
  sqlite3_stmt* s = raw.prepare(
      (std::string("SELECT ") + kRawColumns + " FROM records WHERE DATE >= ?1 ORDER BY DATE, rec LIMIT 1").c_str());
  data::LogRecord r{};
  for (auto _ : state) {
    sqlite3_bind_int(s, 1, randomDate());
    if (sqlite3_step(s) == SQLITE_ROW) takeRow(s, r);
    sqlite3_reset(s);
    benchmark::DoNotOptimize(r);
  }
  sqlite3_finalize(s);
}

// --- A physical pass that rewrites half the entries ---------------------------------------------

void BM_RewriteHalfOurs(benchmark::State& state) {
  openLog(state);
  char mark = 'Y';
  for (auto _ : state) {
    data::LOG_FILE.stream();
    data::LOG_FILE.setPhysical();
    for (data::LOG_FILE.next(); rt::errorCode() == 0; data::LOG_FILE.next()) {
      if (data::LOG_FILE.pointer() % 2 != 0) continue;
      data::LOG.STATUS.b[0] = mark;
      data::LOG_FILE.put();
    }
    data::LOG_FILE.flush();
    check(rt::errorCode() == 0, "rewrite pass");
    mark = mark == 'Y' ? 'N' : 'Y';
  }
  data::LOG_FILE.close();
}

void BM_RewriteHalfRaw(benchmark::State& state) {
  Raw raw(state.range(0) != 0);
  bool yes = true;
  for (auto _ : state) {
    sqlite3_exec(
        raw.db,
        yes ? "UPDATE records SET STATUS = 'Y' WHERE rec % 2 = 0" : "UPDATE records SET STATUS = 'N' WHERE rec % 2 = 0",
        nullptr, nullptr, nullptr);
    yes = !yes;
  }
}

// --- Opening all twelve files -------------------------------------------------------------------

void openAll(benchmark::State& state, const char* where) {
  for (const data::FileEntry& e : data::allFiles()) e.file->setDirectory(dir(where));
  for (auto _ : state) {
    for (const data::FileEntry& e : data::allFiles()) {
      e.file->open();
      if (rt::errorCode() != 0) state.SkipWithError(rt::errorText().c_str());
    }
    for (const data::FileEntry& e : data::allFiles()) e.file->close();
  }
}
void BM_OpenAllFull(benchmark::State& state) { openAll(state, "full"); }
void BM_OpenAllEmpty(benchmark::State& state) { openAll(state, "empty"); }

BENCHMARK(BM_PageOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageRawSeeks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RewriteHalfOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RewriteHalfRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenAllFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAllEmpty)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so that the ratios can be printed at the end.
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kEntries = bench::entries(kEntries);
  std::string tmpl = (std::filesystem::temp_directory_path() / "sundry-bench-").string() + std::string(6, 'X');
  if (!mkdtemp(tmpl.data())) return 1;
  g_root = tmpl;
  std::fprintf(stderr, "making a %d-entry LOG.DAT in %s ...\n", kEntries, g_root.c_str());
  makeFiles(dir("full"), kEntries);
  makeFiles(dir("empty"), 0);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const char* ours, const char* base, double aim) {
    if (!reporter.times.count(ours) || !reporter.times.count(base)) return;
    const double r = reporter.times[ours] / reporter.times[base];
    std::printf("  %-44s %6.2fx  (aim <= %.1fx)\n", what, r, aim);
  };
  std::printf("\n%d entries. Ratios, ours / baseline:\n", kEntries);
  for (const char* mode : {"0", "1"}) {
    const std::string m = mode;
    std::printf("%s:\n", m == "0" ? "exclusive" : "shared");
    ratio("page of 19 from a random date / raw LIMIT 19", ("BM_PageOurs/" + m).c_str(), ("BM_PageRaw/" + m).c_str(), 2);
    ratio("page of 19 / raw, one seek per entry", ("BM_PageOurs/" + m).c_str(), ("BM_PageRawSeeks/" + m).c_str(), 2);
    ratio("positioning on a typed date / raw LIMIT 1", ("BM_PositionOurs/" + m).c_str(),
          ("BM_PositionRaw/" + m).c_str(), 2);
    ratio("rewrite half, physical pass / raw UPDATE", ("BM_RewriteHalfOurs/" + m + "/iterations:2").c_str(),
          ("BM_RewriteHalfRaw/" + m + "/iterations:2").c_str(), 3);
  }
  ratio("shared / exclusive: page of 19", "BM_PageOurs/1", "BM_PageOurs/0", 1.5);
  ratio("shared / exclusive: rewrite pass", "BM_RewriteHalfOurs/1/iterations:2", "BM_RewriteHalfOurs/0/iterations:2",
        1.5);
  ratio("open twelve files, full log / empty files", "BM_OpenAllFull", "BM_OpenAllEmpty", 2);
  bench::printMachine();
  std::filesystem::remove_all(g_root);
  benchmark::Shutdown();
  return 0;
}
