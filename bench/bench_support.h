// What every benchmark prints beside its ratios: how busy the machine was and how much
// memory a run took at its peak, and a way to measure one piece of work in a process of its
// own (its own peak memory, unmixed with the set-up's). Sizes come from the environment so
// that the default run is short: SUNDRY_BENCH_ENTRIES (default given by each benchmark).
#pragma once
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The number of log entries to measure on: SUNDRY_BENCH_ENTRIES, else `fallback`.
inline int entries(int fallback) {
  const char* n = std::getenv("SUNDRY_BENCH_ENTRIES");
  const int v = n ? std::atoi(n) : 0;
  return v >= 1000 ? v : fallback;
}

// "load 1.23 0.98 0.77" from /proc/loadavg, for the report.
inline std::string machineLoad() {
  double l[3] = {0, 0, 0};
  if (getloadavg(l, 3) < 0) return "load unknown";
  char text[64];
  std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", l[0], l[1], l[2]);
  return text;
}

// Peak resident memory of this process so far, in MiB.
inline double peakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;  // the child's own peak resident memory
  // The child's processor time (user and system, set-up included): steadier than the seconds
  // on a busy machine, for comparing two ways of doing one piece of work.
  double cpuSeconds = 0;
};

inline double cpuSecondsOf(const rusage& u) {
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Runs `work` in a forked child (its result is the exit status) and measures it there.
inline ChildRun inChild(const std::function<bool()>& work) {
  ChildRun r;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.peakMiB = static_cast<double>(u.ru_maxrss) / 1024.0;
  r.cpuSeconds = cpuSecondsOf(u);
  return r;
}

// Runs `setup` and then `work` in a forked child, timing `work` alone there (its seconds come
// back through a pipe); the peak memory is the child's, set-up included. Both results are the
// exit status: a failed set-up or run is not ok.
inline ChildRun inChildTimed(const std::function<bool()>& setup, const std::function<bool()>& work) {
  ChildRun r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return r;
  }
  if (pid == 0) {
    close(fds[0]);
    if (!setup()) _exit(1);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (write(fds[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(1);
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  double s = 0;
  const bool got = read(fds[0], &s, sizeof s) == static_cast<ssize_t>(sizeof s);
  close(fds[0]);
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return r;
  r.seconds = s;
  r.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.peakMiB = static_cast<double>(u.ru_maxrss) / 1024.0;
  r.cpuSeconds = cpuSecondsOf(u);
  return r;
}

// The console report, keeping each benchmark's time (adjusted real time, in the benchmark's
// unit) by name, so that the closing lines can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Hands times measured beforehand (one a planned iteration, the last one repeated if there
// are fewer) to a manual-time benchmark and returns their mean, for the ratios printed later.
inline double reportTimes(benchmark::State& state, const std::vector<double>& times) {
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
  return n ? total / static_cast<double>(n) : 0;
}

// The closing lines of a benchmark run.
inline void printMachine() {
  std::printf("machine: %s; peak memory of this process %.1f MiB\n", machineLoad().c_str(), peakRssMiB());
}

}  // namespace bench
