// Marking entries as printed on a large log against raw SQLite doing the same work on the same
// file: MARK_PRINT as the menu starts it (the warning screen confirmed, the count on the bottom
// row, the stations' turns in shared files) over a log where half the entries are still to be
// printed ("N"), against one UPDATE in one transaction. Each run works on a fresh copy of the
// log in a child process of its own, timed there from the call to the file's close (opening is
// set-up, on both sides); its peak memory is the child's maximum resident set, and its
// processor time is printed too, steadier than the seconds on a busy machine. A log a tenth the
// size shows whether the program's peak memory grows with the log. Both sides open the file
// exclusively (single-user), and again shared (multi-user). Ratios, the machine's load and the
// peak memories are printed at the end.
// Size: SUNDRY_BENCH_ENTRIES (default 100,000; the figures in bench/README.md are for 1,000,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_support.h"
#include "bench/station_run.h"
#include "data/files.h"
#include "process/mark_print.h"
#include "runtime/base/errors.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/globals.h"
#include "shell/progress.h"

namespace {

using Clock = std::chrono::steady_clock;

long g_entries = 0;
std::filesystem::path g_root;

struct Result {
  double seconds = 0;
  double peakMiB = 0;
  double cpuSeconds = 0;
};
std::map<std::string, Result> g_results;

// A log of `entries` entries, every second one still to be printed, made with one statement.
void makeLog(const std::filesystem::path& where, long entries) {
  std::filesystem::create_directories(where);
  data::LOG_FILE.setDirectory(where.string());
  data::LOG_FILE.create();
  data::LOG_FILE.close();
  sqlite3* db = nullptr;
  sqlite3_open((where / "LOG.DAT").c_str(), &db);
  const std::string fill =
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(entries) +
      ") INSERT INTO records(rec, PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL, POSTED) "
      "SELECT x, 'P' || (x % 200), 'C' || (x % 50), 40000 + (x * 7919) % 730, 150, 'Work on item ' || x, "
      "CASE x % 2 WHEN 0 THEN 'N' ELSE 'Y' END, 5000, 7500, 'N' FROM n";
  char* err = nullptr;
  if (sqlite3_exec(db, fill.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "bench setup failed: %s\n", err ? err : "?");
    std::exit(1);
  }
  sqlite3_close(db);
  // Opened once through the data layer, so the kept record count is in the file before any run.
  data::LOG_FILE.open();
  data::LOG_FILE.close();
}

// Entries of the run's log still to be printed ("N"); -1 when the file cannot be read.
int64_t stillToMark(const std::filesystem::path& dir) {
  sqlite3* db = nullptr;
  int64_t left = -1;
  if (sqlite3_open_v2((dir / "LOG.DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records WHERE STATUS = 'N'", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      left = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return left;
}

// Runs `setup` and then `work` on a fresh copy of `from` in a child, timing the work alone (from
// the call to its return, the file's close included); the peak memory is the child's. Afterwards
// every entry must be marked: a run that stopped early is no measure.
template <typename Setup, typename Work>
Result inChild(const std::filesystem::path& from, Setup setup, Work work) {
  const std::filesystem::path run = g_root / "run";
  std::filesystem::remove_all(run);
  std::filesystem::create_directories(run);
  std::filesystem::copy_file(from / "LOG.DAT", run / "LOG.DAT");
  const bench::ChildRun child = bench::inChildTimed([&] { return setup(run); }, [&] { return work(run); });
  if (!child.ok || stillToMark(run) != 0) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  return {child.seconds, child.peakMiB, child.cpuSeconds};
}

// The run as the menu starts it: the warning screen confirmed with Enter on the script
// terminal, the bottom-row count presented, the stations' mode set (in shared files the run
// gives the other stations their turns). Opening the file is set-up, as it is for raw SQLite.
bool oursOpen(const std::filesystem::path& dir, bool shared) {
  static rt::ScriptTerminal terminal("Enter");
  return bench::startAsMenu(data::LOG_FILE, dir.string(), shared, terminal);
}

bool ours() {
  MARK_PRINT();
  if (rt::errorCode() != 0) return false;
  data::LOG_FILE.close();
  return rt::errorCode() == 0;
}

sqlite3* g_raw = nullptr;

bool rawOpen(const std::filesystem::path& dir, bool shared) {
  if (sqlite3_open_v2((dir / "LOG.DAT").c_str(), &g_raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  if (!shared) {
    sqlite3_exec(g_raw, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    sqlite3_exec(g_raw, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr);
  }
  return true;
}

bool raw() {
  const int rc = sqlite3_exec(g_raw, "BEGIN; UPDATE records SET STATUS = 'Y' WHERE STATUS = 'N'; COMMIT;", nullptr,
                              nullptr, nullptr);
  return sqlite3_close(g_raw) == SQLITE_OK && rc == SQLITE_OK;
}

void record(benchmark::State& state, const std::string& name, const Result& r) {
  state.SetIterationTime(r.seconds);
  state.counters["peak_MiB"] = r.peakMiB;
  g_results[name] = r;
}

void BM_MarkOurs(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  const bool small = state.range(1) != 0;
  for (auto _ : state) {
    const Result r = inChild(
        g_root / (small ? "small" : "full"), [&](const auto& d) { return oursOpen(d, shared); },
        [](const auto&) { return ours(); });
    record(state, std::string("ours/") + (shared ? "shared" : "exclusive") + (small ? "/small" : ""), r);
  }
}

void BM_MarkRaw(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  for (auto _ : state) {
    const Result r = inChild(
        g_root / "full", [&](const auto& d) { return rawOpen(d, shared); }, [](const auto&) { return raw(); });
    record(state, std::string("raw/") + (shared ? "shared" : "exclusive"), r);
  }
}

}  // namespace

BENCHMARK(BM_MarkOurs)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkRaw)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  g_entries = bench::entries(100000);
  std::string pattern = (std::filesystem::temp_directory_path() / "sundry-mark-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  g_root = pattern;
  shell::ProgressCounter::setInterval(std::chrono::milliseconds(50));
  std::printf("making logs of %ld and %ld entries (half to be printed) in %s ...\n", g_entries, g_entries / 10,
              g_root.c_str());
  makeLog(g_root / "full", g_entries);
  makeLog(g_root / "small", g_entries / 10);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nmark printed, %ld entries, %ld to mark (%s)\n", g_entries, g_entries / 2,
              bench::machineLoad().c_str());
  for (const char* mode : {"exclusive", "shared"}) {
    const Result o = g_results[std::string("ours/") + mode];
    const Result r = g_results[std::string("raw/") + mode];
    std::printf(
        "  %-9s ours %8.3f s  raw UPDATE %8.3f s  ratio %5.2fx   peak memory ours %6.1f MiB, raw %6.1f MiB   "
        "processor time ours %.3f s, raw %.3f s\n",
        mode, o.seconds, r.seconds, r.seconds > 0 ? o.seconds / r.seconds : 0.0, o.peakMiB, r.peakMiB, o.cpuSeconds,
        r.cpuSeconds);
  }
  const Result small = g_results["ours/exclusive/small"];
  std::printf("  peak memory of the run on a log a tenth the size: %.1f MiB (full: %.1f MiB)\n", small.peakMiB,
              g_results["ours/exclusive"].peakMiB);
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
  return 0;
}
