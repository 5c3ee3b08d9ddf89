// Crash tests of a run over data files: the run is started again and again in a child
// process, each time on a fresh copy of the files, and killed (SIGKILL, through the file-system
// shim) at its first change of a file, then at its second, and so on, until it runs to its end
// without being killed. After each run the test looks at what the files kept. A child that
// ends other than by completing or by the planned kill fails the test. The run is a procedure
// of the test program, or a program of its own (the data tool) with the shim preloaded.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace support {

struct CrashRun {
  // The files the runs start from; each run gets a copy of this directory.
  std::filesystem::path templateDir;
  // Where each run's copy is made (removed and made again before every run).
  std::filesystem::path runDir;
  // The run, in the child: opens the files in `dir`, does its work, returns 0 when it went to
  // its end without an error (any other value fails the test). The shim is already set.
  std::function<int(const std::filesystem::path& dir)> run;
  // In place of `run`: a program of its own, its path then its arguments, started with the run's
  // copy as its current directory and the shim loaded into it (LD_PRELOAD of the library
  // support/vfs_shim_preload.cpp), which kills it at the same change points. Exit status 0
  // when it went to its end; what it wrote to standard error is shown when it fails.
  std::vector<std::string> program;
  // After each run, in the test: `completed` is false after a kill. Expectations go here.
  std::function<void(const std::filesystem::path& dir, bool completed)> check;
  // The change points tried after `n` (1 the first): every one by default; a long run may
  // sample them.
  std::function<long(long n)> nextPoint = [](long n) { return n + 1; };
  long lastPoint = 5000;  // no run is killed later than this
  // A power cut (power_cut.h) at the first, second, ... sync point in place of a kill at each
  // change: the files keep only what was synced; a run that went to its end has the power
  // cut there. `check` then sees the files as the power left them, before anything has opened
  // them again.
  bool powerCut = false;
  // In place of the shim, for files the shim cannot see (a data set kept on a server): arms
  // the kill, in the child before `run`, at the run's own point `n` (a hook of the run that
  // raises SIGKILL there). A kill -9 of the process is the same on every back end.
  std::function<void(long n)> armKill;
  // In place of the copy of templateDir: makes the run's files afresh in `dir`, in the test
  // (before each run); failures fail the test.
  std::function<void(const std::filesystem::path& dir)> prepare;
};

struct CrashResult {
  int crashes = 0;         // runs that were killed
  bool completed = false;  // a run went to its end
};

// Runs the crash test (with powerCut, at every sync point); stops at the first run after which the test has a failure.
CrashResult killAtEveryChange(const CrashRun& test);

}  // namespace support
