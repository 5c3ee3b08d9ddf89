// The backup of a data set with a large log while another station writes: how long a single
// entry's write waits during `hwdata backup` (a station gives up after its 5 s busy time-out)
// and how long the backup takes, against what the same writes wait with no backup. The writer
// is a process of its own in shared mode (mode M) that rewrites one entry after another,
// timing each put. SUNDRY_BENCH_ENTRIES sets the log's size (default 100000; the waits are
// judged at 1000000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tools/backup.h"
#include "tools/demo_data.h"

namespace {

namespace fs = std::filesystem;

int g_entries = 100000;
std::string g_root;  // set/ the data set, copy-N/ the backups, stop and waits the writer's

std::string at(const std::string& name) { return g_root + "/" + name; }

using bench::check;

// The demo set with the log filled up to g_entries by raw SQL (the file counts its records).
void makeSet() {
  fs::create_directories(at("set"));
  const fs::path here = fs::current_path();
  fs::current_path(at("set"));
  std::vector<std::string> summary, errors;
  check(hwdata::makeDemoData(-1, summary, errors), "demo data");
  fs::current_path(here);
  sqlite3* db = nullptr;
  check(sqlite3_open(at("set/LOG.DAT").c_str(), &db) == SQLITE_OK, "raw open");
  const std::string fill =
      "WITH RECURSIVE n(x) AS (SELECT (SELECT max(rec) FROM records) + 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
      std::to_string(g_entries) +
      ") INSERT INTO records(rec, PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL, POSTED) "
      "SELECT x, 'P' || (x % 200), 'C' || (x % 50), 45000 + (x * 7919) % 730, 25 * (1 + x % 30), "
      "'Work on item ' || x, 'N', 6500, 65 * 25 * (1 + x % 30), 'N' FROM n";
  sqlite3_exec(db, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
  check(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  sqlite3_close(db);
}

// The other station, until `stop` exists: rewrites entries one at a time, each put its own
// commit, and writes "writes failures longest-wait-in-ms" to `waits`. Exit status 0.
int writer(const std::string& stop, const std::string& waits) {
  data::LogRecord log{};
  rt::DataFile l(data::LOG_LAYOUT, &log);
  l.setDirectory(at("set"));
  l.share();
  if (rt::errorCode() != 0) return 1;
  long writes = 0, failures = 0;
  double longest = 0;
  for (int32_t k = 1; !fs::exists(stop); k = k % 1000 + 1) {
    l.get(k);
    if (rt::errorCode() != 0) continue;
    log.POSTED.set(log.POSTED.str() == "Y" ? "N" : "Y");
    const auto start = std::chrono::steady_clock::now();
    l.put();
    longest =
        std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ++writes;
    if (rt::errorCode() != 0) ++failures;
    ::usleep(2000);
  }
  l.close();
  std::FILE* out = std::fopen(waits.c_str(), "w");
  if (!out) return 1;
  std::fprintf(out, "%ld %ld %.1f\n", writes, failures, longest);
  std::fclose(out);
  return 0;
}

// One round: the writer started, the backup taken (or, without it, as long a pause), the
// writer stopped; its longest wait, failures and writes added to the counters.
struct Waits {
  double longest = 0, failures = 0, writes = 0;
};

void writerRound(benchmark::State& state, bool backup, int run, Waits& total) {
  const std::string stop = at("stop"), waits = at("waits"), copy = at("copy-" + std::to_string(run));
  fs::remove(stop);
  fs::remove(waits);
  const pid_t pid = ::fork();
  if (pid == 0) _exit(writer(stop, waits));
  ::usleep(300000);  // the writer under way
  state.ResumeTiming();
  const int status = backup ? hwdata::runBackup(at("set"), copy) : (::usleep(600000), 0);
  state.PauseTiming();
  ::usleep(300000);
  if (std::FILE* f = std::fopen(stop.c_str(), "w")) std::fclose(f);
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  long w = 0, f = 0;
  double l = 0;
  std::FILE* in = std::fopen(waits.c_str(), "r");
  if (status != 0 || !in || std::fscanf(in, "%ld %ld %lf", &w, &f, &l) != 3)
    state.SkipWithError("backup or writer failed");
  if (in) std::fclose(in);
  total.longest = std::max(total.longest, l);
  total.failures += static_cast<double>(f);
  total.writes += static_cast<double>(w);
  fs::remove_all(copy);
}

// Arg 1: with the backup; arg 0: the writer alone (the baseline: what a put waits anyway).
void BM_BackupWhileAStationWrites(benchmark::State& state) {
  int run = 0;
  Waits total;
  for (auto _ : state) {
    state.PauseTiming();
    writerRound(state, state.range(0) == 1, ++run, total);
    state.ResumeTiming();
  }
  state.counters["writer_longest_wait_ms"] = total.longest;
  state.counters["writer_failures"] = total.failures;
  state.counters["writes"] = total.writes;
  state.counters["log_MiB"] = static_cast<double>(fs::file_size(at("set/LOG.DAT"))) / (1 << 20);
}

BENCHMARK(BM_BackupWhileAStationWrites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_entries = bench::entries(g_entries);
  std::string tmpl = (fs::temp_directory_path() / "sundry-backup-bench-").string() + "XXXXXX";
  if (!mkdtemp(tmpl.data())) return 1;
  g_root = tmpl;
  std::fprintf(stderr, "making a data set with a %d-entry LOG.DAT in %s ...\n", g_entries, g_root.c_str());
  makeSet();
  std::fprintf(stderr, "%s\n", bench::machineLoad().c_str());
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(g_root);
  return 0;
}
