// The demo data set as the data tool makes it: all twelve files, the counts it promises,
// log entries on working days of the last two years that the date key gives in date order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "tests/tools/tool_runner.h"
#include "tools/demo_data.h"

namespace {

using tooltest::readRecords;
using tooltest::runTool;
using tooltest::TempDir;

// Any failure of stat counts as absence, so a path that cannot be reached reads the same as one
// that is not there. Directories count as existing too.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Copies the stored bytes into a real Record instead of casting the pointer, because a string's
// storage promises no alignment for it. The caller must name the type that belongs to the layout
// read: the bytes must number at least sizeof(Record), and nothing here checks that.
template <class Record>
Record as(const tooltest::StoredRecord& r) {
  Record record;
  std::memcpy(&record, r.bytes.data(), sizeof record);
  return record;
}

TEST(HwdataDemo, CreatesAllTwelveFilesWithTheExpectedCounts) {
  TempDir dir;
  auto result = runTool(dir.path(), {"demo", "."});
  ASSERT_EQ(result.status, 0) << result.err;
  struct Count {
    const rt::FileLayout* layout;
    size_t records;
  };
  // Eleven of the twelve files. The owner file has no row, and only its existence is tested below.
  const Count counts[] = {
      {&data::CLI_LAYOUT, hwdata::demo::ClientsCount},
      {&data::PRJ_LAYOUT, hwdata::demo::ProjectsCount},
      {&data::STA_LAYOUT, hwdata::demo::StatusesCount},
      {&data::TER_LAYOUT, hwdata::demo::TermsCount},
      {&data::LOG_LAYOUT, hwdata::demo::LogEntriesCount},
      {&data::ARC_LAYOUT, hwdata::demo::ArchiveEntriesCount},
      {&data::MES_LAYOUT, 1},
      {&data::PRI_LAYOUT, 1},
      {&data::TRA_LAYOUT, 0},
      {&data::ROL_LAYOUT, 0},
      {&data::TF_LAYOUT, 0},
  };
  for (const Count& c : counts) {
    SCOPED_TRACE(c.layout->fileName);
    EXPECT_EQ(readRecords(dir.path(), *c.layout).size(), c.records);
  }
  // The owned file exists, empty, although no password was given.
  EXPECT_TRUE(exists(dir.file("OWNER.DAT")));
  // Walks the program's own table of files, so a file added there is expected from the demo
  // without a change here.
  for (const data::FileEntry& entry : data::allFiles())
    EXPECT_TRUE(exists(dir.file(entry.file->layout().fileName))) << entry.file->layout().fileName;
  // The count is spelled out, so this text must follow if LogEntriesCount changes.
  EXPECT_NE(result.out.find("LOG.DAT: 3000 records"), std::string::npos) << result.out;
}

TEST(HwdataDemo, LogEntriesAreOnWorkingDaysInDateOrderByTheDateKey) {
  // The demo's dates count back from the day it ran: a run that crossed midnight is made
  // again, so that the day the test judges by is the demo's own.
  std::optional<TempDir> made;
  // Zero means that no run has yet begun and ended on the same day, and keeps the loop going.
  int32_t today = 0;
  for (int attempt = 0; attempt < 2 && today == 0; ++attempt) {
    // Replaces the directory of the first attempt with a new one, since demo refuses a directory
    // that already holds data files.
    made.emplace();
    const int32_t before = rt::today();
    ASSERT_EQ(runTool(made->path(), {"demo", "."}).status, 0);
    if (rt::today() == before) today = before;
  }
  ASSERT_NE(today, 0) << "the day changed during both runs";
  const TempDir& dir = *made;
  tooltest::InDirectory in(dir.path());
  data::LogRecord buffer{};
  // Each next() below fills `buffer`, which therefore has to outlive `log`.
  rt::DataFile log(data::LOG_LAYOUT, &buffer);
  log.share();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  log.setKey(data::LOG_LOG_KEY);
  int32_t previous = 0;
  int read = 0, unprinted = 0, outOfPhysicalOrder = 0;
  int32_t lastNumber = 0;
  for (;;) {
    log.next();
    // Leaves on the end of the file and on a failed read alike. The check for RecordNotAvailable
    // after the loop tells the two apart.
    if (rt::errorCode() != 0) break;
    ++read;
    const int32_t date = buffer.DATE.get();
    // Equal dates are allowed, as several entries can fall on one day.
    ASSERT_GE(date, previous) << "entry " << log.pointer();
    ASSERT_GE(date, today - hwdata::demo::SpanDays);
    ASSERT_LT(date, today);
    // Day 1 was a Thursday: (day + 2) % 7 is 5 or 6 on weekends.
    ASSERT_LT((date + 2) % 7, 5) << "a weekend entry, number " << log.pointer();
    // Hours, rate and total are whole hundredths. 1.25 hours at 65.00 are 125 and 6500, and the
    // total 81.25 is 8125: 8125 * 100 = 125 * 6500. Multiplying the total instead of dividing the
    // product lets no rounding hide a wrong cent.
    const int64_t hours = buffer.HOURS.get(), rate = buffer.RATE.get();
    ASSERT_EQ(hours % 25, 0);
    ASSERT_GT(hours, 0);
    ASSERT_EQ(buffer.TOTAL.get() * 100, hours * rate) << "entry " << log.pointer();
    const bool recent = date >= today - hwdata::demo::UnprintedDays;
    ASSERT_EQ(buffer.STATUS.str(), recent ? "N" : "Y");
    unprinted += recent;
    // A record number lower than the one before it means that the key went back in the file. The
    // first entry cannot count, since lastNumber starts at 0.
    if (log.pointer() < lastNumber) ++outOfPhysicalOrder;
    lastNumber = log.pointer();
    previous = date;
  }
  EXPECT_EQ(rt::errorCode(), rt::err::RecordNotAvailable);
  log.close();
  EXPECT_EQ(read, hwdata::demo::LogEntriesCount);
  EXPECT_GT(unprinted, 0);
  EXPECT_LT(unprinted, read / 10);
  // Some entries were typed in late, so the key, not the file order, gives the dates.
  EXPECT_GT(outOfPhysicalOrder, 0);
}

TEST(HwdataDemo, ClientsProjectsAndCodesHangTogether) {
  TempDir dir;
  ASSERT_EQ(runTool(dir.path(), {"demo", "."}).status, 0);
  const int32_t today = rt::today();
  std::vector<std::string> statuses, terms, clientCodes;
  // Codes are cut to the length in which a client holds them, six characters for the status and
  // two for the terms, or the comparisons below would miss longer ones.
  for (const auto& r : readRecords(dir.path(), data::STA_LAYOUT))
    statuses.push_back(as<data::StatusRecord>(r).STATUS.str().substr(0, 6));
  for (const auto& r : readRecords(dir.path(), data::TER_LAYOUT))
    terms.push_back(as<data::TermsRecord>(r).TERM.str().substr(0, 2));
  auto contains = [](const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
      if (x == s) return true;
    return false;
  };
  int past = 0, ahead = 0, none = 0, memos = 0;
  for (const auto& stored : readRecords(dir.path(), data::CLI_LAYOUT)) {
    auto c = as<data::ClientRecord>(stored);
    SCOPED_TRACE(c.CODE.str());
    clientCodes.push_back(c.CODE.str());
    EXPECT_TRUE(contains(statuses, c.STATUS.str()));
    EXPECT_TRUE(contains(terms, c.TERMS.str()));
    // Zero is a client without a callback date. A callback due today counts as ahead.
    const int32_t callback = c.CALLBACK.get();
    (callback == 0 ? none : callback < today ? past : ahead)++;
    EXPECT_FALSE(c.NAME.blank());
    // 1000000 is the smallest number of seven digits.
    EXPECT_GE(c.PHONE_NUMB.get(), 1000000);
    // The length 2 is needed to get the NUL into the set, as the literal alone would end before
    // it. A memo of nothing but blanks and NULs counts as empty.
    memos += stored.memo.find_first_not_of(std::string(" \0", 2)) != std::string::npos;
  }
  EXPECT_GT(past, 0);
  EXPECT_GT(ahead, 0);
  EXPECT_GT(none, 0);
  EXPECT_GT(memos, 0);
  // Relies on the client loop above having filled clientCodes.
  for (const auto& stored : readRecords(dir.path(), data::PRJ_LAYOUT)) {
    auto p = as<data::ProjectRecord>(stored);
    EXPECT_TRUE(contains(clientCodes, p.CLIENT.str())) << p.CODE.str();
    EXPECT_GT(p.RATE.get(), 0);
  }
  auto messages = readRecords(dir.path(), data::MES_LAYOUT);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(as<data::MessagesRecord>(messages[0]).THANKS.blank());
}

TEST(HwdataDemo, RefusesADirectoryWithDataFilesUnlessForced) {
  TempDir dir;
  tooltest::writeFileBytes(dir.file("notes.txt"), "keep me");
  ASSERT_EQ(runTool(dir.path(), {"demo", "."}).status, 0);
  const std::string log = tooltest::readFileBytes(dir.file("LOG.DAT"));
  auto refused = runTool(dir.path(), {"demo", "."});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(tooltest::readFileBytes(dir.file("LOG.DAT")), log);
  // The count afterwards shows that --force replaces the entries rather than adding to them, and
  // the notes that it leaves other files alone.
  auto forced = runTool(dir.path(), {"demo", ".", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(readRecords(dir.path(), data::LOG_LAYOUT).size(), static_cast<size_t>(hwdata::demo::LogEntriesCount));
  EXPECT_EQ(tooltest::readFileBytes(dir.file("notes.txt")), "keep me");
  // A directory that does not exist yet is made.
  auto fresh = runTool(dir.path(), {"demo", "sub"});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_TRUE(exists(dir.file("sub/CLIENTS.DAT")));
}

// Compares the stored records, not the files, so how the bytes lie in a file is no part of what is
// tested.
TEST(HwdataDemo, IsTheSameOnEveryRun) {
  TempDir a, b;
  ASSERT_EQ(runTool(a.path(), {"demo", "."}).status, 0);
  ASSERT_EQ(runTool(b.path(), {"demo", "."}).status, 0);
  for (const rt::FileLayout* layout : {&data::LOG_LAYOUT, &data::CLI_LAYOUT, &data::ARC_LAYOUT}) {
    SCOPED_TRACE(layout->fileName);
    auto x = readRecords(a.path(), *layout), y = readRecords(b.path(), *layout);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i].bytes, y[i].bytes) << i;
  }
}

}  // namespace
