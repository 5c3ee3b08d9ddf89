// The report viewer on a 1 GB report of 10,000,000 lines against the tools a user would
// otherwise reach for, on the same file in the same run: opening it and going to its end
// (every line indexed, the line count exact) against `wc -l`; searching it for a word that is
// not there against `grep -ci`; PgUp after the end and a jump back to the top, which must not
// read the report again from its start. VIEW_ runs headless (script terminal); a command is
// timed from the key read before it to the key read after it. The peak memory of a viewer run
// is measured in a child process of its own, so the file's making and the benchmark library
// do not count. Ratios, machine load and peak memory are printed at the end.
//
//   viewer_bench [--lines=N] [--dir=PATH] [benchmark options]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "reports/viewer.h"
#include "runtime/term/terminal_script.h"
#include "runtime/ui/keyboard.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long g_lines = 10'000'000;
std::filesystem::path g_dir;
std::filesystem::path g_report;
std::map<std::string, double> g_best;  // best seconds per measurement

void keepBest(const std::string& name, double seconds) {
  auto it = g_best.find(name);
  if (it == g_best.end() || seconds < it->second) g_best[name] = seconds;
}

// A report as the archive report writes them: a page header, detail lines of about 100
// characters, blank lines and a form feed every 62 lines; CR LF line ends.
void makeReport() {
  std::FILE* f = std::fopen(g_report.c_str(), "wb");
  if (f == nullptr) {
    std::perror("report");
    std::exit(1);
  }
  std::string buf;
  buf.reserve(1 << 20);
  char line[160];
  for (long i = 0; i < g_lines; ++i) {
    const long inPage = i % 62;
    int n;
    if (inPage == 0) {
      n = std::snprintf(line, sizeof line, "\fHOURWISE ARCHIVE REPORT%45sPage %8ld\r\n", "", i / 62 + 1);
    } else if (inPage == 1 || inPage == 61) {
      n = std::snprintf(line, sizeof line, "\r\n");
    } else {
      n = std::snprintf(
          line, sizeof line,
          "C%05ld  PRJ%04ld  %02ld/%02ld/%02ld  %6.2f  Consulting work on the client's system, billable item %09ld\r\n",
          i % 99991, i % 7919, 1 + i % 12, 1 + i % 28, 90 + i % 10, static_cast<double>(i % 1000) / 4, i);
    }
    buf.append(line, static_cast<size_t>(n));
    if (buf.size() > (1 << 20) - 200) {
      std::fwrite(buf.data(), 1, buf.size(), f);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), f);
  std::fclose(f);
}

// Runs a tool on the report with its output thrown away; its wall time.
double runTool(std::vector<std::string> args) {
  args.push_back(g_report.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The script terminal, with the time of every key read that waits. Polls answer that no key
// is waiting, so every key is read after the work before it and the reads time the commands.
class TimedTerminal final : public rt::Terminal {
 public:
  explicit TimedTerminal(const std::string& script) : script_(script) {}
  void present(const rt::Screen& s) override { script_.present(s); }
  int readKey(int timeoutMs) override {
    if (timeoutMs == 0) return 0;
    reads.push_back(Clock::now());
    return script_.readKey(timeoutMs);
  }
  void beep() override {}
  void suspend() override {}
  void resume() override {}
  std::vector<Clock::time_point> reads;

 private:
  rt::ScriptTerminal script_;
};

// Runs VIEW_ on the report with `script`; the times from its start to each key read.
std::vector<double> runViewer(const std::string& script) {
  TimedTerminal terminal(script);
  rt::setTerminal(&terminal);
  rt::resetKeyboard();
  const auto start = Clock::now();
  VIEW_(g_report.string());
  rt::setTerminal(nullptr);
  std::vector<double> out;
  for (const auto& t : terminal.reads) out.push_back(std::chrono::duration<double>(t - start).count());
  return out;
}

void BM_WcLines(benchmark::State& state) {
  for (auto _ : state) {
    const double t = runTool({"wc", "-l"});
    state.SetIterationTime(t);
    keepBest("wc -l", t);
  }
}

void BM_GrepCount(benchmark::State& state) {
  for (auto _ : state) {
    const double t = runTool({"grep", "-ci", "zqxjv"});
    state.SetIterationTime(t);
    keepBest("grep -ci", t);
  }
}

void BM_OpenAndCtrlPgDn(benchmark::State& state) {
  for (auto _ : state) {
    const std::vector<double> reads = runViewer("Ctrl-PgDn Esc");
    // From the start to the read of Esc: opening, the first page, and Ctrl-PgDn.
    const double t = reads.at(1);
    state.SetIterationTime(t);
    keepBest("open + Ctrl-PgDn", t);
  }
}

void BM_SearchMissing(benchmark::State& state) {
  for (auto _ : state) {
    // The prompt's keys are read one by one; the search runs after Enter.
    const std::string script = "Ctrl-S \"zqxjv\" Enter Esc";
    const std::vector<double> reads = runViewer(script);
    const double t = reads.at(7) - reads.at(6);
    state.SetIterationTime(t);
    keepBest("Ctrl-S (not found)", t);
  }
}

void BM_BackwardsAfterTheEnd(benchmark::State& state) {
  for (auto _ : state) {
    const std::vector<double> reads = runViewer("Ctrl-PgDn PgUp PgUp Up Ctrl-PgUp PgDn Esc");
    state.SetIterationTime(reads.at(2) - reads.at(1));
    keepBest("PgUp after Ctrl-PgDn", reads.at(2) - reads.at(1));
    keepBest("Ctrl-PgUp after that", reads.at(5) - reads.at(4));
    keepBest("PgDn from the top", reads.at(6) - reads.at(5));
  }
}

// Peak memory of a viewer run that indexes the whole report and searches it, in a child.
long viewerPeakKb() {
  const pid_t pid = fork();
  if (pid == 0) {
    (void)runViewer("Ctrl-PgDn PgUp Ctrl-PgUp Ctrl-S \"zqxjv\" Enter Esc");
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

}  // namespace

BENCHMARK(BM_WcLines)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndCtrlPgDn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepCount)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMissing)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackwardsAfterTheEnd)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  std::vector<char*> rest;
  g_dir = std::filesystem::temp_directory_path();
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--lines=", 8) == 0) {
      g_lines = std::atol(argv[i] + 8);
    } else if (std::strncmp(argv[i], "--dir=", 6) == 0) {
      g_dir = argv[i] + 6;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  g_dir /= "sundry-viewer-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(g_dir);
  std::filesystem::current_path(g_dir);  // the index file goes beside the report
  g_report = g_dir / "REPORT.TXT";
  std::printf("making a report of %ld lines in %s ...\n", g_lines, g_report.c_str());
  makeReport();
  std::printf("report: %.1f MB\n", static_cast<double>(std::filesystem::file_size(g_report)) / 1e6);
  (void)runTool({"wc", "-l"});  // the file in the page cache for both sides

  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const long peakKb = viewerPeakKb();

  double load[3] = {0, 0, 0};
  (void)getloadavg(load, 3);
  const double wc = g_best["wc -l"], grep = g_best["grep -ci"];
  std::printf("\nviewer / tool on the same file (best of 3; load %.2f %.2f %.2f):\n", load[0], load[1], load[2]);
  std::printf("  open + Ctrl-PgDn     %8.3f s   wc -l    %8.3f s   ratio %5.2fx  (goal <= 1.5x)\n",
              g_best["open + Ctrl-PgDn"], wc, g_best["open + Ctrl-PgDn"] / wc);
  std::printf("  Ctrl-S (not found)   %8.3f s   grep -ci %8.3f s   ratio %5.2fx  (goal <= 2x)\n",
              g_best["Ctrl-S (not found)"], grep, g_best["Ctrl-S (not found)"] / grep);
  for (const char* k : {"PgUp after Ctrl-PgDn", "Ctrl-PgUp after that", "PgDn from the top"})
    std::printf("  %-20s %8.1f us  (%.5fx wc -l: no rereading)\n", k, g_best[k] * 1e6, g_best[k] / wc);
  std::printf("  peak memory of a viewer run (index all, search): %.1f MB  (goal <= 16 MB)\n",
              static_cast<double>(peakKb) / 1024.0);

  std::filesystem::current_path("/");
  std::filesystem::remove_all(g_dir);
  return 0;
}
