// The demo data set: all twelve files made afresh in the current directory and filled with
// believable data from a fixed seed, dated in the two years before today. The counts below
// are what every run makes; the generator checks them. Failures return false with reasons.
#pragma once
#include <string>
#include <vector>

namespace hwdata {

namespace demo {
constexpr int ClientsCount = 36;
constexpr int ProjectsCount = 60;
constexpr int StatusesCount = 6;
constexpr int TermsCount = 8;
constexpr int LogEntriesCount = 3000;
constexpr int ArchiveEntriesCount = 240;
// Log entries this many days old or newer are still to be printed ("N").
constexpr int UnprintedDays = 21;
// The entries span this many days before today.
constexpr int SpanDays = 730;
}  // namespace demo

// Creates the twelve files (any already there must have been removed) and fills them.
// With `passwordFd` >= 0 the owner password is read from it and one owner record written;
// otherwise OWNER.DAT stays empty. `summary` gets one line per file with its count.
bool makeDemoData(int passwordFd, std::vector<std::string>& summary, std::vector<std::string>& errors);

}  // namespace hwdata
