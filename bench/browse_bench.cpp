// The browse engine on a 1,000,000-entry log against raw SQLite reading the same rows: PgDn,
// Ctrl-PgDn, a locator date typed as eight keys, and the re-find after a change. The engine
// runs headless (script terminal) with the project log's settings; each command is timed from
// one pass of the main loop to the next. Two raw baselines: one indexed lookup per row (how
// the data layer reads) and one query per run of rows (LIMIT n). Ratios are printed at the end.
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

#include "browse/browse_engine.h"
#include "browse/view_all.h"
#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/picture.h"
#include "runtime/term/terminal_script.h"
#include "shell/globals.h"

namespace {

using Clock = std::chrono::steady_clock;

int kEntries = 1'000'000;
// A function, not a constant: the clock's tables are not ready during static initialisation.
int32_t firstDay() { return rt::dayNumber(1990, 1, 1); }
constexpr int kDays = 3650;  // ten years, about 274 entries a day

std::filesystem::path g_dir;
std::map<std::string, double> g_seconds;  // mean seconds per command, by benchmark name

int32_t dayOf(int i) { return firstDay() + static_cast<int32_t>(static_cast<int64_t>(i) * kDays / kEntries); }

void makeLog() {
  data::LOG_FILE.create();
  data::LOG_FILE.stream();
  for (int i = 0; i < kEntries; ++i) {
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
  data::LOG_FILE.share();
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
  for (size_t i = 1; i < passes.size(); ++i) out.push_back(std::chrono::duration<double>(passes[i] - passes[i - 1]).count());
  return out;
}

void report(benchmark::State& state, const std::vector<double>& times, const std::string& key) {
  size_t i = 0;
  double total = 0;
  size_t n = 0;
  for (auto _ : state) {
    const double t = times.at(std::min(i, times.size() - 1));
    state.SetIterationTime(t);
    total += t;
    ++n;
    ++i;
  }
  g_seconds[key] = n ? total / static_cast<double>(n) : 0;
}

// --- Raw SQLite ------------------------------------------------------------------------------

class Raw {
 public:
  Raw() {
    if (sqlite3_open_v2((g_dir / "LOG.DAT").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::exit(1);
    sqlite3_busy_timeout(db_, 2000);
    // The same page cache as the data layer's connections, so both sides count alike.
    sqlite3_exec(db_, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    after_ = prep("SELECT rec,PROJECT,CLIENT,\"DATE\",HOURS,JOB,STATUS,RATE,TOTAL,POSTED FROM records "
                  "WHERE (\"DATE\",rec) > (?1,?2) ORDER BY \"DATE\",rec LIMIT ?3");
    before_ = prep("SELECT rec,PROJECT,CLIENT,\"DATE\",HOURS,JOB,STATUS,RATE,TOTAL,POSTED FROM records "
                   "WHERE (\"DATE\",rec) < (?1,?2) ORDER BY \"DATE\" DESC,rec DESC LIMIT ?3");
    byRec_ = prep("SELECT rec,PROJECT,CLIENT,\"DATE\",HOURS,JOB,STATUS,RATE,TOTAL,POSTED FROM records WHERE rec=?1");
    update_ = prep("UPDATE records SET HOURS=?1 WHERE rec=?2");
    count_ = prep("SELECT count(*) FROM records");
  }
  ~Raw() {
    for (sqlite3_stmt* s : {after_, before_, byRec_, update_, count_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  struct Row {
    int64_t date = 0, rec = 0;
  };

  // Rows after (date, rec): `n` of them, by one query per row or one query for all.
  Row forward(Row from, int n, bool perRow) { return run(after_, from, n, perRow); }
  Row backward(Row from, int n, bool perRow) { return run(before_, from, n, perRow); }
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
  int64_t count() {
    sqlite3_step(count_);
    const int64_t n = sqlite3_column_int64(count_, 0);
    sqlite3_reset(count_);
    return n;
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
  Row run(sqlite3_stmt* s, Row from, int n, bool perRow) {
    Row at = from;
    for (int done = 0; done < n;) {
      sqlite3_bind_int64(s, 1, at.date);
      sqlite3_bind_int64(s, 2, at.rec);
      sqlite3_bind_int(s, 3, perRow ? 1 : n);
      int got = 0;
      while (sqlite3_step(s) == SQLITE_ROW) {
        consume(s);
        at = {sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 0)};
        ++got;
      }
      sqlite3_reset(s);
      if (got == 0) break;
      done += got;
    }
    return at;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt *after_, *before_, *byRec_, *update_, *count_;
};

// The raw form of each command: the rows it reads, and the record count the table asks for
// at every pass.
double rawPgDn(bool perRow, int pages) {
  Raw raw;
  Raw::Row at{0, 0};
  at = raw.forward(at, 19, perRow);  // the first page
  const auto start = Clock::now();
  for (int i = 0; i < pages; ++i) {
    at = raw.forward(at, 19, perRow);
    benchmark::DoNotOptimize(raw.count());
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / pages;
}

double rawCtrlPgDn(bool perRow, int times) {
  Raw raw;
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) {
    raw.backward({INT64_MAX, INT64_MAX}, 19, perRow);
    raw.forward({INT64_MIN, INT64_MIN}, 1, perRow);   // first record
    raw.backward({INT64_MAX, INT64_MAX}, 1, perRow);  // last record
    raw.byRecord(kEntries - 18);                       // the record read last, again
    benchmark::DoNotOptimize(raw.count());
    benchmark::DoNotOptimize(raw.count());
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

std::vector<int32_t> locatorDays(int n) {
  std::vector<int32_t> days;
  for (int i = 0; i < n; ++i) days.push_back(firstDay() + 1 + (i * 7919) % (kDays - 2));
  return days;
}

double rawLocate(bool perRow, int times) {
  Raw raw;
  const std::vector<int32_t> days = locatorDays(times);
  const auto start = Clock::now();
  for (int32_t day : days) {
    const Raw::Row found = raw.forward({day, 0}, 1, perRow);
    const Raw::Row top = raw.backward(found, 3, perRow);
    raw.forward({top.date, top.rec - 1}, 19, perRow);
    benchmark::DoNotOptimize(raw.count());
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

double rawRefind(bool perRow, int times) {
  Raw raw;
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) {
    const int64_t rec = 1;
    raw.byRecord(rec);
    raw.changeHours(rec, 100 + i % 800);
    const Raw::Row found = raw.forward({dayOf(0), rec - 1}, 1, perRow);
    raw.backward(found, 3, perRow);
    raw.forward({dayOf(0), rec - 1}, 19, perRow);
    raw.forward({INT64_MIN, INT64_MIN}, 1, perRow);
    raw.backward({INT64_MAX, INT64_MAX}, 1, perRow);
    raw.byRecord(19);
    benchmark::DoNotOptimize(raw.count());
    benchmark::DoNotOptimize(raw.count());
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key + " ";
  return s;
}

// --- Benchmarks ------------------------------------------------------------------------------

void BM_EnginePgDn(benchmark::State& state) {
  report(state, runEngine(repeat("PgDn", static_cast<int>(state.max_iterations))), "BM_EnginePgDn");
}
void BM_EngineCtrlPgDn(benchmark::State& state) {
  report(state, runEngine(repeat("Ctrl-PgDn", static_cast<int>(state.max_iterations))), "BM_EngineCtrlPgDn");
}
void BM_EngineLocatorDate(benchmark::State& state) {
  // Each date is typed as eight keys at once; Tab between dates blanks the locator.
  std::string script;
  for (int32_t day : locatorDays(static_cast<int>(state.max_iterations))) {
    script += "\"" + rt::formatDate(day) + "\" Tab ";
  }
  std::vector<double> all = runEngine(script), dates;
  for (size_t i = 0; i < all.size(); i += 2) dates.push_back(all[i]);
  report(state, dates, "BM_EngineLocatorDate");
}
void BM_EngineRefindAfterChange(benchmark::State& state) {
  report(state, runEngine(repeat("Enter", static_cast<int>(state.max_iterations)), changeHoursForm),
         "BM_EngineRefindAfterChange");
}

void BM_RawPgDn(benchmark::State& state) {
  const int n = static_cast<int>(state.max_iterations);
  const double t = rawPgDn(state.range(0) != 0, n);
  report(state, std::vector<double>(static_cast<size_t>(n), t), "BM_RawPgDn/" + std::to_string(state.range(0)));
}
void BM_RawCtrlPgDn(benchmark::State& state) {
  const int n = static_cast<int>(state.max_iterations);
  report(state, std::vector<double>(static_cast<size_t>(n), rawCtrlPgDn(state.range(0) != 0, n)),
         "BM_RawCtrlPgDn/" + std::to_string(state.range(0)));
}
void BM_RawLocatorDate(benchmark::State& state) {
  const int n = static_cast<int>(state.max_iterations);
  report(state, std::vector<double>(static_cast<size_t>(n), rawLocate(state.range(0) != 0, n)),
         "BM_RawLocatorDate/" + std::to_string(state.range(0)));
}
void BM_RawRefindAfterChange(benchmark::State& state) {
  const int n = static_cast<int>(state.max_iterations);
  report(state, std::vector<double>(static_cast<size_t>(n), rawRefind(state.range(0) != 0, n)),
         "BM_RawRefindAfterChange/" + std::to_string(state.range(0)));
}

}  // namespace

BENCHMARK(BM_EnginePgDn)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPgDn)->Arg(1)->Arg(0)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineCtrlPgDn)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCtrlPgDn)->Arg(1)->Arg(0)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineLocatorDate)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLocatorDate)->Arg(1)->Arg(0)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRefindAfterChange)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawRefindAfterChange)->Arg(1)->Arg(0)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (const char* n = std::getenv("BROWSE_BENCH_ENTRIES")) kEntries = std::max(1000, std::atoi(n));
  const std::filesystem::path home = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "sundry-browse-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  g_dir = pattern;
  std::filesystem::current_path(g_dir);
  std::printf("making a log of %d entries in %s ...\n", kEntries, g_dir.c_str());
  makeLog();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nengine / raw SQLite (one lookup per row; one query per run of rows):\n");
  for (const char* cmd : {"PgDn", "CtrlPgDn", "LocatorDate", "RefindAfterChange"}) {
    const double engine = g_seconds["BM_Engine" + std::string(cmd)];
    const double perRow = g_seconds["BM_Raw" + std::string(cmd) + "/1"];
    const double batched = g_seconds["BM_Raw" + std::string(cmd) + "/0"];
    std::printf("  %-18s engine %9.1f us   ratio %5.2fx   %5.2fx\n", cmd, engine * 1e6,
                perRow > 0 ? engine / perRow : 0.0, batched > 0 ? engine / batched : 0.0);
  }
  data::LOG_FILE.close();
  std::filesystem::current_path(home);
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  return 0;
}
