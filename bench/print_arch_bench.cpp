// The archive report on a 1,000,000-record ARCHIVE.DAT printed to a disk file, against a raw
// SQLite query in client order that formats the same lines (setup line, page headers, details,
// footers with form feeds) with snprintf and writes them with stdio. Both write to files of
// the same directory; the bytes are compared once. The ratio (ours / raw) is printed at the
// end with the machine's load and this process's peak memory. Before them, the same report
// drawn as PDF against it written to a text file, each run once in a process of its own so
// that each peak memory is its own. SUNDRY_BENCH_ENTRIES sets the size (1,000,000 unless).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "data/files.h"
#include "reports/print_arch.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/error_report.h"

namespace {

const int kRecords = bench::entries(1000000);
std::string g_root;

using bench::check;

void makeFiles() {
  for (const data::FileEntry& e : data::allFiles()) {
    e.file->create();
    check(rt::errorCode() == 0, e.displayName);
    e.file->close();
  }
  sqlite3* db = nullptr;
  check(sqlite3_open("ARCHIVE.DAT", &db) == SQLITE_OK, "raw open");
  const std::string fill = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                           std::to_string(kRecords) +
                           ") INSERT INTO records(rec, PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL) "
                           "SELECT x, 'P' || (x % 200), 'C' || (x % 500), 33000 + (x * 7919) % 730, 150 + x % 700, "
                           "'Work on item ' || x, 'N', 5000, 7500 + x % 1000 FROM n";
  check(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
  sqlite3_close(db);
  sqlite3_open("PRINTER.DAT", &db);
  check(sqlite3_exec(db,
                     "INSERT INTO records(rec, BOLD1, BOLD2, COMP1, COMP2, RESET1, RESET2, VIEWER, SINGLEMULTI) "
                     "VALUES (1, '', '', 'C1', '', 'R1', '', '', 'S')",
                     nullptr, nullptr, nullptr) == SQLITE_OK,
        sqlite3_errmsg(db));
  sqlite3_close(db);
}

void BM_PrintArchOurs(benchmark::State& state) {
  data::ARC_FILE.open();
  data::PRI_FILE.open();
  check(rt::errorCode() == 0, "open");
  for (auto _ : state) {
    // The script's keys are used up by a run, so each iteration builds a new terminal. The typed
    // file name must match the one main reads back.
    rt::ScriptTerminal term("Down Down Enter \"OURS.TXT\" Enter Enter");
    rt::setTerminal(&term);
    PRINT_ARCH();
    // The terminal is local to the iteration, so the global pointer is cleared before it dangles.
    rt::setTerminal(nullptr);
  }
  data::ARC_FILE.close();
  data::PRI_FILE.close();
}

// The plain program a user could write: one query in the key's order, each line made with
// snprintf, pages counted by hand, stdio buffering.
void BM_PrintArchRaw(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2("ARCHIVE.DAT", &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT PROJECT, CLIENT, DATE, HOURS, JOB, STATUS, RATE, TOTAL FROM records "
                     "ORDER BY CLIENT COLLATE NOCASE, DATE, PROJECT COLLATE NOCASE, rec",
                     -1, &s, nullptr);
  const std::string heading = "PROJECT CLIENT     DATE HOURS JOB" + std::string(48, ' ') + "STATUS   RATE   TOTAL";
  for (auto _ : state) {
    std::FILE* out = std::fopen("RAW.TXT", "wb");
    std::fputs("C1\r\n", out);
    int onPage = 0, page = 0;
    char line[256];
    while (sqlite3_step(s) == SQLITE_ROW) {
      if (onPage == 0) std::fprintf(out, "%s\r\n\r\n", heading.c_str());
      const rt::CivilDate d = rt::civilDate(sqlite3_column_int(s, 2));
      const long long hours = sqlite3_column_int64(s, 3), rate = sqlite3_column_int64(s, 6),
                      total = sqlite3_column_int64(s, 7);
      char rateText[32], totalText[32];
      std::snprintf(rateText, sizeof rateText, "$%lld.%02lld", rate / 100, rate % 100);
      std::snprintf(totalText, sizeof totalText, "$%lld.%02lld", total / 100, total % 100);
      std::snprintf(line, sizeof line, "%-6.6s  %-6.6s %02d/%02d/%02d %2lld.%02lld %-50.50s %-1.1s      %8s %8s\r\n",
                    reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                    reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), d.month, d.day, d.year % 100, hours / 100,
                    hours % 100, reinterpret_cast<const char*>(sqlite3_column_text(s, 4)),
                    reinterpret_cast<const char*>(sqlite3_column_text(s, 5)), rateText, totalText);
      std::fputs(line, out);
      if (++onPage == 58) {
        std::fprintf(out, "\r\n%47sPAGE %3d  R1\r\n\f", "", ++page);
        onPage = 0;
      }
    }
    if (onPage > 0) std::fprintf(out, "\r\n%47sPAGE %3d  R1\r\n\f", "", ++page);
    std::fclose(out);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// The archive report to the file `name`, as the menu starts it, in a process of its own.
bench::ChildRun reportInChild(const char* name) {
  const auto open = [] {
    data::ARC_FILE.open();
    data::PRI_FILE.open();
    return rt::errorCode() == 0;
  };
  return bench::inChildTimed(open, [name] {
    rt::ScriptTerminal term("Down Down Enter \"" + std::string(name) + "\" Enter Enter");
    rt::setTerminal(&term);
    PRINT_ARCH();
    rt::setTerminal(nullptr);
    return !std::filesystem::exists(shell::ErrorLogName) && std::filesystem::file_size(name) > 0;
  });
}

void printPdfAgainstText() {
  const bench::ChildRun text = reportInChild("ARCH.TXT");
  const bench::ChildRun pdf = reportInChild("ARCH.PDF");
  if (!text.ok || !pdf.ok) {
    std::printf("the PDF or the text report failed\n");
    return;
  }
  std::printf("archive report of %d records as PDF / to a text file: %.2fx (%.2f s / %.2f s; %.1f / %.1f MB)\n",
              kRecords, pdf.seconds / text.seconds, pdf.seconds, text.seconds,
              static_cast<double>(std::filesystem::file_size("ARCH.PDF")) / 1e6,
              static_cast<double>(std::filesystem::file_size("ARCH.TXT")) / 1e6);
  std::printf("peak memory, PDF run %.1f MiB, text run %.1f MiB (each a process of its own)\n\n", pdf.peakMiB,
              text.peakMiB);
  std::filesystem::remove("ARCH.PDF");
  std::filesystem::remove("ARCH.TXT");
}

// The iteration count becomes part of the reported name, so main's lookup strings must change with
// it.
BENCHMARK(BM_PrintArchOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintArchRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

// Binary mode keeps CR LF intact for the comparison; a file that cannot be opened gives an empty
// string.
std::string fileText(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string tmpl = (std::filesystem::temp_directory_path() / "sundry-bench-").string() + std::string(6, 'X');
  if (!mkdtemp(tmpl.data())) return 1;
  g_root = tmpl;
  std::filesystem::current_path(g_root);
  std::fprintf(stderr, "making a %d-record ARCHIVE.DAT in %s ...\n", kRecords, g_root.c_str());
  makeFiles();
  rusage afterSetup{};
  getrusage(RUSAGE_SELF, &afterSetup);
  printPdfAgainstText();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Measured before the two outputs are read back for the comparison below.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const char* ours = "BM_PrintArchOurs/iterations:3";
  const char* raw = "BM_PrintArchRaw/iterations:3";
  if (reporter.times.count(ours) && reporter.times.count(raw)) {
    const std::string a = fileText("OURS.TXT"), b = fileText("RAW.TXT");
    std::printf("\nreport %zu bytes, raw %zu bytes: %s\n", a.size(), b.size(),
                a == b ? "the same bytes" : "THE BYTES DIFFER");
    std::printf("Ratio, ours / baseline:\n%-48s %6.2fx  (aim <= 2x)\n", "archive report to a disk file / raw query",
                reporter.times[ours] / reporter.times[raw]);
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 0) load[0] = -1;
  std::printf("machine load %.2f %.2f %.2f, peak memory %ld MB (%ld MB when the archive was made)\n", load[0], load[1],
              load[2], usage.ru_maxrss / 1024, afterSetup.ru_maxrss / 1024);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(g_root);
  benchmark::Shutdown();
  return 0;
}
