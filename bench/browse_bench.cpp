// The browse engine on a large log (dates scattered over ten years, in the order they were
// logged) against the best raw SQLite query for the rows each command shows: PgDn, Ctrl-PgDn,
// a locator date typed as eight keys, and the re-find after a change. The engine runs headless
// (script terminal) with the project log's settings; each command is timed from one pass of
// the main loop to the next. The first screen is timed too, from the start of the table to its
// first pass, in a process of its own (so that its peak memory is its own), on the large log
// and on a log of the demo's size. Every benchmark runs with the file opened exclusively
// (argument 0) and shared (1). SUNDRY_BENCH_ENTRIES sets the size (default 100000; the
// issue's figures are for 1000000). Ratios, the machine's load and peak memory at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
#include "browse/view_all.h"
#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/term/terminal_script.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/picture.h"
#include "shell/globals.h"

namespace {

using Clock = std::chrono::steady_clock;

int kEntries = 100'000;
constexpr int kDemoEntries = 3000;  // the demo data set's log
// A function, not a constant: the clock's tables are not ready during static initialisation.
int32_t firstDay() { return rt::dayNumber(1990, 1, 1); }
constexpr int kDays = 3650;  // ten years, about 274 entries a day

std::filesystem::path g_dir;
std::map<std::string, double> g_seconds;  // mean seconds per command, by benchmark name

// Scattered: entries are logged in no date order, so neighbours by date lie on other pages.
int32_t dayOf(int i) { return firstDay() + static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % kDays); }

void makeLog(int entries) {
  data::LOG_FILE.create();
  data::LOG_FILE.stream();
  for (int i = 0; i < entries; ++i) {
    data::LOG_FILE.clear();
    data::LOG.PROJECT.set("P" + std::to_string(i % 40));
    data::LOG.CLIENT.set("C" + std::to_string(i % 12));
    data::LOG.DATE.set(dayOf(i));
    data::LOG.HOURS.set(100 + i % 700);
    data::LOG.JOB.set("entry " + std::to_string(i));
    data::LOG.STATUS.set("Y");
    data::LOG.RATE.set(5000);
    data::LOG.TOTAL.set(int64_t{50} * (100 + i % 700));
    data::LOG_FILE.add();
    if (rt::errorCode() != 0) {
      std::fprintf(stderr, "add failed: %s\n", rt::errorText().c_str());
      std::exit(1);
    }
  }
  data::LOG_FILE.flush();
  data::LOG_FILE.close();
}

// The engine's file in the benchmark's mode: 0 exclusive, 1 shared.
void openLog(bool shared) {
  data::LOG_FILE.close();
  if (shared)
    data::LOG_FILE.share();
  else
    data::LOG_FILE.open();
  if (rt::errorCode() != 0) {
    std::fprintf(stderr, "open: %s\n", rt::errorText().c_str());
    std::exit(1);
  }
}

// The form of the re-find benchmark: changes the hours of the entry and writes it.
void changeHoursForm() {
  data::LOG.HOURS.set(data::LOG.HOURS.get() % 900 + 1);
  data::LOG_FILE.put();
  g::ActionCode = g::action::None;
}

// Runs the project log on `script` and returns the time of each command, pass to pass.
std::vector<double> runEngine(const std::string& script, void (*form)() = nullptr) {
  rt::ScriptTerminal terminal(script);
  rt::setTerminal(&terminal);
  rt::resetKeyboard();
  g::ActionCode = g::action::None;
  std::vector<Clock::time_point> passes;
  browse::setPassObserver([&](const browse::Run&) { passes.push_back(Clock::now()); });
  const browse::Table table = browse::viewAllTable(form);
  browse::runTable(table);
  browse::setPassObserver(nullptr);
  rt::setTerminal(nullptr);
  std::vector<double> out;
  for (size_t i = 1; i < passes.size(); ++i)
    out.push_back(std::chrono::duration<double>(passes[i] - passes[i - 1]).count());
  return out;
}

void report(benchmark::State& state, const std::vector<double>& times, const std::string& key) {
  g_seconds[key] = bench::reportTimes(state, times);
}

// --- Raw SQLite ------------------------------------------------------------------------------

class Raw {
 public:
  explicit Raw(bool shared) {
    data::LOG_FILE.close();  // an exclusive connection has the file to itself
    if (sqlite3_open_v2((g_dir / "LOG.DAT").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::exit(1);
    sqlite3_busy_timeout(db_, 2000);
    if (!shared) sqlite3_exec(db_, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    // The same page cache as the data layer's connections, so both sides count alike.
    sqlite3_exec(db_, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    after_ = prep(
        "SELECT rec,PROJECT,CLIENT,\"DATE\",HOURS,JOB,STATUS,RATE,TOTAL,POSTED FROM records "
        "WHERE (\"DATE\",rec) > (?1,?2) ORDER BY \"DATE\",rec LIMIT ?3");
    before_ = prep(
        "SELECT rec,PROJECT,CLIENT,\"DATE\",HOURS,JOB,STATUS,RATE,TOTAL,POSTED FROM records "
        "WHERE (\"DATE\",rec) < (?1,?2) ORDER BY \"DATE\" DESC,rec DESC LIMIT ?3");
    byRec_ = prep("SELECT rec,PROJECT,CLIENT,\"DATE\",HOURS,JOB,STATUS,RATE,TOTAL,POSTED FROM records WHERE rec=?1");
    update_ = prep("UPDATE records SET HOURS=?1 WHERE rec=?2");
  }
  ~Raw() {
    for (sqlite3_stmt* s : {after_, before_, byRec_, update_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  struct Row {
    int64_t date = 0, rec = 0;
  };

  // The `n` rows after (or before) (date, rec), in one query.
  Row forward(Row from, int n) { return run(after_, from, n); }
  Row backward(Row from, int n) { return run(before_, from, n); }
  void byRecord(int64_t rec) {
    sqlite3_bind_int64(byRec_, 1, rec);
    while (sqlite3_step(byRec_) == SQLITE_ROW) consume(byRec_);
    sqlite3_reset(byRec_);
  }
  void changeHours(int64_t rec, int64_t hours) {
    sqlite3_bind_int64(update_, 1, hours);
    sqlite3_bind_int64(update_, 2, rec);
    sqlite3_step(update_);
    sqlite3_reset(update_);
  }

 private:
  sqlite3_stmt* prep(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db_));
      std::exit(1);
    }
    return s;
  }
  static void consume(sqlite3_stmt* s) {
    for (int c = 0; c < sqlite3_column_count(s); ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
  }
  Row run(sqlite3_stmt* s, Row from, int n) {
    Row at = from;
    sqlite3_bind_int64(s, 1, at.date);
    sqlite3_bind_int64(s, 2, at.rec);
    sqlite3_bind_int(s, 3, n);
    while (sqlite3_step(s) == SQLITE_ROW) {
      consume(s);
      at = {sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 0)};
    }
    sqlite3_reset(s);
    return at;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt *after_, *before_, *byRec_, *update_;
};

// The raw form of each command: the rows the screen shows after it, read by the best query.
double rawPgDn(bool shared, int pages) {
  Raw raw(shared);
  Raw::Row at = raw.forward({0, 0}, 19);  // the first page
  const auto start = Clock::now();
  for (int i = 0; i < pages; ++i) at = raw.forward(at, 19);
  return std::chrono::duration<double>(Clock::now() - start).count() / pages;
}

double rawCtrlPgDn(bool shared, int times) {
  Raw raw(shared);
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) raw.backward({INT64_MAX, INT64_MAX}, 19);
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

std::vector<int32_t> locatorDays(int n) {
  std::vector<int32_t> days;
  for (int i = 0; i < n; ++i) days.push_back(firstDay() + 1 + (i * 7919) % (kDays - 2));
  return days;
}

// The entry found goes to row 3: the two rows before it and seventeen from it.
double rawLocate(bool shared, int times) {
  Raw raw(shared);
  const std::vector<int32_t> days = locatorDays(times);
  const auto start = Clock::now();
  for (int32_t day : days) {
    raw.backward({day, 0}, 2);
    raw.forward({day, 0}, 17);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

double rawRefind(bool shared, int times) {
  Raw raw(shared);
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) {
    const int64_t rec = 1;
    raw.byRecord(rec);
    raw.changeHours(rec, 100 + i % 800);
    raw.backward({dayOf(0), rec}, 2);
    raw.forward({dayOf(0), rec - 1}, 17);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key + " ";
  return s;
}

// --- Benchmarks ------------------------------------------------------------------------------

std::string modeKey(const benchmark::State& state) { return state.range(0) != 0 ? "/1" : "/0"; }

void BM_EnginePgDn(benchmark::State& state) {
  openLog(state.range(0) != 0);
  report(state, runEngine(repeat("PgDn", static_cast<int>(state.max_iterations))), "BM_EnginePgDn" + modeKey(state));
}
void BM_EngineCtrlPgDn(benchmark::State& state) {
  openLog(state.range(0) != 0);
  report(state, runEngine(repeat("Ctrl-PgDn", static_cast<int>(state.max_iterations))),
         "BM_EngineCtrlPgDn" + modeKey(state));
}
void BM_EngineLocatorDate(benchmark::State& state) {
  openLog(state.range(0) != 0);
  // Each date is typed as eight keys at once; Tab between dates blanks the locator.
  std::string script;
  for (int32_t day : locatorDays(static_cast<int>(state.max_iterations))) {
    script += "\"" + rt::formatDate(day) + "\" Tab ";
  }
  std::vector<double> all = runEngine(script), dates;
  for (size_t i = 0; i < all.size(); i += 2) dates.push_back(all[i]);
  report(state, dates, "BM_EngineLocatorDate" + modeKey(state));
}
void BM_EngineRefindAfterChange(benchmark::State& state) {
  openLog(state.range(0) != 0);
  report(state, runEngine(repeat("Enter", static_cast<int>(state.max_iterations)), changeHoursForm),
         "BM_EngineRefindAfterChange" + modeKey(state));
}

void rawReport(benchmark::State& state, double (*command)(bool, int), const char* name) {
  const int n = static_cast<int>(state.max_iterations);
  const double t = command(state.range(0) != 0, n);
  report(state, std::vector<double>(static_cast<size_t>(n), t), std::string(name) + modeKey(state));
}
void BM_RawPgDn(benchmark::State& state) { rawReport(state, rawPgDn, "BM_RawPgDn"); }
void BM_RawCtrlPgDn(benchmark::State& state) { rawReport(state, rawCtrlPgDn, "BM_RawCtrlPgDn"); }
void BM_RawLocatorDate(benchmark::State& state) { rawReport(state, rawLocate, "BM_RawLocatorDate"); }
void BM_RawRefindAfterChange(benchmark::State& state) { rawReport(state, rawRefind, "BM_RawRefindAfterChange"); }

// --- The first screen, in a process of its own -------------------------------------------------

// In the child: opens the log in `dir` and times the table from its start to its first pass.
int firstScreenChild(const char* dir, bool shared) {
  std::filesystem::current_path(dir);
  openLog(shared);
  rt::ScriptTerminal terminal("Esc");
  rt::setTerminal(&terminal);
  rt::resetKeyboard();
  g::ActionCode = g::action::None;
  Clock::time_point first{};
  browse::setPassObserver([&](const browse::Run&) {
    if (first == Clock::time_point{}) first = Clock::now();
  });
  const browse::Table table = browse::viewAllTable(nullptr);
  const auto start = Clock::now();
  browse::runTable(table);
  rt::setTerminal(nullptr);
  data::LOG_FILE.close();
  std::printf("%.9f\n", std::chrono::duration<double>(first - start).count());
  return first == Clock::time_point{} ? 1 : 0;
}

struct FirstScreen {
  double seconds = 0;  // best of the runs
  double peakMiB = 0;  // the largest peak of the runs
};

// Runs this program as a first-screen child `runs` times on `dir`.
FirstScreen firstScreen(const std::string& self, const std::string& dir, bool shared, int runs) {
  FirstScreen out{1e9, 0};
  for (int i = 0; i < runs; ++i) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(pipeFd[1], 1);
      close(pipeFd[0]);
      execl(self.c_str(), self.c_str(), "--first-screen", dir.c_str(), shared ? "1" : "0", nullptr);
      _exit(127);
    }
    close(pipeFd[1]);
    char text[64] = {0};
    const ssize_t n = read(pipeFd[0], text, sizeof text - 1);
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the first-screen run failed\n");
      std::exit(1);
    }
    out.seconds = std::min(out.seconds, std::atof(text));
    out.peakMiB = std::max(out.peakMiB, static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  return out;
}

// The raw first screen: a connection of its own and the first 19 rows in date order.
double rawFirstScreen(const std::string& dir, bool shared, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir + "/LOG.DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (!shared) sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rec,PROJECT,CLIENT,\"DATE\",HOURS,JOB,STATUS,RATE,TOTAL,POSTED FROM records "
                       "ORDER BY \"DATE\",rec LIMIT 19",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(s, 5));
    sqlite3_finalize(s);
    sqlite3_close(db);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

BENCHMARK(BM_EnginePgDn)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPgDn)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineCtrlPgDn)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCtrlPgDn)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineLocatorDate)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLocatorDate)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRefindAfterChange)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawRefindAfterChange)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--first-screen") return firstScreenChild(argv[2], argv[3][0] == '1');
  kEntries = bench::entries(kEntries);
  const std::filesystem::path home = std::filesystem::current_path();
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  std::string pattern = (std::filesystem::temp_directory_path() / "sundry-browse-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "demo");
  std::filesystem::current_path(root / "demo");
  makeLog(kDemoEntries);
  g_dir = root / "full";
  std::filesystem::create_directories(g_dir);
  std::filesystem::current_path(g_dir);
  std::printf("making a log of %d entries in %s ...\n", kEntries, g_dir.c_str());
  makeLog(kEntries);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  data::LOG_FILE.close();

  std::printf("\n%d entries. Engine / the best raw query for the same rows:\n", kEntries);
  for (const char* mode : {"/0", "/1"}) {
    std::printf(" %s\n", std::string(mode) == "/0" ? "exclusive" : "shared");
    for (const char* cmd : {"PgDn", "CtrlPgDn", "LocatorDate", "RefindAfterChange"}) {
      const double engine = g_seconds["BM_Engine" + std::string(cmd) + mode];
      const double raw = g_seconds["BM_Raw" + std::string(cmd) + mode];
      std::printf("  %-18s engine %9.1f us  raw %9.1f us  ratio %5.2fx\n", cmd, engine * 1e6, raw * 1e6,
                  raw > 0 ? engine / raw : 0.0);
    }
  }
  std::printf("first screen (start of the table to its first pass, best of 5, warm OS cache):\n");
  for (const bool shared : {false, true}) {
    const FirstScreen demo = firstScreen(self, (root / "demo").string(), shared, 5);
    const FirstScreen full = firstScreen(self, g_dir.string(), shared, 5);
    const double raw = rawFirstScreen(g_dir.string(), shared, 5);
    std::printf(
        "  %-9s %d entries %7.2f ms (peak %.1f MiB), demo's %d %7.2f ms (peak %.1f MiB): %5.2fx "
        "(aim <= 2x, peak <= 16 MiB); raw %6.2f ms\n",
        shared ? "shared" : "exclusive", kEntries, full.seconds * 1e3, full.peakMiB, kDemoEntries, demo.seconds * 1e3,
        demo.peakMiB, full.seconds / demo.seconds, raw * 1e3);
  }
  bench::printMachine();
  std::filesystem::current_path(home);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
