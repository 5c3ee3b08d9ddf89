// The tool's three commands as the command line gives them. Each runs to the end, closes
// every file it opened and returns the process exit code: 0 done, 1 failed (the reasons
// are on standard error), 2 the command line was wrong.
#pragma once
#include <string>

namespace hwdata {

struct Options {
  std::string file;     // dump, load: the data file, possibly with a directory
  std::string csv;      // load: the CSV to read ("-": standard input)
  std::string out;      // dump: the CSV to write (empty: standard output)
  std::string dir;      // demo: the directory to fill
  bool force = false;   // demo: replace data files already there
  int passwordFd = -1;  // read the owner password from this descriptor instead of asking
};

int runDump(const Options& options);
int runLoad(const Options& options);
int runDemo(const Options& options);

}  // namespace hwdata
