// The tag set and the tagged-entry runs on a 1,000,000-entry LOG.DAT (SUNDRY_BENCH_ENTRIES
// when given) against raw SQLite doing the same work on the same files: tagging every entry
// (Alt-T) against inserting the same tag rows, and DEL_TAG and CHG_TAG with every 100th entry
// tagged (10,000 tags among 1,000,000) against one DELETE (of the entries and their tags) and
// one UPDATE, both sides opening the files exclusively. Then Ctrl-D with every entry tagged, as
// the tagging table starts it, exclusive and shared, each run in a process of its own
// (SUNDRY_BENCH_ALL_TAGGED_ONLY: only these). The ratios (ours / raw), the machine's load and the
// peak memory are printed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "data/files.h"
#include "data/layouts.h"
#include "process/tag_set.h"
#include "process/tagged_runs.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/globals.h"

namespace {

namespace fs = std::filesystem;
namespace op = tags::op;

// SUNDRY_BENCH_ENTRIES when given, so that the peak memory can be held against the log's size.
int kEntries = 1000000;
constexpr int kTagEvery = 100;  // 10,000 tags among 1,000,000
constexpr int kFirstDate = 40000, kDays = 730;

std::string g_root;  // template/ holds the full LOG.DAT; run/ is where each iteration works
std::string dir(const char* sub) { return g_root + "/" + sub; }

using bench::check;

void makeTemplate() {
  const std::string where = dir("template");
  fs::create_directories(where);
  data::LOG_FILE.setDirectory(where);
  data::LOG_FILE.create();
  check(rt::errorCode() == 0, "create LOG");
  data::LOG_FILE.close();
  sqlite3* db = nullptr;
  check(sqlite3_open((where + "/LOG.DAT").c_str(), &db) == SQLITE_OK, "raw open");
  const std::string fill = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                           std::to_string(kEntries) +
                           ") INSERT INTO records(rec, PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL, POSTED) "
                           "SELECT x, 'P' || (x % 200), 'C' || (x % 50), " +
                           std::to_string(kFirstDate) + " + (x * 7919) % " + std::to_string(kDays) +
                           ", 150, 'Work on item ' || x, 'Y', 5000, 7500, 'N' FROM n";
  check(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  sqlite3_close(db);
}

// A fresh run directory: the full log and an empty tag file, both open exclusively; with
// `tagged`, every 100th entry tagged.
void freshRun(bool tagged) {
  data::LOG_FILE.close();
  data::TF_FILE.close();
  fs::remove_all(dir("run"));
  fs::create_directories(dir("run"));
  fs::copy_file(dir("template") + "/LOG.DAT", dir("run") + "/LOG.DAT");
  data::LOG_FILE.setDirectory(dir("run"));
  data::TF_FILE.setDirectory(dir("run"));
  data::TF_FILE.create();
  check(rt::errorCode() == 0, "create tag file");
  data::TF_FILE.clear();
  data::LOG_FILE.open();
  check(rt::errorCode() == 0, "open LOG");
  // As the tagging table has it while its keys run: the log's key buffered.
  data::LOG_FILE.bufferKey(data::LOG_LOG_KEY, 0.25);
  if (!tagged) return;
  (void)TAG_(op::BeginBatch);
  for (int32_t r = kTagEvery; r <= kEntries; r += kTagEvery) (void)TAG_(op::Tag, tags::LogTable, r);
  (void)TAG_(op::EndBatch);
  check(rt::errorCode() == 0, "tagging");
}

void closeRun() {
  data::LOG_FILE.close();
  data::TF_FILE.close();
}

// Raw SQLite on the run's tag file with the log attached, in exclusive locking as ours.
struct Raw {
  sqlite3* db = nullptr;
  Raw() {
    check(sqlite3_open_v2((dir("run") + "/TagFile_.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
          "raw open");
    sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    const std::string attach = "ATTACH '" + dir("run") + "/LOG.DAT' AS log";
    check(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "attach");
    sqlite3_exec(db, "PRAGMA log.locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
  }
  ~Raw() { sqlite3_close(db); }
  void exec(const std::string& sql) {
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  }
};

const std::string kTagsOfLog =
    "SELECT PTR FROM main.records WHERE USR = 0 AND TBL = " + std::to_string(tags::storedTable(tags::LogTable));

void peakMemory(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

// --- Tag all ------------------------------------------------------------------------------------

void BM_TagAllOurs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    freshRun(false);
    state.ResumeTiming();
    tags::runOverLog(op::Tag, "Tagging All: ");
    state.PauseTiming();
    check(rt::errorCode() == 0, "tag all");
    closeRun();
    state.ResumeTiming();
  }
  peakMemory(state);
}

void BM_TagAllRaw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    freshRun(false);
    closeRun();
    {
      Raw raw;
      state.ResumeTiming();
      raw.exec("BEGIN IMMEDIATE");
      raw.exec("INSERT INTO main.records(USR, TBL, PTR, VAL) SELECT 0, " +
               std::to_string(tags::storedTable(tags::LogTable)) + ", rec, '' FROM log.records ORDER BY DATE, rec");
      raw.exec("COMMIT");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

// --- DEL_TAG and CHG_TAG ------------------------------------------------------------------------

void runOurs(benchmark::State& state, void (*process)()) {
  for (auto _ : state) {
    state.PauseTiming();
    freshRun(true);
    state.ResumeTiming();
    process();
    state.PauseTiming();
    check(rt::errorCode() == 0, "run");
    closeRun();
    state.ResumeTiming();
  }
  peakMemory(state);
}

void runRaw(benchmark::State& state, bool deleting) {
  for (auto _ : state) {
    state.PauseTiming();
    freshRun(true);
    closeRun();
    {
      Raw raw;
      state.ResumeTiming();
      raw.exec("BEGIN IMMEDIATE");
      if (deleting) {
        raw.exec("INSERT OR IGNORE INTO log.freed(rec) " + kTagsOfLog);
        raw.exec("DELETE FROM log.records WHERE rec IN (" + kTagsOfLog + ")");
        raw.exec("DELETE FROM main.records WHERE USR = 0 AND TBL = " +
                 std::to_string(tags::storedTable(tags::LogTable)));
      } else {
        raw.exec("UPDATE log.records SET STATUS = 'N' WHERE rec IN (" + kTagsOfLog + ")");
      }
      raw.exec("COMMIT");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

void BM_DelTagOurs(benchmark::State& state) { runOurs(state, DEL_TAG); }
void BM_DelTagRaw(benchmark::State& state) { runRaw(state, true); }
void BM_ChgTagOurs(benchmark::State& state) { runOurs(state, CHG_TAG); }
void BM_ChgTagRaw(benchmark::State& state) { runRaw(state, false); }

BENCHMARK(BM_TagAllOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TagAllRaw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DelTagOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DelTagRaw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ChgTagOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ChgTagRaw)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- Ctrl-D over every entry, as the tagging table starts it ------------------------------------
// All entries tagged (as tag all leaves them), the run started as the table's Ctrl-D starts it:
// files opened exclusively or shared as a station of that mode opens them, the log's key
// buffered as the table has it, the run's window drawn and presented on the script terminal,
// the stations' mode set. Each run is a child process of its own, on a fresh copy, timed there
// from the call to its return; its peak memory is the child's (opening and the run).

// tagged/: the log and a tag file that tags every entry, in date order as tag all adds them.
void makeAllTagged() {
  fs::create_directories(dir("tagged"));
  fs::copy_file(dir("template") + "/LOG.DAT", dir("tagged") + "/LOG.DAT");
  data::TF_FILE.setDirectory(dir("tagged"));
  data::TF_FILE.create();
  check(rt::errorCode() == 0, "create tag file");
  data::TF_FILE.close();
  sqlite3* db = nullptr;
  check(sqlite3_open((dir("tagged") + "/TagFile_.DAT").c_str(), &db) == SQLITE_OK, "raw open");
  const std::string attach = "ATTACH '" + dir("tagged") + "/LOG.DAT' AS log";
  check(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "attach");
  const std::string fill = "INSERT INTO main.records(USR, TBL, PTR, VAL) SELECT 0, " +
                           std::to_string(tags::storedTable(tags::LogTable)) +
                           ", rec, '' FROM log.records ORDER BY DATE, rec";
  check(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  sqlite3_close(db);
}

void copyAllTagged() {
  closeRun();
  fs::remove_all(dir("run"));
  fs::copy(dir("tagged"), dir("run"));
}

bool openAllTagged(bool shared) {
  for (rt::DataFile* f : {&data::LOG_FILE, &data::TF_FILE}) {
    f->setDirectory(dir("run"));
    if (shared)
      f->share();
    else
      f->open();
    if (rt::errorCode() != 0) return false;
  }
  data::LOG_FILE.bufferKey(data::LOG_LOG_KEY, 0.25);
  static rt::ScriptTerminal terminal("");
  rt::setTerminal(&terminal);
  g::SingleMulti_ = shared ? "M" : "S";
  return true;
}

bench::ChildRun oursAllTagged(bool shared, void (*process)()) {
  copyAllTagged();
  return bench::inChildTimed([&] { return openAllTagged(shared); },
                             [&] {
                               process();
                               return rt::errorCode() == 0 && data::LOG_FILE.records() == 0;
                             });
}

bench::ChildRun rawAllTagged(bool shared) {
  copyAllTagged();
  sqlite3* db = nullptr;
  return bench::inChildTimed(
      [&] {
        if (sqlite3_open_v2((dir("run") + "/TagFile_.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
          return false;
        const std::string attach = "ATTACH '" + dir("run") + "/LOG.DAT' AS log";
        if (sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
        if (!shared) {
          sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
          sqlite3_exec(db, "PRAGMA log.locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
        }
        return true;
      },
      [&] {
        const std::string sql =
            "BEGIN IMMEDIATE; INSERT OR IGNORE INTO log.freed(rec) " + kTagsOfLog +
            "; DELETE FROM log.records WHERE rec IN (" + kTagsOfLog +
            "); DELETE FROM main.records WHERE USR = 0 AND TBL = " + std::to_string(tags::storedTable(tags::LogTable)) +
            "; COMMIT";
        const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
      });
}

// SUNDRY_BENCH_ROUNDS rounds of each mode (3 unless told), the median ratio after them;
// SUNDRY_BENCH_MODE=exclusive or shared runs only that mode.
void allTaggedRuns() {
  makeAllTagged();
  const char* rounds = std::getenv("SUNDRY_BENCH_ROUNDS");
  const int n = rounds ? std::max(1, std::atoi(rounds)) : 3;
  const char* only = std::getenv("SUNDRY_BENCH_MODE");
  std::printf("\nCtrl-D with all %d entries tagged, as the tagging table starts it (screen included):\n", kEntries);
  for (const bool shared : {false, true}) {
    const char* mode = shared ? "shared" : "exclusive";
    if (only && std::string(only) != mode) continue;
    std::vector<double> ratios;
    for (int round = 0; round < n; ++round) {
      const bench::ChildRun o = oursAllTagged(shared, DEL_TAG);
      const bench::ChildRun r = rawAllTagged(shared);
      check(o.ok && r.ok, "Ctrl-D over every entry");
      ratios.push_back(o.seconds / r.seconds);
      std::printf(
          "  %-9s DEL_TAG %8.3f s (peak %6.1f MiB)  raw DELETE %8.3f s (peak %6.1f MiB)  %5.2fx  (aim <= 3x; %s)\n",
          mode, o.seconds, o.peakMiB, r.seconds, r.peakMiB, ratios.back(), bench::machineLoad().c_str());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  %-9s median of %d: %.2fx\n", mode, n, ratios[ratios.size() / 2]);
  }
  std::fflush(stdout);
}

void printLoad(const char* when) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("machine load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kEntries = bench::entries(kEntries);
  std::string tmpl = (fs::temp_directory_path() / "sundry-tags-bench-").string() + std::string(6, 'X');
  if (!mkdtemp(tmpl.data())) return 1;
  g_root = tmpl;
  std::fprintf(stderr, "making a %d-entry LOG.DAT in %s ...\n", kEntries, g_root.c_str());
  makeTemplate();
  printLoad("before");
  if (std::getenv("SUNDRY_BENCH_ALL_TAGGED_ONLY")) {
    allTaggedRuns();
    fs::remove_all(g_root);
    return 0;
  }
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printLoad("after");
  auto ratio = [&](const char* what, const char* ours, const char* base) {
    const std::string o = std::string(ours) + "/iterations:2", b = std::string(base) + "/iterations:2";
    if (!reporter.times.count(o) || !reporter.times.count(b)) return;
    std::printf("%-52s %6.2fx  (aim <= 3x)\n", what, reporter.times[o] / reporter.times[b]);
  };
  std::printf("\n%d entries. Ratios, ours / raw SQLite:\n", kEntries);
  ratio("tag all (Alt-T) / INSERT of the tag rows", "BM_TagAllOurs", "BM_TagAllRaw");
  ratio("DEL_TAG, every 100th tagged / DELETE entries and tags", "BM_DelTagOurs", "BM_DelTagRaw");
  ratio("CHG_TAG, every 100th tagged / UPDATE", "BM_ChgTagOurs", "BM_ChgTagRaw");
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("peak memory of the process: %.1f MiB\n", static_cast<double>(u.ru_maxrss) / 1024.0);
  allTaggedRuns();
  fs::remove_all(g_root);
  benchmark::Shutdown();
  return 0;
}
