// The project runs on a 1,000,000-entry LOG.DAT against raw SQLite doing the same work on the
// same files, in the same run:
//   - archiving a project of 100,000 entries (ARCHIVE) against INSERT ... SELECT into the
//     attached ARCHIVE.DAT plus DELETE, in one transaction;
//   - archiving a project of 100 entries, on the 1,000,000-entry log and on a 10,000-entry one:
//     its time must not grow with the log;
//   - deleting a project of 100,000 entries (DEL_MRKD) against one DELETE.
// Every iteration starts from a fresh copy of the files (copying is not timed). Both sides open
// the files exclusively, as a single-user run does. Printed at the end: the ratios, the
// machine's load, and each run's peak memory (measured in a child process of its own, so that
// one run's memory does not hide another's).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "data/files.h"
#include "process/archive.h"
#include "process/del_mrkd.h"
#include "runtime/base/errors.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/globals.h"

namespace {

namespace fs = std::filesystem;

std::string g_root;  // holds big/ (1M entries), small/ (10k entries) and run/ (the copy in use)

std::string dir(const char* sub) { return g_root + "/" + sub; }

using bench::check;

// LOG.DAT with `entries` entries: every tenth of project BIG (on the big log), one in 10,000 of
// TINY (100 of them whatever the size: spaced so), the rest spread over 200 projects; and an
// empty ARCHIVE.DAT.
void makeFiles(const std::string& where, int entries) {
  fs::create_directories(where);
  for (rt::DataFile* f : {&data::LOG_FILE, &data::ARC_FILE}) {
    f->setDirectory(where);
    f->create();
    check(rt::errorCode() == 0, f->layout().fileName);
    f->close();
  }
  const int tinyEvery = entries / 100;
  sqlite3* db = nullptr;
  check(sqlite3_open((where + "/LOG.DAT").c_str(), &db) == SQLITE_OK, "raw open");
  const std::string fill =
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(entries) +
      ") INSERT INTO records(rec, PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL, POSTED) "
      "SELECT x, CASE WHEN x % " +
      std::to_string(tinyEvery) + " = 1 THEN 'TINY' WHEN x % 10 = 0 AND " + std::to_string(entries) +
      " >= 1000000 THEN 'BIG' ELSE 'P' || (x % 200) END, 'C' || (x % 50), "
      "40000 + (x * 7919) % 730, 150, 'Work on item ' || x, 'N', 5000, 7500, 'N' FROM n";
  check(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  sqlite3_close(db);
}

// A fresh copy of `from` in run/.
void freshCopy(const char* from) {
  fs::remove_all(dir("run"));
  fs::copy(dir(from), dir("run"));
}

// --- Ours: the program's run on its own files ----------------------------------------------------

void openRunFiles() {
  for (rt::DataFile* f : {&data::LOG_FILE, &data::ARC_FILE}) {
    f->setDirectory(dir("run"));
    f->open();
    check(rt::errorCode() == 0, f->layout().fileName);
  }
}

void closeRunFiles() {
  data::LOG_FILE.close();
  data::ARC_FILE.close();
}

void runOurs(const char* project, const std::function<void()>& run) {
  static rt::ScriptTerminal terminal("");
  rt::setTerminal(&terminal);
  g::SingleMulti_ = "S";
  g::SelectedProject.set(project);
  run();
}

void oursBench(benchmark::State& state, const char* from, const char* project, void (*run)()) {
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(from);
    openRunFiles();
    state.ResumeTiming();
    const int64_t readBefore = data::LOG_FILE.recordsRead();
    runOurs(project, run);
    state.PauseTiming();
    // Entries read from the log: the project's own and the one past them, whatever the log's size.
    state.counters["log_reads"] = static_cast<double>(data::LOG_FILE.recordsRead() - readBefore);
    closeRunFiles();
    state.ResumeTiming();
  }
}

void BM_ArchiveBigOurs(benchmark::State& s) { oursBench(s, "big", "BIG", ARCHIVE); }
void BM_ArchiveTinyOursBigLog(benchmark::State& s) { oursBench(s, "big", "TINY", ARCHIVE); }
void BM_ArchiveTinyOursSmallLog(benchmark::State& s) { oursBench(s, "small", "TINY", ARCHIVE); }
void BM_DeleteBigOurs(benchmark::State& s) { oursBench(s, "big", "BIG", DEL_MRKD); }

// --- Raw SQLite on the same files ----------------------------------------------------------------

constexpr const char* kArcColumns = "PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL";

void runRaw(const std::string& sql, bool attach) {
  sqlite3* db = nullptr;
  sqlite3_open_v2((dir("run") + "/LOG.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
  if (attach) {
    const std::string a = "ATTACH DATABASE '" + dir("run") + "/ARCHIVE.DAT' AS arc";
    check(sqlite3_exec(db, a.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  }
  check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  sqlite3_close(db);
}

std::string rawArchive(const char* project) {
  const std::string where = std::string(" WHERE PROJECT = '") + project + "'";
  return std::string("BEGIN; INSERT INTO arc.records(") + kArcColumns + ") SELECT " + kArcColumns + " FROM records" +
         where + "; DELETE FROM records" + where + "; COMMIT";
}

void rawBench(benchmark::State& state, const char* from, const std::string& sql, bool attach) {
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(from);
    state.ResumeTiming();
    runRaw(sql, attach);
  }
}

void BM_ArchiveBigRaw(benchmark::State& s) { rawBench(s, "big", rawArchive("BIG"), true); }
void BM_ArchiveTinyRawBigLog(benchmark::State& s) { rawBench(s, "big", rawArchive("TINY"), true); }
void BM_ArchiveTinyRawSmallLog(benchmark::State& s) { rawBench(s, "small", rawArchive("TINY"), true); }
void BM_DeleteBigRaw(benchmark::State& s) { rawBench(s, "big", "DELETE FROM records WHERE PROJECT = 'BIG'", false); }

BENCHMARK(BM_ArchiveBigOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ArchiveBigRaw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ArchiveTinyOursBigLog)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ArchiveTinyOursSmallLog)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ArchiveTinyRawBigLog)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ArchiveTinyRawSmallLog)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DeleteBigOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeleteBigRaw)->Unit(benchmark::kMillisecond)->Iterations(2);

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen + " (" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores)";
}

// Peak resident memory (MiB) of one run in a child process of its own.
double peakMiB(const char* from, const char* project, void (*run)()) {
  freshCopy(from);
  const pid_t pid = ::fork();
  if (pid == 0) {
    openRunFiles();
    runOurs(project, run);
    closeRunFiles();
    _exit(rt::errorCode() == 0 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string tmpl = (fs::temp_directory_path() / "sundry-bench-").string() + std::string(6, 'X');
  if (!mkdtemp(tmpl.data())) return 1;
  g_root = tmpl;
  std::fprintf(stderr, "making a 1,000,000-entry and a 10,000-entry LOG.DAT in %s ...\n", g_root.c_str());
  makeFiles(dir("big"), 1000000);
  makeFiles(dir("small"), 10000);
  const std::string loadBefore = loadAverage();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const char* ours, const char* base, double aim) {
    const std::string o = std::string(ours), b = std::string(base);
    if (!reporter.times.count(o) || !reporter.times.count(b)) return;
    std::printf("%-58s %6.2fx  (aim <= %.0fx)\n", what, reporter.times[o] / reporter.times[b], aim);
  };
  std::printf("\nRatios, ours / baseline:\n");
  ratio("archive 100,000 of 1,000,000 / raw INSERT SELECT + DELETE", "BM_ArchiveBigOurs/iterations:2",
        "BM_ArchiveBigRaw/iterations:2", 3);
  ratio("archive 100 of 1,000,000 / raw INSERT SELECT + DELETE", "BM_ArchiveTinyOursBigLog/iterations:5",
        "BM_ArchiveTinyRawBigLog/iterations:5", 3);
  ratio("archive 100: 1,000,000-entry log / 10,000-entry log", "BM_ArchiveTinyOursBigLog/iterations:5",
        "BM_ArchiveTinyOursSmallLog/iterations:5", 1);
  // The 100 entries lie on ten times as many pages in the big log, for raw SQLite as for us:
  // the time that grows is that of writing those pages, not of reading the log.
  ratio("  the same for raw SQLite", "BM_ArchiveTinyRawBigLog/iterations:5", "BM_ArchiveTinyRawSmallLog/iterations:5",
        1);
  ratio("delete 100,000 of 1,000,000 / raw DELETE", "BM_DeleteBigOurs/iterations:2", "BM_DeleteBigRaw/iterations:2", 3);
  std::printf("\nPeak memory of one run (its own process):\n");
  std::printf("  archive 100 of 10,000        %7.1f MiB\n", peakMiB("small", "TINY", ARCHIVE));
  std::printf("  archive 100 of 1,000,000     %7.1f MiB\n", peakMiB("big", "TINY", ARCHIVE));
  std::printf("  archive 100,000 of 1,000,000 %7.1f MiB\n", peakMiB("big", "BIG", ARCHIVE));
  std::printf("  delete 100,000 of 1,000,000  %7.1f MiB\n", peakMiB("big", "BIG", DEL_MRKD));
  std::printf("\nMachine load (1, 5, 15 min): before %s, after %s\n", loadBefore.c_str(), loadAverage().c_str());
  fs::remove_all(g_root);
  benchmark::Shutdown();
  return 0;
}
