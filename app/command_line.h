// The program's command line: SUNDRY takes no arguments to run, and answers --help and
// --version without touching the data directory. Pure: it reads the arguments and writes
// nothing; main() prints and ends.
#pragma once
#include <string>

namespace app {

enum class StartRequest {
  Run,      // no arguments: the program as ever
  Help,     // --help: the usage on standard output, exit 0
  Version,  // --version: the version on standard output, exit 0
  Wrong,    // anything else: the usage on standard error, exit 2
};

// What the arguments after the program's name ask for (argv[0] is not looked at).
StartRequest readCommandLine(int argc, const char* const* argv);

// The first line on standard error for a Wrong command line: which argument is wrong.
std::string commandLineError(int argc, const char* const* argv);

// The usage summary, several lines, each ended by a line end.
std::string usageText();
// "SUNDRY x.y.z" and a line end.
std::string versionText();

}  // namespace app
