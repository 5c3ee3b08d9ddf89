// Log entries for tests of the screens and runs over LOG.DAT, added through the run's own file
// (data::LOG_FILE, open) and record buffer (data::LOG, overwritten).
#pragma once
#include <cstdint>
#include <string_view>

namespace support {

// One entry: what a test usually varies; the rest is fixed (status "Y", rate 50.00, total the
// hours times 50, not posted).
struct LogEntry {
  std::string_view project = "PRJ1";
  std::string_view client = "CLI1";
  std::string_view job = "work";
  int64_t hours = 100;  // hundredths: 1.00
  int32_t date = 80000;
};

// Adds the entry and returns its record number; a failed add fails the current test (and
// returns what pointer() then holds).
int32_t addLogEntry(const LogEntry& entry);

}  // namespace support
