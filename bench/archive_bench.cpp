// One client's archive (the "ARCHIVE  LOG" table) on an archive of 1,000,000 entries over
// 1,000 clients, against raw SQLite reading the same rows through the same index: the
// client's first screen (entering the table) and its last page (Ctrl-PgDn). The table runs
// headless (script terminal) in shared mode, so it also reads the client's name at every
// pass; each command is timed from the table's start, or from one pass of its main loop, to
// the next pass. The raw side reads the same rows the screen shows: the page, the client's
// first and last entries (the scroll marks) and the client's name, through the same indexes;
// in two forms: one indexed query per row (how the data layer reads) and one query for the
// page (LIMIT 19). Ratios, the machine's load and the peak memory are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "browse/browse_engine.h"
#include "browse/view_it.h"
#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/term/terminal_script.h"
#include "runtime/ui/keyboard.h"
#include "shell/globals.h"

namespace {

using Clock = std::chrono::steady_clock;

int kEntries = 1'000'000;
constexpr int kClients = 1000;
constexpr int kDays = 3650;

std::filesystem::path g_dir;
std::map<std::string, double> g_seconds;  // mean seconds per command, by benchmark name

std::string clientCode(int c) {
  char code[8];
  std::snprintf(code, sizeof code, "C%04d", c);
  return code;
}

void fail(const char* what) {
  std::fprintf(stderr, "%s failed: %s\n", what, rt::errorText().c_str());
  std::exit(1);
}

// Entry i belongs to client i % 1000 and falls on day i * 3650 / N: every client's entries
// are spread over the whole date order, among everybody else's.
void makeFiles() {
  data::CLI_FILE.create();
  for (int c = 0; c < kClients; ++c) {
    data::CLI_FILE.clear();
    data::CLI.CODE.set(clientCode(c));
    data::CLI.NAME.set("Client number " + std::to_string(c));
    data::CLI_FILE.add();
    if (rt::errorCode() != 0) fail("client add");
  }
  data::CLI_FILE.close();
  data::CLI_FILE.share();

  const int32_t first = rt::dayNumber(1990, 1, 1);
  data::ARC_FILE.create();
  data::ARC_FILE.stream();
  for (int i = 0; i < kEntries; ++i) {
    data::ARC_FILE.clear();
    data::ARC.PROJECT.set("P" + std::to_string(i % 37));
    data::ARC.CLIENT.set(clientCode(i % kClients));
    data::ARC.DATE.set(first + static_cast<int32_t>(static_cast<int64_t>(i) * kDays / kEntries));
    data::ARC.HOURS.set(int64_t{100 + i % 700});
    data::ARC.JOB.set("archived entry " + std::to_string(i));
    data::ARC.STATUS.set("Y");
    data::ARC.RATE.set(int64_t{5000});
    data::ARC.TOTAL.set(int64_t{50} * (100 + i % 700));
    data::ARC_FILE.add();
    if (rt::errorCode() != 0) fail("archive add");
  }
  data::ARC_FILE.flush();
  data::ARC_FILE.close();
  data::ARC_FILE.share();
  if (rt::errorCode() != 0) fail("archive share");
}

// The clients the runs visit, spread over the file.
std::string clientOfRun(int run) { return clientCode((run * 7919) % kClients); }

// Runs the archive table for a client on `script`; returns the time from the start to the
// first pass (the first screen) and then from pass to pass.
std::vector<double> runTable(const std::string& client, const std::string& script) {
  rt::ScriptTerminal terminal(script);
  rt::setTerminal(&terminal);
  rt::resetKeyboard();
  g::ActionCode = g::action::Change;
  g::ArchiveClient.set(client);
  std::vector<Clock::time_point> passes;
  browse::setPassObserver([&](const browse::Run&) { passes.push_back(Clock::now()); });
  static const browse::Table table = browse::viewItTable(nullptr);
  const auto start = Clock::now();
  browse::runTable(table);
  browse::setPassObserver(nullptr);
  rt::setTerminal(nullptr);
  std::vector<double> out;
  Clock::time_point last = start;
  for (const Clock::time_point& p : passes) {
    out.push_back(std::chrono::duration<double>(p - last).count());
    last = p;
  }
  return out;
}

void report(benchmark::State& state, const std::vector<double>& times, const std::string& key) {
  g_seconds[key] = bench::reportTimes(state, times);
}

// --- Raw SQLite ------------------------------------------------------------------------------

class Raw {
 public:
  Raw() {
    if (sqlite3_open_v2((g_dir / "ARCHIVE.DAT").c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      std::exit(1);
    sqlite3_busy_timeout(db_, 2000);
    sqlite3_exec(db_, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    // The client's rows in date order, ties by record number, through the client-and-date
    // index: after a position going forward, before one going back.
    after_ = prep(
        "SELECT rec,PROJECT,CLIENT,\"DATE\",HOURS,JOB,STATUS,RATE,TOTAL FROM records "
        "INDEXED BY \"ARC:CLIDATE_KEY\" WHERE CLIENT = ?1 AND (\"DATE\",rec) > (?2,?3) "
        "ORDER BY \"DATE\",rec LIMIT ?4");
    before_ = prep(
        "SELECT rec,PROJECT,CLIENT,\"DATE\",HOURS,JOB,STATUS,RATE,TOTAL FROM records "
        "INDEXED BY \"ARC:CLIDATE_KEY\" WHERE CLIENT = ?1 AND (\"DATE\",rec) < (?2,?3) "
        "ORDER BY \"DATE\" DESC,rec DESC LIMIT ?4");
    if (sqlite3_open_v2((g_dir / "CLIENTS.DAT").c_str(), &clients_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      std::exit(1);
    if (sqlite3_prepare_v2(clients_, "SELECT NAME FROM records WHERE CODE = ?1", -1, &name_, nullptr) != SQLITE_OK)
      std::exit(1);
  }
  ~Raw() {
    sqlite3_finalize(after_);
    sqlite3_finalize(before_);
    sqlite3_finalize(name_);
    sqlite3_close(db_);
    sqlite3_close(clients_);
  }
  // What one screen of the client's archive shows: its page (from the start or the end), the
  // client's first and last entries for the marks, and the client's name.
  int screen(const std::string& client, bool lastPage, bool perRow) {
    const int got = lastPage ? fromEnd(client, 19, perRow) : fromStart(client, 19, perRow);
    fromStart(client, 1, true);
    fromEnd(client, 1, true);
    sqlite3_bind_text(name_, 1, client.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(name_) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(name_, 0));
    sqlite3_reset(name_);
    return got;
  }
  // `n` of the client's rows from an end, by one query per row or one for all.
  int fromStart(const std::string& client, int n, bool perRow) { return run(after_, client, INT64_MIN, n, perRow); }
  int fromEnd(const std::string& client, int n, bool perRow) { return run(before_, client, INT64_MAX, n, perRow); }

 private:
  sqlite3_stmt* prep(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db_));
      std::exit(1);
    }
    return s;
  }
  int run(sqlite3_stmt* s, const std::string& client, int64_t from, int n, bool perRow) {
    int64_t date = from, rec = from;
    int done = 0;
    while (done < n) {
      sqlite3_bind_text(s, 1, client.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(s, 2, date);
      sqlite3_bind_int64(s, 3, rec);
      sqlite3_bind_int(s, 4, perRow ? 1 : n);
      int got = 0;
      while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        date = sqlite3_column_int64(s, 3);
        rec = sqlite3_column_int64(s, 0);
        ++got;
      }
      sqlite3_reset(s);
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  sqlite3* db_ = nullptr;
  sqlite3* clients_ = nullptr;
  sqlite3_stmt *after_ = nullptr, *before_ = nullptr, *name_ = nullptr;
};

double rawTimed(int runs, bool perRow, bool lastPage) {
  Raw raw;
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    const int got = raw.screen(clientOfRun(i), lastPage, perRow);
    if (got != 19) std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// --- Benchmarks ------------------------------------------------------------------------------

void BM_TableFirstScreen(benchmark::State& state) {
  std::vector<double> times;
  for (int i = 0; i < static_cast<int>(state.max_iterations); ++i) times.push_back(runTable(clientOfRun(i), "").at(0));
  report(state, times, "BM_TableFirstScreen");
}
void BM_TableLastPage(benchmark::State& state) {
  std::vector<double> times;
  for (int i = 0; i < static_cast<int>(state.max_iterations); ++i)
    times.push_back(runTable(clientOfRun(i), "Ctrl-PgDn").at(1));
  report(state, times, "BM_TableLastPage");
}
void BM_RawFirstScreen(benchmark::State& state) {
  const int n = static_cast<int>(state.max_iterations);
  report(state, std::vector<double>(static_cast<size_t>(n), rawTimed(n, state.range(0) != 0, false)),
         "BM_RawFirstScreen/" + std::to_string(state.range(0)));
}
void BM_RawLastPage(benchmark::State& state) {
  const int n = static_cast<int>(state.max_iterations);
  report(state, std::vector<double>(static_cast<size_t>(n), rawTimed(n, state.range(0) != 0, true)),
         "BM_RawLastPage/" + std::to_string(state.range(0)));
}

}  // namespace

BENCHMARK(BM_TableFirstScreen)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawFirstScreen)->Arg(1)->Arg(0)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableLastPage)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLastPage)->Arg(1)->Arg(0)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (const char* n = std::getenv("ARCHIVE_BENCH_ENTRIES")) kEntries = std::max(19 * kClients, std::atoi(n));
  const std::filesystem::path home = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "sundry-archive-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  g_dir = pattern;
  std::filesystem::current_path(g_dir);
  g::SingleMulti_ = "M";
  std::printf("making an archive of %d entries over %d clients in %s ...\n", kEntries, kClients, g_dir.c_str());
  makeFiles();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\narchive table / raw SQLite reading the same rows (one query per row; one query for the page):\n");
  for (const char* cmd : {"FirstScreen", "LastPage"}) {
    const double table = g_seconds["BM_Table" + std::string(cmd)];
    const double perRow = g_seconds["BM_Raw" + std::string(cmd) + "/1"];
    const double page = g_seconds["BM_Raw" + std::string(cmd) + "/0"];
    std::printf("  %-12s table %9.1f us   ratio %5.2fx   %5.2fx\n", cmd, table * 1e6, perRow > 0 ? table / perRow : 0.0,
                page > 0 ? table / page : 0.0);
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 0) load[0] = -1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("machine load %.2f %.2f %.2f; peak resident memory %ld MiB\n", load[0], load[1], load[2],
              usage.ru_maxrss / 1024);
  data::ARC_FILE.close();
  data::CLI_FILE.close();
  std::filesystem::current_path(home);
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  return 0;
}
