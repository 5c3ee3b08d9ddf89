/*
 * Sets up the data of the project run tests and reads back what a run left behind. Entries are
 * written through the program's own LOG_FILE and its record buffer, while results are read through
 * a separate station into maps keyed by job, which can be compared with archived() and inLog().
 * For a failing commit both files are closed and opened again, so that the shim sees their writes.
 * What the user would have seen comes from the error log and the presented frames.
 */
#include "tests/process/project_run_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string_view>
#include <tuple>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/progress.h"
#include "tests/support/station.h"

namespace processtest {

void ProjectRunTest::SetUp() {
  ScreenTest::SetUp();
  g::SingleMulti_ = "M";
  support::createShared(data::LOG_FILE);
  support::createShared(data::ARC_FILE);
  shell::ProgressCounter::setInterval(std::chrono::milliseconds(0));
}

void ProjectRunTest::TearDown() {
  // The interval is static and outlives the test, so the 50 ms are put back for whatever runs
  // next.
  shell::ProgressCounter::setInterval(std::chrono::milliseconds(50));
  ScreenTest::TearDown();
}

std::vector<int32_t> ProjectRunTest::addEntries(const std::vector<Entry>& entries) {
  std::vector<int32_t> numbers;
  // The span opened here ends with flush() below, which keeps the adds from being committed one by
  // one.
  data::LOG_FILE.stream();
  for (const Entry& e : entries) {
    data::LOG_FILE.clear();
    data::LOG.PROJECT.set(e.project);
    data::LOG.CLIENT.set(e.client);
    data::LOG.DATE.set(e.date);
    data::LOG.HOURS.set(e.hours);
    data::LOG.JOB.set(e.job);
    data::LOG.STATUS.set(e.status);
    data::LOG.RATE.set(e.rate);
    data::LOG.TOTAL.set(e.total);
    data::LOG.POSTED.set(e.posted);
    data::LOG_FILE.add();
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    numbers.push_back(data::LOG_FILE.pointer());
  }
  data::LOG_FILE.flush();
  EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
  return numbers;
}

void ProjectRunTest::addProject(std::string_view project, int n) {
  std::vector<Entry> entries;
  // A negative n would turn into a huge size here, so callers pass 0 or more.
  entries.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i)
    entries.push_back({.project = std::string(project), .job = std::string(project) + " " + std::to_string(i)});
  addEntries(entries);
}

void ProjectRunTest::recreateLogAndArchive() {
  // Both files are closed before their names are removed, so that neither object keeps working on
  // a deleted file.
  data::LOG_FILE.close();
  data::ARC_FILE.close();
  std::filesystem::remove("LOG.DAT");
  std::filesystem::remove("ARCHIVE.DAT");
  support::createShared(data::LOG_FILE);
  support::createShared(data::ARC_FILE);
}

namespace {

template <typename Record>
Found found(const Record& r) {
  Found f;
  f.project = r.PROJECT.str();
  f.client = r.CLIENT.str();
  f.job = r.JOB.str();
  f.status = r.STATUS.str();
  f.date = r.DATE.get();
  f.hours = r.HOURS.get();
  f.rate = r.RATE.get();
  f.total = r.TOTAL.get();
  return f;
}

// Every record of a file read through another station, so the run's own buffers are not
// touched.
template <typename Record>
std::map<std::string, Found> readAll(rt::DataFile& file, bool withPosted) {
  std::map<std::string, Found> out;
  support::Station<Record> station(file);
  EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
  station.file().setPhysical();
  for (station.file().next(); rt::errorCode() == 0; station.file().next()) {
    Found f = found(station.record);
    // The test depends on the template parameter, so for a record type without POSTED the branch
    // is dropped at compile time and posted stays blank.
    if constexpr (requires { station.record.POSTED; }) {
      if (withPosted) f.posted = station.record.POSTED.str();
    }
    // The map would silently swallow a second entry with the same job, so a doubled entry is
    // reported before it is overwritten.
    EXPECT_EQ(out.count(f.job), 0u) << "twice in " << file.layout().fileName << ": " << f.job;
    out[f.job] = f;
  }
  // The loop stops at any error; only this one means that the end was reached and the map is
  // complete.
  EXPECT_EQ(rt::errorCode(), rt::err::RecordNotAvailable) << rt::errorText();
  rt::clearError();
  return out;
}

}  // namespace

std::map<std::string, Found> ProjectRunTest::logEntries() { return readAll<data::LogRecord>(data::LOG_FILE, true); }
std::map<std::string, Found> ProjectRunTest::archiveEntries() {
  return readAll<data::ArchiveRecord>(data::ARC_FILE, false);
}

void ProjectRunTest::failTheSecondCommit(support::VfsShim& shim) {
  data::LOG_FILE.close();
  data::ARC_FILE.close();
  // The hooks run long after this function has returned, so the counters they share live on the
  // heap.
  auto commits = std::make_shared<int>(0);
  auto failed = std::make_shared<bool>(false);
  // Deleting the journal is what commits a transaction.
  shim.onDelete = [commits](const char* path) {
    if (std::string_view(path).ends_with("-journal")) ++*commits;
    return SQLITE_OK;
  };
  shim.onWrite = [commits, failed](const support::VfsShim::File& f) {
    // Writes pass until one journal has been deleted. The next write to a main database then
    // fails, and the flag lets all later ones through, so the error log and the rest of the run
    // are not hit.
    if (*commits < 1 || *failed || !f.mainDb()) return SQLITE_OK;
    *failed = true;
    return SQLITE_IOERR_WRITE;
  };
  data::LOG_FILE.share();
  data::ARC_FILE.share();
  EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
  data::LOG_FILE.setStreamGroup(2);  // one entry's writes a commit
}

std::vector<std::string> ProjectRunTest::loggedLocations() {
  std::ifstream in(shell::ErrorLogName, std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> out;
  // An incomplete entry at the end is skipped, and a missing log gives an empty list.
  for (size_t at = 0; at + shell::ErrorLogEntrySize <= logged.size(); at += shell::ErrorLogEntrySize)
    out.push_back(rt::clip(logged.substr(at + 55, 15)));
  return out;
}

std::vector<std::string> ProjectRunTest::bottomRows() const {
  std::vector<std::string> rows;
  for (const rt::Screen& s : term_->frames) {
    const std::string row = rt::clip(text(s, 25));
    // A row equal to the last one kept is dropped too, even with blank frames between: "A", blank,
    // "A", "B" gives "A", "B".
    if (!row.empty() && (rows.empty() || rows.back() != row)) rows.push_back(row);
  }
  return rows;
}

Found archived(const Entry& e) {
  Found f = inLog(e);
  f.posted = "";
  return f;
}

Found inLog(const Entry& e) {
  // The values are matched by position to Found's members, whose order differs from Entry's; two
  // swapped strings would still compile.
  return {e.project, e.client, e.job, e.status, e.posted, e.date, e.hours, e.rate, e.total};
}

bool operator==(const Found& a, const Found& b) {
  auto tie = [](const Found& f) {
    // A field added to Found must be added here as well, or differences in it go unnoticed.
    return std::tie(f.project, f.client, f.job, f.status, f.posted, f.date, f.hours, f.rate, f.total);
  };
  return tie(a) == tie(b);
}

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "{" << f.project << "|" << f.client << "|" << f.job << "|" << f.status << "|" << f.posted << "|"
             << f.date << "|" << f.hours << "|" << f.rate << "|" << f.total << "}";
}

}  // namespace processtest
