#include "app/command_line.h"

#include <string_view>

#include "runtime/base/version.h"

namespace app {

StartRequest readCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) return StartRequest::Run;
  // One argument only: anything more is a mistake, and a mistake must never start the
  // program, which would make a data set in whatever directory it was typed in.
  if (argc > 2 || argv[1] == nullptr) return StartRequest::Wrong;
  const std::string_view arg = argv[1];
  if (arg == "--help") return StartRequest::Help;
  if (arg == "--version") return StartRequest::Version;
  return StartRequest::Wrong;
}

std::string commandLineError(int argc, const char* const* argv) {
  if (argc > 2) return "SUNDRY: too many arguments\n";
  return "SUNDRY: unknown argument '" + std::string(argc > 1 && argv[1] != nullptr ? argv[1] : "") + "'\n";
}

std::string usageText() {
  return "Usage: SUNDRY [--help | --version]\n"
         "\n"
         "The maintenance program of Hourwise. Run it without arguments in the data\n"
         "directory: it works on the data files there and creates any that is missing.\n"
         "Its settings come from SUNDRY.INI in that directory.\n"
         "\n"
         "  --help     print this summary and exit\n"
         "  --version  print the version and exit\n";
}

std::string versionText() { return std::string("SUNDRY ") + rt::ProgramVersion + "\n"; }

}  // namespace app
