// The data-file layer on the PostgreSQL back end against raw libpq statements doing the same
// work on the same tables, and the same runs on the SQLite back end against raw SQLite, in one
// run on the same machine, so that what a server costs can be read off: a page of 19 entries in
// date order from a random date and positioning on a typed date, exclusive and shared; opening
// the twelve files and the first screen of VIEW_ALL on a small and a large data set.
// The benchmark starts a throwaway server of its own (scripts/pg-test-server, on a Unix socket
// in a scratch directory) and stops it at the end, also when a step fails or it is interrupted.
// SUNDRY_BENCH_ENTRIES sets the size (default 100000); the load of the server's log through the
// data layer in buffered writing is timed and printed, as what a large data set costs to load.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "bench/bench_support.h"
#include "bench/station_run.h"
#include "browse/browse_engine.h"
#include "browse/view_all.h"
#include "data/files.h"
#include "data/layouts.h"
#include "process/mark_print.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/files/datafile.h"
#include "runtime/term/terminal_script.h"
#include "runtime/ui/keyboard.h"
#include "shell/globals.h"
#include "shell/progress.h"

#ifndef SUNDRY_SOURCE_DIR
#error "SUNDRY_SOURCE_DIR names the source tree, for scripts/pg-test-server"
#endif

namespace {

using Clock = std::chrono::steady_clock;

int kEntries = 100000;
constexpr int kSmallEntries = 3000;             // the demo's size
constexpr int kFirstDate = 40000, kDays = 730;  // two years of entries
constexpr int kPage = 19;
constexpr const char* kSchemaLarge = "bench_large";
constexpr const char* kSchemaSmall = "bench_small";

std::string g_root;      // the scratch directory: the server's state and the data directories
std::string g_server;    // the server's state directory; empty once stopped
std::string g_conninfo;  // the server's libpq connection string

// --- The server ---------------------------------------------------------------------------------

std::string serverScript() { return std::string(SUNDRY_SOURCE_DIR) + "/scripts/pg-test-server"; }

void stopServer() {
  if (g_server.empty()) return;
  const std::string command = "bash '" + serverScript() + "' stop '" + g_server + "' >/dev/null 2>&1";
  g_server.clear();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the benchmark's server did not stop cleanly\n");
}

void removeScratch() {
  if (g_root.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
  g_root.clear();
}

// At exit, also after a failed step (which exits), and on an interrupt: the server goes first.
void cleanUp() {
  stopServer();
  removeScratch();
}
void onSignal(int sig) {
  cleanUp();
  _exit(128 + sig);
}

bool startServer() {
  g_server = g_root + "/pg";
  // The watchdog stops the server should this process die without its clean-up (a kill -9).
  setenv("SUNDRY_PG_WATCH_PID", std::to_string(getpid()).c_str(), 1);
  const std::string command = "bash '" + serverScript() + "' start '" + g_server + "'";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return false;
  char line[512] = {0};
  const bool got = std::fgets(line, sizeof line, out) != nullptr;
  const int rc = pclose(out);
  if (!got || rc != 0) return false;
  g_conninfo = line;
  while (!g_conninfo.empty() && (g_conninfo.back() == '\n' || g_conninfo.back() == '\r')) g_conninfo.pop_back();
  return !g_conninfo.empty();
}

// --- The data sets ------------------------------------------------------------------------------

enum Backend { kSqlite = 0, kPg = 1 };
const char* backendName(int b) { return b == kPg ? "postgres" : "sqlite"; }

std::string dirOf(int backend, bool small) {
  return g_root + "/" + backendName(backend) + (small ? "-small" : "-large");
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench setup failed: %s (%d %s)\n", what, rt::errorCode(), rt::errorText().c_str());
    std::exit(1);
  }
}

int32_t dateOf(int i) { return kFirstDate + static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % kDays); }

// Creates the twelve files in `where` and adds `entries` log entries through the data layer in
// buffered writing (the fastest load the program offers on either back end); returns its time.
// Buffered writing commits its groups only just before a read, so a load is one transaction
// whatever its group size. The load ends its buffering every kLoadGroup adds, so that its
// figures compare with earlier ones, taken when every add on the server rewrote the file's
// tally row and each add grew slower with the adds before it in the transaction.
constexpr int kLoadGroup = 1000;
double makeDataSet(const std::string& where, int entries) {
  for (const data::FileEntry& e : data::allFiles()) {
    e.file->setDirectory(where);
    e.file->create();
    check(rt::errorCode() == 0, e.displayName);
    e.file->close();
  }
  data::LOG_FILE.open();
  check(rt::errorCode() == 0, "open LOG");
  const auto start = Clock::now();
  data::LOG_FILE.stream();
  for (int i = 1; i <= entries; ++i) {
    if (i % kLoadGroup == 0) {
      data::LOG_FILE.flush();
      check(rt::errorCode() == 0, "group flush");
      data::LOG_FILE.stream();
    }
    data::LOG_FILE.clear();
    data::LOG.PROJECT.set("P" + std::to_string(i % 200));
    data::LOG.CLIENT.set("C" + std::to_string(i % 50));
    data::LOG.DATE.set(dateOf(i));
    data::LOG.HOURS.set(150);
    data::LOG.JOB.set("Work on item " + std::to_string(i));
    data::LOG.STATUS.set(i % 2 == 0 ? "N" : "Y");
    data::LOG.RATE.set(5000);
    data::LOG.TOTAL.set(7500);
    data::LOG.POSTED.set("N");
    data::LOG_FILE.add();
    check(rt::errorCode() == 0, "add");
  }
  data::LOG_FILE.flush();
  check(rt::errorCode() == 0, "flush");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  data::LOG_FILE.close();
  return seconds;
}

int32_t randomDate() {
  static std::mt19937 rng(42);
  return kFirstDate + static_cast<int32_t>(rng() % kDays);
}

// Opens the large log on the benchmark's back end and mode (arguments 0 and 1).
void openLog(const benchmark::State& state) {
  check(bench::openAsStation(data::LOG_FILE, dirOf(static_cast<int>(state.range(0)), false), state.range(1) != 0),
        "open LOG");
}

// --- The raw baselines --------------------------------------------------------------------------

// What a raw reader does with each row: the columns into a record buffer, as our reads leave them.
void takeRow(data::LogRecord& r, const std::array<const char*, 10>& c) {
  r.PROJECT.set(c[1]);
  r.CLIENT.set(c[2]);
  r.DATE.set(static_cast<int32_t>(std::atol(c[3])));
  r.HOURS.set(std::atoll(c[4]));
  r.JOB.set(c[5]);
  r.STATUS.set(c[6]);
  r.RATE.set(std::atoll(c[7]));
  r.TOTAL.set(std::atoll(c[8]));
  r.POSTED.set(c[9]);
}

constexpr const char* kSqliteColumns = "rec, PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL, POSTED";
constexpr const char* kPgColumns =
    "rec, \"PROJECT\", \"CLIENT\", \"DATE\", \"HOURS\", \"JOB\", \"STATUS\", \"RATE\", \"TOTAL\", \"POSTED\"";

// One raw connection to the large log on either back end, with one prepared query of `limit`
// rows from a date on, in the log key's order. On the server the query can also be sent as text
// at every call (`planned` false: parsed and planned each time, as the data layer sends its own).
class Raw {
 public:
  Raw(int backend, bool shared, int limit, bool planned = true) : backend_(backend), planned_(planned) {
    if (backend_ == kPg) {
      pg_ = PQconnectdb(g_conninfo.c_str());
      check(PQstatus(pg_) == CONNECTION_OK, "raw connect");
      sql_ = std::string("SELECT ") + kPgColumns + " FROM " + kSchemaLarge +
             ".log WHERE \"DATE\" >= $1 ORDER BY \"DATE\", rec LIMIT " + std::to_string(limit);
      if (!planned_) return;
      PGresult* r = PQprepare(pg_, "page", sql_.c_str(), 1, nullptr);
      check(PQresultStatus(r) == PGRES_COMMAND_OK, PQerrorMessage(pg_));
      PQclear(r);
      return;
    }
    check(sqlite3_open_v2((dirOf(kSqlite, false) + "/LOG.DAT").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) ==
              SQLITE_OK,
          "raw open");
    if (!shared) sqlite3_exec(db_, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    // The same page cache as the data layer's connections, so both sides count alike.
    sqlite3_exec(db_, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    const std::string sql = std::string("SELECT ") + kSqliteColumns +
                            " FROM records WHERE DATE >= ?1 ORDER BY DATE, rec LIMIT " + std::to_string(limit);
    check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr) == SQLITE_OK, "raw prepare");
  }
  ~Raw() {
    if (pg_ != nullptr) PQfinish(pg_);
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  void rowsFrom(int32_t date, data::LogRecord& r) {
    std::array<const char*, 10> c{};
    if (backend_ == kPg) {
      const std::string d = std::to_string(date);
      const char* values[1] = {d.c_str()};
      PGresult* res = planned_ ? PQexecPrepared(pg_, "page", 1, values, nullptr, nullptr, 0)
                               : PQexecParams(pg_, sql_.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
      for (int row = 0; row < PQntuples(res); ++row) {
        for (int i = 0; i < 10; ++i) c[static_cast<size_t>(i)] = PQgetvalue(res, row, i);
        takeRow(r, c);
      }
      PQclear(res);
      return;
    }
    sqlite3_bind_int(st_, 1, date);
    while (sqlite3_step(st_) == SQLITE_ROW) {
      for (int i = 0; i < 10; ++i)
        c[static_cast<size_t>(i)] = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
      takeRow(r, c);
    }
    sqlite3_reset(st_);
  }

 private:
  int backend_;
  bool planned_;
  std::string sql_;
  PGconn* pg_ = nullptr;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

// --- Page of 19 and positioning -----------------------------------------------------------------

void readFromRandomDate(benchmark::State& state, int rows) {
  openLog(state);
  for (auto _ : state) {
    data::LOG_FILE.clear();
    data::LOG.DATE.set(randomDate());
    data::LOG_FILE.setKeyAtBuffer(data::LOG_LOG_KEY);
    // The page's hint, as the table screens give it before they fill a page.
    if (rows > 1) data::LOG_FILE.expectReads(rows);
    for (int i = 0; i < rows; ++i) data::LOG_FILE.next();
    benchmark::DoNotOptimize(data::LOG);
  }
  data::LOG_FILE.close();
}

void rawFromRandomDate(benchmark::State& state, int rows, bool planned = true) {
  Raw raw(static_cast<int>(state.range(0)), state.range(1) != 0, rows, planned);
  data::LogRecord r{};
  for (auto _ : state) {
    raw.rowsFrom(randomDate(), r);
    benchmark::DoNotOptimize(r);
  }
}

void BM_PageOurs(benchmark::State& state) { readFromRandomDate(state, kPage); }
void BM_PageRaw(benchmark::State& state) { rawFromRandomDate(state, kPage); }
void BM_PositionOurs(benchmark::State& state) { readFromRandomDate(state, 1); }
void BM_PositionRaw(benchmark::State& state) { rawFromRandomDate(state, 1); }
void BM_PageRawText(benchmark::State& state) { rawFromRandomDate(state, kPage, false); }
void BM_PositionRawText(benchmark::State& state) { rawFromRandomDate(state, 1, false); }

// --- Raw statements on either back end ----------------------------------------------------------

// Runs `sqlPg` on the server or `sqlSqlite` on the large SQLite log, on a connection of its own;
// false when it fails.
bool rawRun(int backend, const std::string& sqlPg, const std::string& sqlSqlite) {
  if (backend == kPg) {
    PGconn* c = PQconnectdb(g_conninfo.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, sqlPg.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      if (!ok) std::fprintf(stderr, "raw: %s", PQerrorMessage(c));
      PQclear(r);
    }
    PQfinish(c);
    return ok;
  }
  sqlite3* db = nullptr;
  bool ok =
      sqlite3_open_v2((dirOf(kSqlite, false) + "/LOG.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) ok = sqlite3_exec(db, sqlSqlite.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The first column of the first row of a raw query, -1 when it fails.
int64_t rawNumber(int backend, const std::string& sqlPg, const std::string& sqlSqlite) {
  int64_t out = -1;
  if (backend == kPg) {
    PGconn* c = PQconnectdb(g_conninfo.c_str());
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, sqlPg.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = std::atoll(PQgetvalue(r, 0, 0));
      PQclear(r);
    }
    PQfinish(c);
    return out;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dirOf(kSqlite, false) + "/LOG.DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sqlSqlite.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

std::string pgLog() { return std::string(kSchemaLarge) + ".log"; }

// --- Mark printed, as the menu starts it --------------------------------------------------------

struct Result {
  double seconds = 0;
  double peakMiB = 0;
  double cpuSeconds = 0;
};
std::map<std::string, Result> g_runs;

int64_t stillToMark(int backend) {
  return rawNumber(backend, "SELECT count(*) FROM " + pgLog() + " WHERE \"STATUS\" = 'N'",
                   "SELECT count(*) FROM records WHERE STATUS = 'N'");
}

// Every second entry back to "N", as the log was made; the server's dead rows swept (VACUUM runs
// outside a transaction, so a statement of its own), so that every run starts on a table of the
// same size.
void unmarkHalf(int backend) {
  const std::string unmark = "UPDATE " + pgLog() + " SET \"STATUS\" = 'N' WHERE rec % 2 = 0";
  check(rawRun(backend, unmark, "UPDATE records SET STATUS = 'N' WHERE rec % 2 = 0"), "unmark half");
  if (backend == kPg) check(rawRun(backend, "VACUUM ANALYZE " + pgLog(), ""), "vacuum");
  check(stillToMark(backend) == kEntries / 2, "half the log to mark");
}

// The run as the menu starts it: the warning screen confirmed with Enter on the script
// terminal, the count on the bottom row, the stations' mode set (in shared files the run gives
// the other stations their turns), in a child; opening the file is set-up, as for the raw side.
Result markOurs(int backend, bool shared) {
  const bench::ChildRun c = bench::inChildTimed(
      [&] {
        static rt::ScriptTerminal terminal("Enter");
        return bench::startAsMenu(data::LOG_FILE, dirOf(backend, false), shared, terminal);
      },
      [] {
        MARK_PRINT();
        if (rt::errorCode() != 0) return false;
        data::LOG_FILE.close();
        return rt::errorCode() == 0;
      });
  check(c.ok && stillToMark(backend) == 0, "mark printed");
  return {c.seconds, c.peakMiB, c.cpuSeconds};
}

// The raw side: one UPDATE in one transaction, on a connection opened beforehand (in shared
// mode for SQLite, as the station's; exclusive takes the file's lock first).
Result markRaw(int backend, bool shared) {
  static PGconn* pg = nullptr;
  static sqlite3* db = nullptr;
  const bench::ChildRun c = bench::inChildTimed(
      [&] {
        if (backend == kPg) {
          pg = PQconnectdb(g_conninfo.c_str());
          return PQstatus(pg) == CONNECTION_OK;
        }
        if (sqlite3_open_v2((dirOf(kSqlite, false) + "/LOG.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
          return false;
        if (!shared) {
          sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
          sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr);
        }
        return true;
      },
      [&] {
        if (backend == kPg) {
          PGresult* r =
              PQexec(pg, ("BEGIN; UPDATE " + pgLog() + " SET \"STATUS\" = 'Y' WHERE \"STATUS\" = 'N'; COMMIT").c_str());
          const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
          PQclear(r);
          PQfinish(pg);
          return ok;
        }
        const int rc = sqlite3_exec(db, "BEGIN; UPDATE records SET STATUS = 'Y' WHERE STATUS = 'N'; COMMIT", nullptr,
                                    nullptr, nullptr);
        return sqlite3_close(db) == SQLITE_OK && rc == SQLITE_OK;
      });
  check(c.ok && stillToMark(backend) == 0, "raw mark printed");
  return {c.seconds, c.peakMiB, c.cpuSeconds};
}

void measureMarking() {
  shell::ProgressCounter::setInterval(std::chrono::milliseconds(50));
  for (const int backend : {kSqlite, kPg}) {
    for (const bool shared : {false, true}) {
      const std::string key = std::string(backendName(backend)) + (shared ? "/shared" : "/exclusive");
      std::printf("marking %s ...\n", key.c_str());
      std::fflush(stdout);
      unmarkHalf(backend);
      g_runs["mark/ours/" + key] = markOurs(backend, shared);
      unmarkHalf(backend);
      g_runs["mark/raw/" + key] = markRaw(backend, shared);
    }
  }
}

// --- Start-up and the first screen --------------------------------------------------------------

// Opening the twelve files as a station of the mode opens them, and closing them; best of `runs`.
double startUp(const std::string& where, bool shared, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    for (const data::FileEntry& e : data::allFiles())
      check(bench::openAsStation(*e.file, where, shared), e.displayName);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    for (const data::FileEntry& e : data::allFiles()) e.file->close();
  }
  return best;
}

// VIEW_ALL from the table's start to its first screen and Esc, in a process of its own, the log
// opened beforehand; best of `runs`, and the largest peak memory.
Result firstScreen(const std::string& where, bool shared, int runs) {
  Result out{1e9, 0, 0};
  for (int i = 0; i < runs; ++i) {
    const bench::ChildRun c = bench::inChildTimed([&] { return bench::openAsStation(data::LOG_FILE, where, shared); },
                                                  [&] {
                                                    static rt::ScriptTerminal terminal("Esc");
                                                    rt::setTerminal(&terminal);
                                                    rt::resetKeyboard();
                                                    g::SingleMulti_ = shared ? "M" : "S";
                                                    g::ActionCode = g::action::None;
                                                    bool drawn = false;
                                                    browse::setPassObserver([&](const browse::Run&) { drawn = true; });
                                                    browse::runTable(browse::viewAllTable(nullptr));
                                                    rt::setTerminal(nullptr);
                                                    data::LOG_FILE.close();
                                                    return drawn;
                                                  });
    check(c.ok, "first screen");
    out.seconds = std::min(out.seconds, c.seconds);
    out.peakMiB = std::max(out.peakMiB, c.peakMiB);
  }
  return out;
}

}  // namespace

#define BACKENDS_AND_MODES Args({kSqlite, 0})->Args({kSqlite, 1})->Args({kPg, 0})->Args({kPg, 1})
BENCHMARK(BM_PageOurs)->BACKENDS_AND_MODES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageRaw)->BACKENDS_AND_MODES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionOurs)->BACKENDS_AND_MODES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionRaw)->BACKENDS_AND_MODES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageRawText)->Args({kPg, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PositionRawText)->Args({kPg, 0})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  kEntries = bench::entries(kEntries);
  std::string pattern = "/tmp/sundry-pgb-XXXXXX";  // short: the server's socket path has a limit
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  g_root = pattern;
  // As root the server runs as `nobody`, who must be able to enter the scratch directory.
  chmod(g_root.c_str(), 0755);
  std::atexit(cleanUp);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("starting a server in %s ...\n", g_root.c_str());
  check(startServer(), "the server did not start");
  rt::keepDataSetIn(dirOf(kPg, false), {g_conninfo, kSchemaLarge});
  rt::keepDataSetIn(dirOf(kPg, true), {g_conninfo, kSchemaSmall});

  std::map<std::string, double> loads;
  for (const int backend : {kSqlite, kPg}) {
    for (const bool small : {true, false}) {
      const int n = small ? kSmallEntries : kEntries;
      std::printf("making a data set of %d entries on %s ...\n", n, backendName(backend));
      std::filesystem::create_directories(dirOf(backend, small));
      loads[dirOf(backend, small)] = makeDataSet(dirOf(backend, small), n);
    }
  }

  bench::RatioReporter reporter;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%d entries. Loading the log through the data layer in buffered writing:\n", kEntries);
  for (const int backend : {kSqlite, kPg})
    std::printf("  %-8s %8.2f s (%.1f us an entry)\n", backendName(backend), loads[dirOf(backend, false)],
                loads[dirOf(backend, false)] * 1e6 / kEntries);
  std::printf("ours / the raw query for the same rows (aim <= 2x):\n");
  for (const int backend : {kSqlite, kPg}) {
    for (const int shared : {0, 1}) {
      const std::string args = "/" + std::to_string(backend) + "/" + std::to_string(shared);
      for (const char* what : {"Page", "Position"}) {
        const double ours = reporter.times["BM_" + std::string(what) + "Ours" + args];
        const double raw = reporter.times["BM_" + std::string(what) + "Raw" + args];
        std::printf("  %-8s %-9s %-8s ours %9.1f us  raw %9.1f us  ratio %5.2fx", backendName(backend),
                    shared ? "shared" : "exclusive", what, ours, raw, raw > 0 ? ours / raw : 0.0);
        const double text = reporter.times["BM_" + std::string(what) + "RawText/1/0"];
        if (backend == kPg && text > 0)
          std::printf("; raw sent as text, planned at each call, %9.1f us: ratio %5.2fx", text, ours / text);
        std::printf("\n");
      }
    }
  }
  std::printf("opening the twelve files, best of 5 (aim: flat, %d / %d entries):\n", kEntries, kSmallEntries);
  for (const int backend : {kSqlite, kPg}) {
    for (const bool shared : {false, true}) {
      const double large = startUp(dirOf(backend, false), shared, 5);
      const double small = startUp(dirOf(backend, true), shared, 5);
      std::printf("  %-8s %-9s %8.2f ms / %8.2f ms  ratio %5.2fx\n", backendName(backend),
                  shared ? "shared" : "exclusive", large * 1e3, small * 1e3, large / small);
    }
  }
  std::printf("first screen of VIEW_ALL and Esc, each in a process of its own, best of 5 (aim: flat):\n");
  for (const int backend : {kSqlite, kPg}) {
    for (const bool shared : {false, true}) {
      const Result large = firstScreen(dirOf(backend, false), shared, 5);
      const Result small = firstScreen(dirOf(backend, true), shared, 5);
      std::printf("  %-8s %-9s %8.2f ms (peak %.1f MiB) / %8.2f ms (peak %.1f MiB)  ratio %5.2fx\n",
                  backendName(backend), shared ? "shared" : "exclusive", large.seconds * 1e3, large.peakMiB,
                  small.seconds * 1e3, small.peakMiB, large.seconds / small.seconds);
    }
  }
  std::fflush(stdout);
  if (!std::getenv("SUNDRY_BENCH_NO_MARK")) {
    measureMarking();
    std::printf("mark printed as the menu starts it, %d to mark / one raw UPDATE (aim <= 3x; %s):\n", kEntries / 2,
                bench::machineLoad().c_str());
    for (const int backend : {kSqlite, kPg}) {
      for (const char* mode : {"exclusive", "shared"}) {
        const std::string key = std::string(backendName(backend)) + "/" + mode;
        const Result o = g_runs["mark/ours/" + key], r = g_runs["mark/raw/" + key];
        std::printf(
            "  %-8s %-9s ours %8.3f s  raw %8.3f s  ratio %5.2fx  peak ours %.1f MiB  processor time ours %.3f s\n",
            backendName(backend), mode, o.seconds, r.seconds, r.seconds > 0 ? o.seconds / r.seconds : 0.0, o.peakMiB,
            o.cpuSeconds);
      }
    }
  }
  bench::printMachine();
  return 0;
}
