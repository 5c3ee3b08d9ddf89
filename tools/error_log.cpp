/*
 * Prints a binary log of fixed-size entries as text, one line or one CSV record an entry.
 * runErrors reads one entry's bytes at a time into a buffer, readErrorLogEntry cuts them into
 * fields, and lineOf or csvRecord joins the fields for standard output. Messages about failures go
 * to standard error through report.
 */
#include "tools/error_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/error_log.h"
#include "tools/csv.h"
#include "tools/field_text.h"

namespace hwdata {

namespace {

void report(const std::string& line) { std::fprintf(stderr, "hwdata: %s\n", line.c_str()); }

std::string fieldText(const char* bytes, data::ErrorLogField field) {
  return cp437Text(std::string_view(bytes + field.offset, field.size));
}

std::string lineOf(const ErrorLogEntry& e) {
  std::string line = e.date + " " + e.time + "  error " + std::to_string(e.code);
  if (!e.text.empty()) line += ": " + e.text;
  if (!e.location.empty()) line += "  (at " + e.location + ")";
  return line;
}

}  // namespace

ErrorLogEntry readErrorLogEntry(const char* bytes) {
  ErrorLogEntry e;
  e.date = fieldText(bytes, data::ErrorLogDate);
  e.time = fieldText(bytes, data::ErrorLogTime);
  // The code is stored low byte first. Each byte is made unsigned before the two are joined, or a
  // char above 127 could sign-extend and overwrite the high half: FE FF gives 0xFFFE, which is -2
  // as int16_t.
  const auto low = static_cast<uint8_t>(bytes[data::ErrorLogCode.offset]),
             high = static_cast<uint8_t>(bytes[data::ErrorLogCode.offset + 1]);
  e.code = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
  e.text = fieldText(bytes, data::ErrorLogText);
  e.location = fieldText(bytes, data::ErrorLogLocation);
  return e;
}

int runErrors(const std::string& dir, bool csv) {
  // fopen gives ENOENT for a missing directory as well as for a missing log, so the directory is
  // tested first to keep exit codes 2 and 0 apart.
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    report("the directory " + dir + " does not exist");
    return 2;
  }
  const std::string path = dir + "/" + data::ErrorLogName;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    if (errno == ENOENT) return 0;  // nothing was ever reported
    report("cannot read " + path + ": " + std::strerror(errno));
    return 1;
  }
  if (csv) std::fputs(csvRecord({"DATE", "TIME", "CODE", "TEXT", "LOCATION"}).c_str(), stdout);
  char entry[data::ErrorLogEntrySize];
  long whole = 0;
  size_t got = 0;
  while ((got = std::fread(entry, 1, sizeof entry, in)) == sizeof entry) {
    const ErrorLogEntry e = readErrorLogEntry(entry);
    if (csv)
      std::fputs(csvRecord({e.date, e.time, std::to_string(e.code), e.text, e.location}).c_str(), stdout);
    else
      std::printf("%s\n", lineOf(e).c_str());
    ++whole;
  }
  const bool readError = std::ferror(in) != 0;
  // fclose and fflush may change errno, so the read's value is kept for the message.
  const int readErrno = errno;
  std::fclose(in);
  std::fflush(stdout);  // the entries read come before what is said about the rest
  if (readError) {
    report("reading " + path + " failed after " + std::to_string(whole) + " entries: " + std::strerror(readErrno));
    return 1;
  }
  if (got != 0) {
    report(path + " ends in part of an entry: " + std::to_string(got) + " of " +
           std::to_string(data::ErrorLogEntrySize) + " bytes after " + std::to_string(whole) + " whole entries");
    return 1;
  }
  return 0;
}

}  // namespace hwdata
