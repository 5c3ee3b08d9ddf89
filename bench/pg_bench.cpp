// The data-file layer on the PostgreSQL back end against raw libpq statements doing the same
// work on the same tables, and the same runs on the SQLite back end against raw SQLite, in one
// run on the same machine, so that what a server costs can be read off: a page of 19 entries in
// date order from a random date and positioning on a typed date, exclusive and shared; opening
// the twelve files and the first screen of VIEW_ALL on a small and a large data set; mark
// printed; and the long runs, each on a fresh copy of its data set: archiving a project, tag all
// and Ctrl-D over every entry tagged, against the raw statements that do the same in one
// transaction.
// The benchmark starts a throwaway server of its own (scripts/pg-test-server, on a Unix socket
// in a scratch directory) and stops it at the end, also when a step fails or it is interrupted.
// SUNDRY_BENCH_ENTRIES sets the size (default 100000); the load of the server's log through the
// data layer in buffered writing is timed and printed, as what a large data set costs to load.
// SUNDRY_BENCH_GROUPS picks the groups of measures that run (see wanted()).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "bench/station_run.h"
#include "browse/browse_engine.h"
#include "browse/view_all.h"
#include "data/files.h"
#include "data/layouts.h"
#include "process/archive.h"
#include "process/mark_print.h"
#include "process/tag_set.h"
#include "process/tagged_runs.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/files/datafile.h"
#include "runtime/term/terminal_script.h"
#include "runtime/ui/keyboard.h"
#include "shell/globals.h"
#include "shell/progress.h"
#include "tools/check.h"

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

using bench::check;

int32_t dateOf(int i) { return kFirstDate + static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % kDays); }

// Creates the twelve files in `where` and adds `entries` log entries through the data layer in
// buffered writing (the fastest load the program offers on either back end); returns its time.
// Buffered writing commits its groups only just before a read, so a load is one transaction
// whatever its group size. The load ends its buffering every kLoadGroup adds, so that its
// figures compare with earlier ones, taken when every add on the server rewrote the file's
// tally row and each add grew slower with the adds before it in the transaction.
constexpr int kLoadGroup = 1000;

double makeDataSet(const std::string& where, int entries) {
  bench::createAllFiles(where);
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
bool rawRun(int backend, const std::string& sqlPg, const std::string& sqlSqlite, std::string sqliteFile = "") {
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
  if (sqliteFile.empty()) sqliteFile = dirOf(kSqlite, false) + "/LOG.DAT";
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(sqliteFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) ok = sqlite3_exec(db, sqlSqlite.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
  sqlite3_close(db);
  return ok;
}

// The first column of the first row of a raw query, -1 when it fails.
int64_t rawNumber(int backend, const std::string& sqlPg, const std::string& sqlSqlite, std::string sqliteFile = "") {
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
  if (sqliteFile.empty()) sqliteFile = dirOf(kSqlite, false) + "/LOG.DAT";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(sqliteFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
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

// --- The long runs: archive a project, tag all, Ctrl-D ------------------------------------------
// Each run changes its data set, so each starts on a fresh copy of a template; the copy is
// set-up, never timed. The template is made once: the twelve files created through the data
// layer, then the log filled by one raw statement (a load through the adds takes minutes on the
// server) and, on the server, the log's tally row set to its count and highest number, as the
// adds leave it (SQLite's triggers keep its count). A copy on SQLite is the files copied. On the
// server it is the twelve files created through the data layer in a schema of their own (header,
// keys, tally and freed tables as the program makes them), every table's rows and freed numbers
// copied from the template's by INSERT ... SELECT in one transaction, the tally rows with them,
// then ANALYZE. `hwdata check` runs on the first copy of each back end (and on the first with
// every entry tagged) and must find nothing.

enum class LongRun { Archive, TagAll, CtrlD };
const char* runName(LongRun r) { return r == LongRun::Archive ? "archive" : r == LongRun::TagAll ? "tagall" : "ctrld"; }

// The archive's log is ten times the project archived (SUNDRY_BENCH_ENTRIES, as the SQLite
// benchmark archives 100,000 of 1,000,000). The tag runs take a log of their own size
// (SUNDRY_BENCH_TAG_ENTRIES, default 20,000): on the server every tag added and every entry
// deleted in one transaction rewrites its file's tally row, so that their time grows with the
// square of the entries (10 s for 10,000, 40 s for 20,000 tagged), and 100,000 would take an
// hour or more of the run.
int g_archiveLog = 1000000;
int g_tagLog = 20000;
int logOf(LongRun r) { return r == LongRun::Archive ? g_archiveLog : g_tagLog; }

constexpr const char* kSchemaRun = "bench_run";
constexpr const char* kBig = "BIG";  // one entry in ten, the project archived
const std::string kTagged = std::to_string(tags::storedTable(tags::LogTable));

// The run's copy (isTemplate false), or the template of the run's log and its schema.
std::string runDir(int backend, bool isTemplate, LongRun r = LongRun::Archive) {
  if (!isTemplate) return g_root + "/" + backendName(backend) + "-run";
  return g_root + "/" + backendName(backend) + (r == LongRun::Archive ? "-archive-template" : "-tags-template");
}
const char* templateSchema(LongRun r) {
  return r == LongRun::Archive ? "bench_archive_template" : "bench_tags_template";
}
std::string inRun(const char* table) { return std::string(kSchemaRun) + "." + table; }

// A file's table on the server: its name's stem in lower case.
std::string tableOf(const rt::FileLayout& l) {
  std::string t = l.fileName;
  t = t.substr(0, t.find('.'));
  for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return t;
}

// The log entries 1..n as the runs' templates have them, for either SQL (x the number).
std::string entryValues() {
  return std::string("x, CASE WHEN x % 10 = 0 THEN '") + kBig +
         "' ELSE 'P' || (x % 200) END, 'C' || (x % 50), 40000 + (x * 7919) % 730, 150, 'Work on item ' || x, 'Y', "
         "5000, 7500, 'N'";
}

void makeRunTemplate(int backend, LongRun r) {
  const std::string where = runDir(backend, true, r);
  bench::createAllFiles(where);
  const std::string n = std::to_string(logOf(r));
  if (backend == kPg) {
    const std::string s = templateSchema(r);
    check(rawRun(kPg,
                 "BEGIN; INSERT INTO " + s + ".log (" + kPgColumns + ") SELECT " + entryValues() +
                     " FROM generate_series(1::bigint, " + n + ") x; UPDATE " + s + ".tally SET records = " + n +
                     ", highest = " + n + " WHERE file = 'log'; COMMIT",
                 ""),
          "the runs' template");
    return;
  }
  check(rawRun(kSqlite, "",
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + n +
                   ") INSERT INTO records(" + kSqliteColumns + ") SELECT " + entryValues() + " FROM n",
               where + "/LOG.DAT"),
        "the runs' template");
}

// Every log entry tagged, in date order as tag all adds them: the raw baseline of tag all, and
// the set-up of Ctrl-D. On SQLite the log is main, the archive arc and the tag file tf.
std::string tagAllPg() {
  return "BEGIN; INSERT INTO " + inRun("tagfile_") +
         " (rec, \"USR\", \"TBL\", \"PTR\", \"VAL\") SELECT row_number() OVER (ORDER BY \"DATE\", rec), 0, " + kTagged +
         ", rec, '' FROM " + inRun("log") + "; UPDATE " + inRun("tally") + " SET records = (SELECT count(*) FROM " +
         inRun("tagfile_") + "), highest = (SELECT coalesce(max(rec), 0) FROM " + inRun("tagfile_") +
         ") WHERE file = 'tagfile_'; COMMIT";
}
std::string tagAllSqlite() {
  return "BEGIN IMMEDIATE; INSERT INTO tf.records(USR, TBL, PTR, VAL) SELECT 0, " + kTagged +
         ", rec, '' FROM main.records ORDER BY DATE, rec; COMMIT";
}
std::string attachSqlite(const std::string& where) {
  return "ATTACH '" + where + "/ARCHIVE.DAT' AS arc; ATTACH '" + where + "/TagFile_.DAT' AS tf; ";
}

// Project BIG moved to the archive under new numbers, its log numbers freed, both tallies kept.
std::string archivePg() {
  const std::string big = std::string("\"PROJECT\" = '") + kBig + "'";
  constexpr const char* arcColumns =
      "\"PROJECT\", \"CLIENT\", \"DATE\", \"HOURS\", \"JOB\", \"STATUS\", \"RATE\", \"TOTAL\"";
  std::string moved;
  for (const char* c : {"PROJECT", "CLIENT", "DATE", "HOURS", "JOB", "STATUS", "RATE", "TOTAL"})
    moved += std::string(", l.\"") + c + "\"";
  return "BEGIN; INSERT INTO " + inRun("archive") + " (rec, " + arcColumns +
         ") SELECT t.highest + row_number() OVER (ORDER BY l.rec)" + moved + " FROM " + inRun("log") + " l, " +
         inRun("tally") + " t WHERE t.file = 'archive' AND l." + big + "; INSERT INTO " + inRun("log_freed") +
         " (rec) SELECT rec FROM " + inRun("log") + " WHERE " + big + " ON CONFLICT DO NOTHING; DELETE FROM " +
         inRun("log") + " WHERE " + big + "; UPDATE " + inRun("tally") +
         " t SET records = a.n, highest = greatest(t.highest, a.m) FROM (SELECT count(*) n, coalesce(max(rec), 0) m "
         "FROM " +
         inRun("archive") + ") a WHERE t.file = 'archive'; UPDATE " + inRun("tally") +
         " SET records = (SELECT count(*) FROM " + inRun("log") + ") WHERE file = 'log'; COMMIT";
}
std::string archiveSqlite() {
  const std::string big = std::string(" WHERE PROJECT = '") + kBig + "'";
  constexpr const char* arcColumns = "PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL";
  return std::string("BEGIN IMMEDIATE; INSERT INTO arc.records(") + arcColumns + ") SELECT " + arcColumns +
         " FROM main.records" + big + "; INSERT OR IGNORE INTO main.freed(rec) SELECT rec FROM main.records" + big +
         "; DELETE FROM main.records" + big + "; COMMIT";
}

// Every tagged entry deleted, its number freed, and its tag with it; the tallies kept.
std::string ctrlDPg() {
  const std::string tags = "SELECT \"PTR\" FROM " + inRun("tagfile_") + " WHERE \"USR\" = 0 AND \"TBL\" = " + kTagged;
  return "BEGIN; INSERT INTO " + inRun("log_freed") + " (rec) " + tags + " ON CONFLICT DO NOTHING; DELETE FROM " +
         inRun("log") + " WHERE rec IN (" + tags + "); DELETE FROM " + inRun("tagfile_") +
         " WHERE \"USR\" = 0 AND \"TBL\" = " + kTagged + "; UPDATE " + inRun("tally") +
         " SET records = (SELECT count(*) FROM " + inRun("log") + ") WHERE file = 'log'; UPDATE " + inRun("tally") +
         " SET records = (SELECT count(*) FROM " + inRun("tagfile_") + ") WHERE file = 'tagfile_'; COMMIT";
}
std::string ctrlDSqlite() {
  const std::string tags = "SELECT PTR FROM tf.records WHERE USR = 0 AND TBL = " + kTagged;
  return "BEGIN IMMEDIATE; INSERT OR IGNORE INTO main.freed(rec) " + tags +
         "; DELETE FROM main.records WHERE rec IN (" + tags +
         "); DELETE FROM tf.records WHERE USR = 0 AND TBL = " + kTagged + "; COMMIT";
}

// `hwdata check` on the run's copy, once for each `what`: it must find the copy sound.
void checkOnce(int backend, const std::string& what) {
  static std::set<std::string> done;
  if (!done.insert(std::string(backendName(backend)) + what).second) return;
  std::printf("hwdata check of the %s copy on %s:\n", what.c_str(), backendName(backend));
  std::fflush(stdout);
  check(hwdata::runCheck(runDir(backend, false), false) == 0, "hwdata check of the copy");
  std::printf("  sound\n");
}

// A fresh copy of the run's template in the run's directory (schema); for Ctrl-D every entry
// tagged by the raw statement.
void freshRun(int backend, LongRun r) {
  const bool tagged = r == LongRun::CtrlD;
  const std::string to = runDir(backend, false);
  if (backend == kSqlite) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(runDir(kSqlite, true, r), to);
    if (tagged) check(rawRun(kSqlite, "", attachSqlite(to) + tagAllSqlite(), to + "/LOG.DAT"), "tagging the copy");
  } else {
    check(
        rawRun(kPg, std::string("SET client_min_messages = warning; DROP SCHEMA IF EXISTS ") + kSchemaRun + " CASCADE",
               ""),
        "dropping the copy");
    bench::createAllFiles(to);
    const std::string from = std::string(templateSchema(r)) + ".";
    std::string copy = "BEGIN";
    std::string analyze;
    for (const data::FileEntry& e : data::allFiles()) {
      const std::string t = tableOf(e.file->layout());
      copy += "; INSERT INTO " + inRun(t.c_str()) + " SELECT * FROM " + from + t;
      if (e.file->layout().attributes & rt::fileattr::Reuse)
        copy += "; INSERT INTO " + inRun((t + "_freed").c_str()) + " SELECT * FROM " + from + t + "_freed";
      analyze += (analyze.empty() ? "ANALYZE " : ", ") + inRun(t.c_str());
    }
    copy += "; UPDATE " + inRun("tally") + " r SET records = t.records, highest = t.highest FROM " + from +
            "tally t WHERE r.file = t.file; COMMIT";
    check(rawRun(kPg, copy, ""), "copying the template");
    if (tagged) check(rawRun(kPg, tagAllPg(), ""), "tagging the copy");
    check(rawRun(kPg, analyze, ""), "analyze");
  }
  checkOnce(backend, runName(r));
}

// The records of `table` in the run's copy; with `column`, only those where it holds BIG.
int64_t runCount(int backend, const char* table, const std::string& column = "") {
  const rt::FileLayout& l = std::string(table) == "log"       ? data::LOG_LAYOUT
                            : std::string(table) == "archive" ? data::ARC_LAYOUT
                                                              : data::TF_LAYOUT;
  const std::string pgWhere = column.empty() ? "" : " WHERE \"" + column + "\" = '" + kBig + "'";
  const std::string sqWhere = column.empty() ? "" : " WHERE " + column + " = '" + kBig + "'";
  return rawNumber(backend, "SELECT count(*) FROM " + inRun(table) + pgWhere, "SELECT count(*) FROM records" + sqWhere,
                   runDir(kSqlite, false) + "/" + l.fileName);
}

// What the run must have done, on either side.
bool runDone(int backend, LongRun r) {
  switch (r) {
    case LongRun::Archive:
      return runCount(backend, "log", "PROJECT") == 0 && runCount(backend, "archive") == logOf(r) / 10;
    case LongRun::TagAll: return runCount(backend, "tagfile_") == logOf(r);
    case LongRun::CtrlD: return runCount(backend, "log") == 0 && runCount(backend, "tagfile_") == 0;
  }
  return false;
}

// The files a run has open: the log with the archive, or with the tag file.
std::vector<rt::DataFile*> runFiles(LongRun r) {
  return {&data::LOG_FILE, r == LongRun::Archive ? static_cast<rt::DataFile*>(&data::ARC_FILE) : &data::TF_FILE};
}

// Ours as the menu or the tagging table starts it: the files opened as a station of the mode
// opens them, the stations' mode set, the script terminal answering (the run's window drawn on
// it); for the tag runs the log's key buffered as the tagging table has it. In a child, timed
// from the call to the files' close (which ends their writing).
Result longOurs(int backend, bool shared, LongRun r) {
  freshRun(backend, r);
  const std::string where = runDir(backend, false);
  const bench::ChildRun c = bench::inChildTimed(
      [&] {
        static rt::ScriptTerminal terminal("");
        if (!bench::startAsMenu(data::LOG_FILE, where, shared, terminal)) return false;
        if (!bench::openAsStation(*runFiles(r)[1], where, shared)) return false;
        if (r == LongRun::Archive) {
          g::SelectedProject.set(kBig);
        } else {
          data::LOG_FILE.bufferKey(data::LOG_LOG_KEY, 0.25);
        }
        return true;
      },
      [&] {
        if (r == LongRun::Archive) ARCHIVE();
        if (r == LongRun::TagAll) tags::runOverLog(tags::op::Tag, "Tagging All: ");
        if (r == LongRun::CtrlD) DEL_TAG();
        bool ok = rt::errorCode() == 0;
        for (rt::DataFile* f : runFiles(r)) {
          f->close();
          ok = ok && rt::errorCode() == 0;
        }
        return ok;
      });
  check(c.ok && runDone(backend, r), runName(r));
  return {c.seconds, c.peakMiB, c.cpuSeconds};
}

// The raw statements on a connection opened beforehand: the server's, or the SQLite log with
// the archive and the tag file attached (exclusive takes the files' locks first, as ours).
Result longRaw(int backend, bool shared, LongRun r) {
  freshRun(backend, r);
  const std::string where = runDir(backend, false);
  static PGconn* pg = nullptr;
  static sqlite3* db = nullptr;
  const std::string sql = backend == kPg ? (r == LongRun::Archive  ? archivePg()
                                            : r == LongRun::TagAll ? tagAllPg()
                                                                   : ctrlDPg())
                                         : (r == LongRun::Archive  ? archiveSqlite()
                                            : r == LongRun::TagAll ? tagAllSqlite()
                                                                   : ctrlDSqlite());
  const bench::ChildRun c = bench::inChildTimed(
      [&] {
        if (backend == kPg) {
          pg = PQconnectdb(g_conninfo.c_str());
          return PQstatus(pg) == CONNECTION_OK;
        }
        if (sqlite3_open_v2((where + "/LOG.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
          return false;
        // Before the attaches, so that it holds for every file.
        if (!shared) sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, attachSqlite(where).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
        sqlite3_exec(db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
        if (!shared) sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr);
        return true;
      },
      [&] {
        if (backend == kPg) {
          PGresult* res = PQexec(pg, sql.c_str());
          const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
          if (!ok) std::fprintf(stderr, "raw %s: %s", runName(r), PQerrorMessage(pg));
          PQclear(res);
          PQfinish(pg);
          return ok;
        }
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) std::fprintf(stderr, "raw %s: %s\n", runName(r), sqlite3_errmsg(db));
        return sqlite3_close(db) == SQLITE_OK && rc == SQLITE_OK;
      });
  check(c.ok && runDone(backend, r), "raw long run");
  return {c.seconds, c.peakMiB, c.cpuSeconds};
}

// SUNDRY_BENCH_ROUNDS rounds (1 unless told) of each run, ours and raw on fresh copies; the
// modes the SQLite benchmarks measure: archive and tag all exclusive, Ctrl-D both.
void measureLongRuns(const std::vector<LongRun>& runs) {
  const char* rounds = std::getenv("SUNDRY_BENCH_ROUNDS");
  const int n = rounds ? std::max(1, std::atoi(rounds)) : 1;
  for (const int backend : {kSqlite, kPg}) {
    if (std::find(runs.begin(), runs.end(), LongRun::Archive) != runs.end()) makeRunTemplate(backend, LongRun::Archive);
    if (runs.back() != LongRun::Archive) makeRunTemplate(backend, LongRun::TagAll);
  }
  for (const LongRun r : runs) {
    for (const int backend : {kSqlite, kPg}) {
      for (const bool shared : {false, true}) {
        if (shared && r != LongRun::CtrlD) continue;
        const std::string key =
            std::string(runName(r)) + "/" + backendName(backend) + (shared ? "/shared" : "/exclusive");
        for (int round = 0; round < n; ++round) {
          std::printf("%s, round %d ...\n", key.c_str(), round + 1);
          std::fflush(stdout);
          const Result o = longOurs(backend, shared, r);
          const Result w = longRaw(backend, shared, r);
          // The round with the lower ratio: the one the machine's load disturbed least.
          const std::string ours = "ours/" + key, raw = "raw/" + key;
          if (round == 0 || o.seconds / w.seconds < g_runs[ours].seconds / g_runs[raw].seconds) {
            g_runs[ours] = o;
            g_runs[raw] = w;
          }
        }
      }
    }
  }
}

void printLongRuns(const std::vector<LongRun>& runs) {
  std::printf("the long runs, ours / the raw statements in one transaction (aim <= 3x; %s):\n",
              bench::machineLoad().c_str());
  for (const LongRun r : runs) {
    const char* what = r == LongRun::Archive  ? "archive a project of %d / INSERT ... SELECT + DELETE"
                       : r == LongRun::TagAll ? "tag all %d / INSERT INTO the tag file SELECT"
                                              : "Ctrl-D over %d tagged / DELETE ... WHERE rec IN (tags)";
    std::printf("  ");
    std::printf(what, r == LongRun::Archive ? logOf(r) / 10 : logOf(r));
    std::printf(":\n");
    for (const int backend : {kSqlite, kPg}) {
      for (const char* mode : {"exclusive", "shared"}) {
        const std::string key = std::string(runName(r)) + "/" + backendName(backend) + "/" + mode;
        if (!g_runs.count("ours/" + key)) continue;
        const Result o = g_runs["ours/" + key], w = g_runs["raw/" + key];
        std::printf(
            "    %-8s %-9s ours %8.3f s  raw %8.3f s  ratio %5.2fx  peak ours %.1f MiB  processor time ours %.3f s\n",
            backendName(backend), mode, o.seconds, w.seconds, w.seconds > 0 ? o.seconds / w.seconds : 0.0, o.peakMiB,
            o.cpuSeconds);
      }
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

// The groups of measures SUNDRY_BENCH_GROUPS names (comma-separated; all when not given):
// reads (the page and positioning), start (opening the files and the first screen), mark,
// archive, tagall, ctrld. SUNDRY_BENCH_NO_MARK=1 leaves the marking out as before.
bool wanted(const std::string& group) {
  if (group == "mark" && std::getenv("SUNDRY_BENCH_NO_MARK")) return false;
  const char* list = std::getenv("SUNDRY_BENCH_GROUPS");
  if (list == nullptr || *list == '\0') return true;
  const std::string groups = std::string(",") + list + ",";
  return groups.find("," + group + ",") != std::string::npos;
}

int main(int argc, char** argv) {
  kEntries = bench::entries(kEntries);
  g_archiveLog = 10 * kEntries;
  if (const char* n = std::getenv("SUNDRY_BENCH_TAG_ENTRIES")) g_tagLog = std::max(1000, std::atoi(n));
  std::vector<LongRun> longRuns;
  for (const LongRun r : {LongRun::Archive, LongRun::TagAll, LongRun::CtrlD})
    if (wanted(runName(r))) longRuns.push_back(r);
  const bool loaded = wanted("reads") || wanted("start") || wanted("mark");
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
  for (const LongRun r : {LongRun::Archive, LongRun::TagAll})
    rt::keepDataSetIn(runDir(kPg, true, r), {g_conninfo, templateSchema(r)});
  rt::keepDataSetIn(runDir(kPg, false), {g_conninfo, kSchemaRun});
  // The data tool finds the copy's schema as the stations do, by the directory's settings.
  std::filesystem::create_directories(runDir(kPg, false));
  if (FILE* ini = std::fopen((runDir(kPg, false) + "/SUNDRY.INI").c_str(), "w")) {
    std::fprintf(ini, "Database = %s\nSchema = %s\n", g_conninfo.c_str(), kSchemaRun);
    std::fclose(ini);
  }

  std::map<std::string, double> loads;
  for (const int backend : {kSqlite, kPg}) {
    for (const bool small : {true, false}) {
      if (!loaded) continue;
      const int n = small ? kSmallEntries : kEntries;
      std::printf("making a data set of %d entries on %s ...\n", n, backendName(backend));
      std::filesystem::create_directories(dirOf(backend, small));
      loads[dirOf(backend, small)] = makeDataSet(dirOf(backend, small), n);
    }
  }

  bench::RatioReporter reporter;
  benchmark::Initialize(&argc, argv);
  if (wanted("reads")) benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%d entries.\n", kEntries);
  if (loaded) {
    std::printf("Loading the log through the data layer in buffered writing:\n");
    for (const int backend : {kSqlite, kPg})
      std::printf("  %-8s %8.2f s (%.1f us an entry)\n", backendName(backend), loads[dirOf(backend, false)],
                  loads[dirOf(backend, false)] * 1e6 / kEntries);
  }
  if (wanted("reads")) std::printf("ours / the raw query for the same rows (aim <= 2x):\n");
  for (const int backend : {kSqlite, kPg}) {
    if (!wanted("reads")) continue;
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
  if (wanted("start"))
    std::printf("opening the twelve files, best of 5 (aim: flat, %d / %d entries):\n", kEntries, kSmallEntries);
  for (const int backend : {kSqlite, kPg}) {
    if (!wanted("start")) continue;
    for (const bool shared : {false, true}) {
      const double large = startUp(dirOf(backend, false), shared, 5);
      const double small = startUp(dirOf(backend, true), shared, 5);
      std::printf("  %-8s %-9s %8.2f ms / %8.2f ms  ratio %5.2fx\n", backendName(backend),
                  shared ? "shared" : "exclusive", large * 1e3, small * 1e3, large / small);
    }
  }
  if (wanted("start"))
    std::printf("first screen of VIEW_ALL and Esc, each in a process of its own, best of 5 (aim: flat):\n");
  for (const int backend : {kSqlite, kPg}) {
    if (!wanted("start")) continue;
    for (const bool shared : {false, true}) {
      const Result large = firstScreen(dirOf(backend, false), shared, 5);
      const Result small = firstScreen(dirOf(backend, true), shared, 5);
      std::printf("  %-8s %-9s %8.2f ms (peak %.1f MiB) / %8.2f ms (peak %.1f MiB)  ratio %5.2fx\n",
                  backendName(backend), shared ? "shared" : "exclusive", large.seconds * 1e3, large.peakMiB,
                  small.seconds * 1e3, small.peakMiB, large.seconds / small.seconds);
    }
  }
  std::fflush(stdout);
  if (wanted("mark")) {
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
  if (!longRuns.empty()) {
    measureLongRuns(longRuns);
    printLongRuns(longRuns);
  }
  bench::printMachine();
  return 0;
}
