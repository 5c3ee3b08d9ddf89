// Keyed data files: key order, positions, record numbers, unique keys, vanished records.
#include "runtime/files/datafile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

using dftest::TempDir;

// Exercises keyed data files through their public calls, each test running as a parameterised case
// on every backend. A test sets fields in a record buffer the DataFile points at, calls an
// operation, then checks the global error code and what came back in that buffer. Because reads
// and writes share the buffer, a test must set its key fields again after a read and before
// positioning. Some tests put a second DataFile on the same directory to act as another station,
// or change the file directly through SQLite while it is closed.
class LogFile : public dftest::OnEachBackend {
 protected:
  void SetUp() override {
    file.setDirectory(dir.path());
    file.create();
    ASSERT_CODE(0);
  }
  // Returns the record number the add was given. The record stays in rec afterwards, so a caller
  // can go on to change it and call put().
  int32_t add(const char* project, const char* client, int32_t date, const char* job) {
    dftest::setLog(rec, project, client, date, job);
    file.add();
    EXPECT_CODE(0);
    return file.pointer();
  }
  // The jobs read by next() from the current position until the end.
  std::vector<std::string> readForward() {
    // The loop stops at any error, so the check after it is what tells a normal end of file from a
    // failed read. The error code is that of the last next(), which means no other file call may
    // come between them.
    std::vector<std::string> out;
    for (;;) {
      file.next();
      if (rt::errorCode() != 0) break;
      out.push_back(rec.JOB.str());
    }
    EXPECT_CODE(rt::err::RecordNotAvailable);
    return out;
  }
  std::vector<std::string> readBackward() {
    std::vector<std::string> out;
    for (;;) {
      file.previous();
      if (rt::errorCode() != 0) break;
      out.push_back(rec.JOB.str());
    }
    EXPECT_CODE(rt::err::RecordNotAvailable);
    return out;
  }

  // Order matters here: members are destroyed in reverse, so file goes first, while the buffer it
  // points at and the directory it lives in still exist.
  TempDir dir;
  data::LogRecord rec{};
  rt::DataFile file{data::LOG_LAYOUT, &rec};
};

using Jobs = std::vector<std::string>;

TEST_P(LogFile, KeyOrderIsByComponentsThenRecordNumberIgnoringCaseAndTrailingBlanks) {
  add("P1", "beta", 10, "a");
  add("P1", "ALPHA", 20, "b");
  add("p1", "alpha ", 10, "c");
  add("P2", "Alpha", 10, "d");
  add("P1", "beta", 5, "e");
  // Worked example for the client,date,project key: c and d share client alpha and date 10, so
  // project p1 puts c before d; b follows with date 20; then beta gives e (5) before a (10). In
  // the date key a, c and d tie on 10 and fall back to record numbers 1, 3, 4.
  struct Row {
    const char* id;
    rt::Key key;
    Jobs forward;
  } rows[] = {
      {"date", data::LOG_LOG_KEY, {"e", "a", "c", "d", "b"}},
      {"client,date,project", data::LOG_CLIENT_KEY, {"c", "d", "b", "e", "a"}},
      {"project", data::LOG_PROJEXT_KEY, {"a", "b", "c", "e", "d"}},
      {"client,project", data::LOG_ALL_KEY, {"b", "c", "d", "a", "e"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    file.setKey(r.key);
    EXPECT_EQ(readForward(), r.forward);
    // Reading back from the end must give the exact reverse, so records with equal keys come in
    // descending record number too.
    file.setKeyEnd(r.key);
    Jobs back(r.forward.rbegin(), r.forward.rend());
    EXPECT_EQ(readBackward(), back);
  }
}

TEST_P(LogFile, SetAtValueAndNumberIsInclusiveBothWays) {
  const int32_t a = add("P", "C", 10, "a");
  const int32_t b = add("P", "C", 10, "b");
  add("P", "C", 10, "c");
  add("P", "C", 20, "d");
  add("P", "C", 5, "z");
  // An entry's place is its date followed by its record number. With a, b, c numbered 1 to 3 at
  // date 10, positioning at (10, 2) lets next() begin with b and previous() also begin with b.
  // Without a number the position depends on the direction: before a for next(), after c for
  // previous(). Number 0 sorts below every real number, so next() begins with a.
  struct Row {
    const char* id;
    int32_t date;
    int32_t number;  // -1: at the buffer's value only
    bool forward;
    Jobs want;
  } rows[] = {
      {"value, next: first of the value", 10, -1, true, {"a", "b", "c", "d"}},
      {"value, previous: last of the value", 10, -1, false, {"c", "b", "a", "z"}},
      {"value between dates, next", 15, -1, true, {"d"}},
      {"value between dates, previous", 15, -1, false, {"c", "b", "a", "z"}},
      {"entry, next reads it again", 10, b, true, {"b", "c", "d"}},
      {"entry, previous reads it again", 10, b, false, {"b", "a", "z"}},
      {"number 0, next: first of the value", 10, 0, true, {"a", "b", "c", "d"}},
      {"first entry, previous", 10, a, false, {"a", "z"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Set again for every row, because the reads of the row before left their own date in the
    // buffer and both positioning calls take the key value from there.
    rec.DATE.set(r.date);
    if (r.number < 0)
      file.setKeyAtBuffer(data::LOG_LOG_KEY);
    else
      file.setKeyAt(data::LOG_LOG_KEY, r.number);
    EXPECT_EQ(r.forward ? readForward() : readBackward(), r.want);
  }
}

TEST_P(LogFile, AfterAReadNextAndPreviousGiveItsNeighboursAndSkipMovesWithoutReading) {
  for (int i = 0; i < 6; ++i) add("P", "C", 100 + i, std::string(1, char('a' + i)).c_str());
  file.setKey(data::LOG_LOG_KEY);
  file.next();
  file.next();
  file.next();  // c
  ASSERT_EQ(rec.JOB.str(), "c");
  file.previous();
  EXPECT_EQ(rec.JOB.str(), "b");
  // The position is on b, so two entries forward passes c and d and the next read is e. The buffer
  // still shows b, which means that after a skip it no longer tells where the position is.
  file.skip(2);  // past c, d
  EXPECT_EQ(rec.JOB.str(), "b") << "skip leaves the buffer alone";
  file.next();
  EXPECT_EQ(rec.JOB.str(), "e");
  // Counted from e, the entry last read: back over d, c and b leaves the position just before b's
  // successor, so next() gives c and not b.
  file.skip(-3);  // d, c, b: the next read is c
  file.next();
  EXPECT_EQ(rec.JOB.str(), "c");
  // A skip longer than what is left is cut off at the edge without losing the position: next()
  // then reads a, and after skip(10) previous() reads f.
  file.skip(-10);  // stops at the beginning
  EXPECT_TRUE(file.bof());
  file.next();
  EXPECT_EQ(rec.JOB.str(), "a");
  file.skip(10);
  EXPECT_TRUE(file.eof());
  file.previous();
  EXPECT_EQ(rec.JOB.str(), "f") << "past the end, previous reads the last";
}

TEST_P(LogFile, EofAndBofOnEmptyAndFilledFiles) {
  file.setKey(data::LOG_LOG_KEY);
  EXPECT_TRUE(file.eof());
  EXPECT_TRUE(file.bof());
  add("P", "C", 1, "a");
  file.setKey(data::LOG_LOG_KEY);
  EXPECT_FALSE(file.eof());
  EXPECT_TRUE(file.bof());
  // After its only entry is read, the file is at both ends at once: eof() tells that next() would
  // find nothing and bof() that previous() would find nothing. Neither reports a failed read, so a
  // loop may test eof() before it calls next().
  file.next();
  EXPECT_TRUE(file.eof());
  EXPECT_TRUE(file.bof());
  file.setKeyEnd(data::LOG_LOG_KEY);
  EXPECT_TRUE(file.eof());
  EXPECT_FALSE(file.bof());
}

TEST_P(LogFile, ScanSurvivesDeletingTheRecordJustRead) {
  // All five share date 7, so only the record number orders them. The scan has to go on from the
  // deleted entry's date and number, though that entry no longer exists.
  for (int i = 0; i < 5; ++i) add("P", "C", 7, std::string(1, char('a' + i)).c_str());
  file.setKey(data::LOG_LOG_KEY);
  Jobs seen;
  for (file.next(); rt::errorCode() == 0; file.next()) {
    seen.push_back(rec.JOB.str());
    file.remove();
    ASSERT_CODE(0);
  }
  EXPECT_EQ(seen, (Jobs{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(file.records(), 0);
}

TEST_P(LogFile, LongScansSeeWritesMadeAheadOfThePosition) {
  // After a few reads a scan reads ahead in batches; what it then returns must still be
  // what the file holds, whoever changed it.
  for (int i = 0; i < 100; ++i) add("P", "C", 1000 + i, ("e" + std::to_string(i)).c_str());
  data::LogRecord theirs{};
  rt::DataFile other(data::LOG_LAYOUT, &theirs);
  other.setDirectory(dir.path());
  struct Row {
    const char* id;
    bool shared;
  } rows[] = {{"this station alone", false}, {"with another station", true}};
  // The order of the rows matters: the shared row deletes e13 and does not put it back, while the
  // row for a station alone expects to read it.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    file.close();
    r.shared ? file.share() : file.open();
    if (r.shared) other.share();
    file.setKey(data::LOG_LOG_KEY);
    for (int i = 0; i < 12; ++i) file.next();  // a batch of 64 is read ahead by now
    ASSERT_EQ(rec.JOB.str(), "e11");
    // The add, get and put below all change the current record, so the number of e11 is kept here
    // to return to it.
    const int32_t at = file.pointer();
    // This station adds an entry just ahead and moves one of its own from far behind to far
    // ahead; the other station deletes the entry after next.
    dftest::setLog(rec, "P", "C", 1011, "added ahead");
    file.add();
    // Number 1 is e0, at the very start of the key and already passed. Its new date 1050 moves it
    // ahead of the position, so the rest of the scan must meet it.
    file.get(int32_t{1});
    rec.DATE.set(1050);
    rec.JOB.set("moved ahead");
    file.put();
    ASSERT_CODE(0);
    rec.DATE.set(1011);
    file.setKeyAt(data::LOG_LOG_KEY, at);
    file.next();  // e11 again
    if (r.shared) {
      other.get(int32_t{14});  // e13
      other.remove();
      ASSERT_CODE(0);
    }
    Jobs got = readForward();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "added ahead");
    EXPECT_EQ(got[1], "e12");
    EXPECT_EQ(got[2], r.shared ? "e14" : "e13");
    EXPECT_NE(std::find(got.begin(), got.end(), "moved ahead"), got.end());
    // Put things back for the next row.
    file.get(int32_t{1});
    rec.DATE.set(1000);
    rec.JOB.set("e0");
    file.put();
    dftest::setLog(rec, "P", "C", 1011, "added ahead");
    // Starts at the first entry of date 1011, which is e11, and runs until the date changes. The
    // job text picks out the added record, so e11 itself stays.
    file.setKeyAtBuffer(data::LOG_LOG_KEY);
    for (file.next(); rt::errorCode() == 0 && rec.DATE.get() == 1011; file.next())
      if (rec.JOB.str() == "added ahead") file.remove();
    other.close();
  }
}

TEST_P(LogFile, RecordNumbersStayAndDeletedNumbersAreReused) {
  const int32_t a = add("P", "C", 1, "a");
  const int32_t b = add("P", "C", 2, "b");
  const int32_t c = add("P", "C", 3, "c");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  // Deleted as 2 and then 1, yet given out as 1 and then 2: the lowest free number wins, not the
  // latest or the first deleted. With both used up, the next is one past the highest, 4.
  file.get(b);
  file.remove();
  file.get(a);
  file.remove();
  EXPECT_EQ(add("P", "C", 4, "d"), a) << "lowest deleted number first";
  EXPECT_EQ(add("P", "C", 5, "e"), b);
  EXPECT_EQ(add("P", "C", 6, "f"), 4);
  file.get(c);
  EXPECT_CODE(0);
  EXPECT_EQ(rec.JOB.str(), "c");
}

TEST_P(LogFile, AFreedNumberAnotherProgramUsedMeanwhileIsPassedOverForTheNextFreeOne) {
  // The test goes on to open LOG.DAT itself as a SQLite database, which has no counterpart when
  // the records are held by a server.
  SKIP_ON_DATABASE();
  for (int i = 1; i <= 3; ++i) add("P", "C", i, "x");
  file.get(int32_t{1});
  file.remove();
  ASSERT_CODE(0);
  file.close();
  {
    // Another program wrote a record under the number the delete gave up.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("LOG.DAT").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(db, "INSERT INTO records(rec, DATE, JOB) VALUES (1, 9, 'theirs')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  file.open();
  ASSERT_CODE(0);
  EXPECT_EQ(add("P", "C", 4, "mine"), 4) << "the freed number was taken: one past the highest";
  file.get(int32_t{1});
  EXPECT_CODE(0);
  EXPECT_EQ(rec.JOB.str(), "theirs");
  // Records 2 and 3 from before, number 1 from the other program and number 4 just added.
  EXPECT_EQ(file.records(), 4);
}

TEST_P(LogFile, InsideBufferedWritingADeletedNumberIsGivenAgainAtOnce) {
  // Adds and deletes in one buffered pass, and another station's delete between its commits:
  // each add takes the lowest number free at that moment.
  for (int i = 1; i <= 6; ++i) add("P", "C", i, "x");
  file.close();
  file.share();
  data::LogRecord theirs{};
  rt::DataFile other(data::LOG_LAYOUT, &theirs);
  other.setDirectory(dir.path());
  other.share();
  ASSERT_CODE(0);
  file.stream();  // one commit for the whole pass: no group commit falls at the get
  EXPECT_EQ(add("P", "C", 7, "a"), 7) << "none free: one past the highest";
  EXPECT_EQ(add("P", "C", 8, "b"), 8);
  file.get(int32_t{3});
  file.remove();
  ASSERT_CODE(0);
  EXPECT_EQ(add("P", "C", 9, "c"), 3) << "deleted in this pass, given again in it";
  EXPECT_EQ(add("P", "C", 10, "d"), 9);
  // Ends the first pass, so the other station's delete of 5 falls between two commits. The second
  // pass must then find 5 free, although this station did not delete it.
  file.flush();
  other.get(int32_t{5});
  other.remove();
  ASSERT_CODE(0);
  file.stream();
  EXPECT_EQ(add("P", "C", 11, "e"), 5) << "deleted by another station before this commit";
  EXPECT_EQ(add("P", "C", 12, "f"), 10);
  file.flush();
  EXPECT_CODE(0);
  // Six at the start, two added, one deleted, two added makes 9; the other station's delete makes
  // 8, and the last two adds make 10.
  EXPECT_EQ(file.records(), 10);
}

TEST_P(LogFile, ReusedNumbersEndAtTheLastLongButADeletedOneIsStillGiven) {
  SKIP_ON_DATABASE();
  add("P", "C", 1, "a");
  file.close();
  {
    // Another program wrote the last number a LONG can hold.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("LOG.DAT").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO records(rec, DATE, JOB) VALUES (2147483647, 2, 'last')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  file.open();
  ASSERT_CODE(0);
  // The highest number is now 2147483647, so one past it does not fit an int32_t. With no deleted
  // number to hand out, the add has to fail instead of wrapping round.
  dftest::setLog(rec, "P", "C", 3, "past the last");
  file.add();
  EXPECT_CODE(rt::err::DiskError);
  EXPECT_EQ(file.records(), 2) << "the refused add left nothing behind";
  file.stream();
  file.add();
  EXPECT_CODE(rt::err::DiskError) << "refused inside buffered writing too";
  file.flush();
  EXPECT_CODE(0);
  EXPECT_EQ(file.records(), 2);
  file.get(int32_t{1});
  file.remove();
  ASSERT_CODE(0);
  EXPECT_EQ(add("P", "C", 4, "b"), 1) << "a deleted number is given all the same";
  EXPECT_EQ(file.records(), 2);
}

class DataFileClients : public dftest::OnEachBackend {};

// Unlike the log layout, this one does not reuse numbers: with 1 and 3 deleted, the next add gets
// 4 and fills neither gap, even though 3 was the highest.
TEST_P(DataFileClients, DeletedNumbersAreNeverGivenAgain) {
  SKIP_ON_DATABASE();
  TempDir dir;
  data::ClientRecord cli{};
  char memo[300];
  rt::DataFile file(data::CLI_LAYOUT, &cli, memo);
  file.setDirectory(dir.path());
  file.create();
  ASSERT_CODE(0);
  std::vector<int32_t> numbers;
  for (const char* code : {"A", "B", "C"}) {
    file.clear();
    cli.CODE.set(code);
    file.add();
    ASSERT_CODE(0);
    numbers.push_back(file.pointer());
  }
  file.get(numbers[2]);  // the highest
  file.remove();
  file.get(numbers[0]);
  file.remove();
  file.clear();
  cli.CODE.set("D");
  file.add();
  EXPECT_EQ(file.pointer(), 4);
  file.close();
  file.share();
  file.clear();
  cli.CODE.set("E");
  file.add();
  EXPECT_EQ(file.pointer(), 5) << "not even after reopening";
  // Once the last record number has been given, an add is refused rather than given a number
  // past the LONG range.
  file.close();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("CLIENTS.DAT").c_str(), &db), SQLITE_OK);
    // SQLite keeps the highest number it has given in this table. Setting it to one below the
    // limit makes the next add take INT32_MAX, and leaves the one after with nothing to take.
    EXPECT_EQ(sqlite3_exec(db, "UPDATE sqlite_sequence SET seq = 2147483646", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  file.open();
  file.clear();
  cli.CODE.set("F");
  file.add();
  EXPECT_CODE(0);
  EXPECT_EQ(file.pointer(), INT32_MAX);
  // A fresh code, so that the refusal can come from the used-up numbers and not from the unique
  // code key.
  cli.CODE.set("G");
  file.add();
  EXPECT_CODE(rt::err::DiskError);
  // B, D, E and F are left; A and C were deleted and G was refused.
  EXPECT_EQ(file.records(), 4) << "the refused add left nothing behind";
}

TEST_P(LogFile, GetByRecordNumberOfAVanishedRecordGives35) {
  const int32_t a = add("P", "C", 1, "a");
  data::LogRecord other{};
  rt::DataFile second(data::LOG_LAYOUT, &other);
  second.setDirectory(dir.path());
  file.close();
  file.share();
  second.share();
  ASSERT_CODE(0);
  second.get(a);
  second.remove();
  ASSERT_CODE(0);
  file.get(a);
  EXPECT_CODE(rt::err::RecordNotFound);
  EXPECT_EQ(rt::errorText(), "Record Not Found");
  file.get(9999);
  EXPECT_CODE(rt::err::RecordNotFound);
  // A put of a record another station deleted.
  add("P", "C", 2, "b");
  const int32_t b = file.pointer();
  second.get(b);
  second.remove();
  rec.JOB.set("changed");
  file.put();
  EXPECT_CODE(rt::err::RecordNotFound);
  // Number 0 is not looked up like a missing record. The call succeeds and leaves no current
  // record, which other tests use to drop the one they have.
  file.get(int32_t{0});
  EXPECT_CODE(0);
  EXPECT_EQ(file.pointer(), 0);
}

TEST_P(LogFile, RecordsRoundTripByteForByte) {
  dftest::setLog(rec, "PRJ\x81", "cl\xe9", -5, "");
  // Bytes run from 1 to 246 in steps of 5, and byte 10 is then made zero, so control codes, bytes
  // above 127 and an embedded zero all have to survive. Text handling that stops at a zero would
  // lose the rest of the field.
  for (int i = 0; i < 50; ++i) rec.JOB.b[i] = static_cast<char>(i * 5 + 1);  // every kind of byte
  rec.JOB.b[10] = '\0';
  rec.HOURS.set(-99999);
  rec.TOTAL.set(999999999);
  const data::LogRecord written = rec;
  file.add();
  ASSERT_CODE(0);
  // Wiped first, so the comparison can succeed only if get() really brings every byte back.
  std::memset(&rec, 0, sizeof rec);
  file.get(file.pointer());
  ASSERT_CODE(0);
  EXPECT_EQ(std::memcmp(&rec, &written, sizeof rec), 0);
}

TEST_P(LogFile, ClearFillsBlanksLowestAndHighest) {
  file.clear(rt::Fill::Blank);
  EXPECT_EQ(rec.PROJECT.raw(), "      ");
  EXPECT_EQ(rec.DATE.get(), 0);
  EXPECT_EQ(rec.HOURS.get(), 0);
  file.clear(rt::Fill::Lowest);
  EXPECT_EQ(rec.DATE.get(), INT32_MIN);
  EXPECT_EQ(rec.HOURS.get(), -99999);
  file.clear(rt::Fill::Highest);
  EXPECT_EQ(rec.DATE.get(), INT32_MAX);
  EXPECT_EQ(rec.TOTAL.get(), 999999999);
  EXPECT_EQ(static_cast<uint8_t>(rec.CLIENT.b[0]), 0xFF);
  // Highest values position after every record, lowest before.
  add("P", "zzzzzz", 5, "a");
  // The fill puts 0xFF in the client field, which sorts after "zzzzzz", so nothing lies ahead. The
  // lowest fill gives the opposite, with the same record ahead and nothing behind.
  file.clear(rt::Fill::Highest);
  file.setKeyAtBuffer(data::LOG_CLIENT_KEY);
  EXPECT_TRUE(file.eof());
  EXPECT_FALSE(file.bof());
  file.clear(rt::Fill::Lowest);
  file.setKeyAtBuffer(data::LOG_CLIENT_KEY);
  EXPECT_TRUE(file.bof());
  EXPECT_FALSE(file.eof());
}

TEST_P(LogFile, OperationsOnAClosedFileOrABadKeyFail) {
  file.close();
  file.next();
  EXPECT_CODE(rt::err::FileNotOpen);
  file.add();
  EXPECT_CODE(rt::err::FileNotOpen);
  file.share();
  file.setKey(9);
  EXPECT_CODE(rt::err::BadKey);
  // Zero is refused as well as a number past the last key: keys count from 1.
  file.setKey(0);
  EXPECT_CODE(rt::err::BadKey);
}

// --- Unique and optional keys -----------------------------------------------------------------

class DataFileKeys : public dftest::OnEachBackend {};

TEST_P(DataFileKeys, UniqueKeysRefuseRepeatsWith40) {
  TempDir dir;
  struct Row {
    const char* id;
    const char* first;
    const char* second;
    bool duplicate;
  } rows[] = {
      {"same code", "ABC", "ABC", true},
      {"other case", "abc", "ABC", true},
      {"trailing blanks", "ABC", "ABC   ", true},
      {"different", "ABC", "ABD", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    data::ProjectRecord prj{};
    rt::DataFile file(data::PRJ_LAYOUT, &prj);
    file.setDirectory(dir.path());
    // The rows share one directory, so the file of the row before has to go for the record counts
    // to start from nothing.
    dftest::removeDataFile(dir, data::PRJ_LAYOUT);
    file.create();
    ASSERT_CODE(0);
    file.clear();
    prj.CODE.set(r.first);
    file.add();
    ASSERT_CODE(0);
    file.clear();
    prj.CODE.set(r.second);
    // Drops the record just added as the current one. Otherwise duplicate() would take the equal
    // code for that record's own and answer false. The call leaves the buffer alone, so the second
    // code is still there for the check and the add.
    file.get(int32_t{0});
    EXPECT_EQ(file.duplicate(data::PRJ_PRJ_KEY), r.duplicate);
    file.add();
    if (r.duplicate) {
      EXPECT_CODE(rt::err::DuplicateKey);
      EXPECT_EQ(rt::errorText(), "Creates Duplicate Key");
      EXPECT_EQ(file.records(), 1);
    } else {
      EXPECT_CODE(0);
      // A put that would repeat the first code.
      prj.CODE.set(r.first);
      file.put();
      EXPECT_CODE(rt::err::DuplicateKey);
      // Reads the record again because the buffer still holds the refused code; only the file can
      // show that the stored one stayed.
      file.get(file.pointer());
      EXPECT_EQ(prj.CODE.str(), r.second) << "the refused put changed nothing";
    }
    file.close();
  }
}

TEST_P(DataFileKeys, ARefusedAddLeavesNothingInTheRecordsTheCountOrAnyKey) {
  // The tag file: a unique key and a key with duplicates. A repeat refused by the unique key,
  // alone, inside buffered writing, and after a deleted number was taken for it, must leave
  // no row, no index entry and no count behind.
  TempDir dir;
  data::TagRecord tf{};
  rt::DataFile file(data::TF_LAYOUT, &tf);
  file.setDirectory(dir.path());
  file.create();
  ASSERT_CODE(0);
  const auto addTag = [&](int32_t ptr, const char* val) {
    file.clear();
    tf.USR.set(0);
    tf.TBL.set(207);
    tf.PTR.set(ptr);
    tf.VAL.set(val);
    file.add();
  };
  for (int32_t p : {1, 2, 3}) {
    addTag(p, "first");
    ASSERT_CODE(0);
  }
  file.get(int32_t{2});
  file.remove();  // number 2 is free: the next add takes it
  addTag(2, "first");
  ASSERT_CODE(0);
  // Leaves number 1 free and two records, for values 2 and 3. Each refused add below could take
  // that number, so the later add that receives 1 proves it was given back.
  file.get(int32_t{1});
  file.remove();
  ASSERT_CODE(0);
  struct Case {
    const char* id;
    bool buffered;
  } cases[] = {{"alone, taking the deleted number", false}, {"buffered", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.buffered) file.stream();
    // Same USR, TBL and PTR as a stored tag but another VAL, so only the unique key objects. An
    // entry left behind in the value key would show up as "repeat3" in the scan below.
    addTag(3, "repeat");
    EXPECT_CODE(rt::err::DuplicateKey);
    if (c.buffered) {
      file.flush();
      EXPECT_CODE(0);
    }
    EXPECT_EQ(file.records(), 2);
  }
  addTag(9, "after");
  ASSERT_CODE(0);
  EXPECT_EQ(file.pointer(), 1) << "the deleted number stayed free for the next add";
  std::vector<std::string> byValue;
  file.setKey(data::TF_VALKEY);
  for (file.next(); rt::errorCode() == 0; file.next()) byValue.push_back(tf.VAL.str() + std::to_string(tf.PTR.get()));
  EXPECT_EQ(byValue, (std::vector<std::string>{"after9", "first2", "first3"}));
  file.close();
  if (onDatabase()) return;  // the server keeps its indexes with its tables
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("TagFile_.DAT").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // SQLite's check also compares each index with its table, so it finds a stray index entry that a
  // scan by one key could miss.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") << "every key matches the records";
  // The statement has to be finalized first, as sqlite3_close refuses to close a connection that
  // still has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_P(DataFileKeys, ARepeatRefusedInsideBufferingOrALockUndoesOnlyItself) {
  struct Case {
    const char* id;
    bool buffered;
  } cases[] = {{"buffered", true}, {"locked", false}};
  // Each case gets its own directory, so both begin with an empty file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    data::ProjectRecord prj{};
    rt::DataFile file(data::PRJ_LAYOUT, &prj);
    file.setDirectory(dir.path());
    file.create();
    ASSERT_CODE(0);
    const auto addProject = [&](const char* code) {
      file.clear();
      prj.CODE.set(code);
      file.add();
    };
    if (c.buffered)
      file.stream();
    else
      file.lock(1);
    ASSERT_CODE(0);
    addProject("A");
    ASSERT_CODE(0);
    // The repeat falls between two good adds inside one open unit of work. A and B must both be
    // there once it ends; undoing the whole unit would lose A.
    addProject("A");
    EXPECT_CODE(rt::err::DuplicateKey);
    EXPECT_EQ(rt::errorText(), "Creates Duplicate Key") << "nothing else was undone";
    addProject("B");
    ASSERT_CODE(0);
    if (c.buffered)
      file.flush();
    else
      file.unlock();
    EXPECT_CODE(0);
    EXPECT_EQ(file.records(), 2);
    std::vector<std::string> codes;
    file.setKey(1);
    for (file.next(); rt::errorCode() == 0; file.next()) codes.push_back(prj.CODE.str());
    EXPECT_EQ(codes, (std::vector<std::string>{"A", "B"}));
  }
}

TEST_P(DataFileKeys, TheRecordJustReadIsNoDuplicateOfItself) {
  // A form that changes only another field of the record it read must be able to save it.
  TempDir dir;
  data::ProjectRecord prj{};
  rt::DataFile file(data::PRJ_LAYOUT, &prj);
  file.setDirectory(dir.path());
  file.create();
  for (const char* code : {"ABC", "XYZ"}) {
    file.clear();
    prj.CODE.set(code);
    file.add();
  }
  ASSERT_CODE(0);
  file.get(int32_t{1});
  // The current record is number 1, so its own code ABC does not count against it. Changing the
  // code to "xyz" then matches record 2, as this key ignores case.
  prj.DESCRIPTION.set("only the description changes");
  EXPECT_FALSE(file.duplicate(data::PRJ_PRJ_KEY));
  EXPECT_CODE(0);
  file.put();
  EXPECT_CODE(0);
  prj.CODE.set("xyz");
  EXPECT_TRUE(file.duplicate(data::PRJ_PRJ_KEY)) << "the other record's code still counts";
}

TEST_P(DataFileKeys, StatusKeyTellsCaseApart) {
  TempDir dir;
  data::StatusRecord sta{};
  rt::DataFile file(data::STA_LAYOUT, &sta);
  file.setDirectory(dir.path());
  file.create();
  for (const char* s : {"new", "NEW", "New", "ACTIVE"}) {
    sta.STATUS.set(s);
    file.add();
    ASSERT_CODE(0);
  }
  sta.STATUS.set("NEW");
  file.add();
  EXPECT_CODE(rt::err::DuplicateKey);
  file.setKey(data::STA_K1);
  Jobs got;
  for (file.next(); rt::errorCode() == 0; file.next()) got.push_back(sta.STATUS.str());
  // Capitals sort before small letters byte by byte: "NEW" and "New" differ at E against e, and
  // "new" comes last for its small n. Under a key that ignores case the first three adds would
  // collide.
  EXPECT_EQ(got, (Jobs{"ACTIVE", "NEW", "New", "new"}));
  sta.STATUS.set("New");
  file.get(data::STA_K1);
  EXPECT_CODE(0);
  EXPECT_EQ(sta.STATUS.str(), "New");
}

TEST_P(DataFileKeys, OptionalKeysLeaveOutBlankAndZeroRecords) {
  TempDir dir;
  data::ClientRecord cli{};
  char memo[300];
  rt::DataFile file(data::CLI_LAYOUT, &cli, memo);
  file.setDirectory(dir.path());
  file.create();
  // The third client, with a blank code and a zero callback, is in neither key. Only the scan in
  // physical order below reaches it, which is why that one counts 5 while each key gives 3.
  struct Client {
    const char* code;
    int32_t callback;
  } clients[] = {{"B", 30}, {"", 10}, {"", 0}, {"A", 0}, {"C", 20}};
  for (const Client& c : clients) {
    file.clear();
    cli.CODE.set(c.code);
    cli.CALLBACK.set(c.callback);
    file.add();
    ASSERT_CODE(0) << "blank codes do not collide in the unique optional key";
  }
  struct Row {
    const char* id;
    rt::Key key;
    Jobs want;
  } rows[] = {
      {"code key has no blank codes", data::CLI_CODE_KEY, {"A/0", "B/30", "C/20"}},
      {"callback key has no zero dates", data::CLI_CALLBACK_KEY, {"/10", "C/20", "B/30"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    file.setKey(r.key);
    Jobs got;
    for (file.next(); rt::errorCode() == 0; file.next())
      got.push_back(cli.CODE.str() + "/" + std::to_string(cli.CALLBACK.get()));
    EXPECT_EQ(got, r.want);
    file.setKeyEnd(r.key);
    Jobs back;
    for (file.previous(); rt::errorCode() == 0; file.previous())
      back.push_back(cli.CODE.str() + "/" + std::to_string(cli.CALLBACK.get()));
    EXPECT_EQ(back, Jobs(r.want.rbegin(), r.want.rend()));
  }
  file.clear();
  file.get(data::CLI_CODE_KEY);
  EXPECT_CODE(rt::err::RecordNotFound) << "a blank code is in no key";
  file.setPhysical();
  int all = 0;
  for (file.next(); rt::errorCode() == 0; file.next()) ++all;
  EXPECT_EQ(all, 5);
}

TEST_P(DataFileKeys, MemoTravelsWithTheRecord) {
  TempDir dir;
  data::ClientRecord cli{};
  char memo[300];
  rt::DataFile file(data::CLI_LAYOUT, &cli, memo);
  file.setDirectory(dir.path());
  file.create();
  file.clear();
  cli.CODE.set("M");
  std::memset(memo, ' ', sizeof memo);
  std::memcpy(memo, "call after lunch", 16);
  file.add();
  // Overwritten so that the text can only come from the file. The lookup still works because
  // cli.CODE keeps "M" from the add.
  std::memset(memo, 'x', sizeof memo);
  file.get(data::CLI_CODE_KEY);
  ASSERT_CODE(0);
  EXPECT_EQ(std::string(memo, 16), "call after lunch");
  // The last byte shows that the memo came back at its full length, blanks included, and not just
  // its text.
  EXPECT_EQ(memo[299], ' ');
  // A connection to the file without a memo buffer rewrites the record and leaves the memo.
  data::ClientRecord bare{};
  rt::DataFile noMemo(data::CLI_LAYOUT, &bare);
  noMemo.setDirectory(dir.path());
  file.close();
  noMemo.open();
  noMemo.get(int32_t{1});
  bare.NAME.set("renamed");
  noMemo.put();
  ASSERT_CODE(0);
  noMemo.close();
  file.open();
  std::memset(memo, 'x', sizeof memo);
  file.get(int32_t{1});
  ASSERT_CODE(0);
  EXPECT_EQ(cli.NAME.str(), "renamed");
  EXPECT_EQ(std::string(memo, 16), "call after lunch");
}

}  // namespace

// GoogleTest runs a TEST_P suite only where it is instantiated, so a new fixture in this file
// needs a line of its own here.
DATAFILE_ON_EACH_BACKEND(LogFile);
DATAFILE_ON_EACH_BACKEND(DataFileClients);
DATAFILE_ON_EACH_BACKEND(DataFileKeys);
