// What the PostgreSQL back end does of its own: a table of another layout refused at open, keys
// rebuilt, a run whose connection the server ends undone whole, texts without the conninfo's
// secrets, and the back end chosen by where the directory's data set is kept.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/files/datafile.h"
#include "runtime/files/work_claim.h"
#include "tests/runtime/files/datafile_test_util.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/scratch_dir.h"

namespace {

// A test with a scratch directory whose data set is kept in the test's fresh schema.
class PgDataFile : public support::ServerTest {
 protected:
  void SetUp() override {
    support::ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    rt::keepDataSetIn(dir.path(), schema().place());
  }
  void TearDown() override {
    rt::keepDataSetInFiles(dir.path());
    support::ServerTest::TearDown();
  }

  std::string table(const char* name) const { return schema().name() + "." + name; }

  // `file` shared, as a station of the scratch directory.
  void shareHere(rt::DataFile& file) const {
    file.setDirectory(dir.path());
    file.share();
  }

  // Another station: a process of its own that does `work` with the log shared here; its
  // error code is its exit status (otherCode).
  pid_t otherStation(const std::function<void(rt::DataFile&)>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
      rt::DataFile other(data::LOG_LAYOUT, &rec);
      shareHere(other);
      if (rt::errorCode() == 0) work(other);
      ::_exit(rt::errorCode() & 0xff);
    }
    return child;
  }
  static int otherCode(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // Whether a statement of another session that holds `text` and names this test's schema
  // waits for a lock, within 4 s.
  bool waitsOnTheServer(const std::string& text) const {
    for (int i = 0; i < 400; ++i) {
      if (support::serverValue(
              "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE '%" + text + "%" +
              schema().name() + "%'") == "1")
        return true;
      ::usleep(10000);
    }
    return false;
  }

  // A log of `n` records, closed.
  void makeLog(int n) {
    rt::DataFile file(data::LOG_LAYOUT, &rec);
    file.setDirectory(dir.path());
    file.create();
    ASSERT_CODE(0);
    for (int i = 0; i < n; ++i) {
      dftest::setLog(rec, "P", "C", i, ("e" + std::to_string(i)).c_str());
      file.add();
      ASSERT_CODE(0);
    }
    file.close();
  }

  // `n` entries added to `file`, dated 100 on.
  void addEntries(rt::DataFile& file, int n) {
    for (int i = 0; i < n; ++i) {
      dftest::setLog(rec, "P", "C", 100 + i, "buffered");
      file.add();
      ASSERT_CODE(0);
    }
  }

  support::ScratchDir dir;
  data::LogRecord rec{};
};

TEST_F(PgDataFile, AFileIsATableOfTheSchemaWithItsLayoutInTheHeader) {
  makeLog(2);
  EXPECT_EQ(support::serverValue("SELECT count(*) FROM " + table("log")), "2");
  EXPECT_EQ(support::serverValue("SELECT records FROM " + table("tally") + " WHERE file = 'log'"), "2");
  EXPECT_EQ(support::serverValue("SELECT name FROM " + table("header") + " WHERE file = 'log' AND kind = 'prefix'"),
            "LOG");
  EXPECT_FALSE(std::filesystem::exists(dir.file("LOG.DAT"))) << "nothing is written in the directory";
}

TEST_F(PgDataFile, ATableOfAnotherLayoutIsRefusedUnchanged) {
  struct Case {
    const char* id;
    std::string change;
    int code;
    const char* text;
  };
  const std::string s = schema().name() + ".";
  const Case cases[] = {
      {"another file's header", "UPDATE " + s + "header SET name = 'CLI' WHERE file = 'log' AND kind = 'prefix'",
       rt::err::InvalidFile, "Holds CLI Records: LOG.DAT"},
      {"a field of another size",
       "UPDATE " + s +
           "header SET size = size + 1 WHERE file = 'log' AND kind = 'field' AND entry = (SELECT min(entry) FROM " + s +
           "header WHERE file = 'log' AND kind = 'field')",
       rt::err::InvalidFile, "Wrong Header: LOG.DAT"},
      {"no header", "DELETE FROM " + s + "header WHERE file = 'log'", rt::err::InvalidFile, "No Header: LOG.DAT"},
      {"a column more", "ALTER TABLE " + s + "log ADD COLUMN extra text", rt::err::InvalidFile,
       "Wrong Records Table: LOG.DAT"},
      {"a column of another type", "ALTER TABLE " + s + "log ALTER COLUMN \"JOB\" TYPE varchar(40)",
       rt::err::InvalidFile, "Wrong Records Table: LOG.DAT"},
      {"a key dropped", "DROP INDEX " + s + "\"LOG:CLIENT_KEY\"", rt::err::RebuildKeys, "Keys Must Be Rebuilt"},
      {"an index more", "CREATE INDEX extra ON " + s + "log (\"JOB\")", rt::err::RebuildKeys, "Keys Must Be Rebuilt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    dftest::removeDataFile(dir, data::LOG_LAYOUT);
    makeLog(3);
    ASSERT_TRUE(support::serverRun(c.change));
    rt::DataFile file(data::LOG_LAYOUT, &rec);
    file.setDirectory(dir.path());
    for (bool exclusive : {true, false}) {
      if (exclusive)
        file.open();
      else
        file.share();
      EXPECT_CODE(c.code);
      EXPECT_EQ(rt::errorText(), c.text);
      EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(support::serverValue("SELECT count(*) FROM " + table("log")), "3") << "the table is left as it was";
    if (c.code != rt::err::RebuildKeys) continue;
    file.buildKeys();
    ASSERT_CODE(0);
    file.close();
    file.share();
    EXPECT_CODE(0);
    EXPECT_EQ(file.records(), 3);
    file.setKey(2);
    file.next();
    EXPECT_CODE(0);
    file.close();
  }
}

TEST_F(PgDataFile, ARunWhoseConnectionTheServerEndsIsUndoneWhole) {
  makeLog(2);
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir.path());
  file.share();
  ASSERT_CODE(0);
  file.stream();
  ASSERT_NO_FATAL_FAILURE(addEntries(file, 5));
  // The session that holds the file's station lock: this file's connection, and no other test's.
  ASSERT_EQ(support::serverValue("SELECT count(pg_terminate_backend(pid)) FROM pg_locks WHERE locktype = 'advisory' "
                                 "AND ((classid::bigint << 32) | objid::bigint) = hashtextextended('" +
                                 schema().name() + ".log', 0)"),
            "1");
  file.flush();
  EXPECT_CODE(rt::err::DiskError);
  EXPECT_NE(rt::errorText().find("LOG.DAT"), std::string::npos) << rt::errorText();
  file.close();
  EXPECT_EQ(support::serverValue("SELECT count(*) FROM " + table("log")), "2") << "none of the run's writes stayed";
  EXPECT_EQ(support::serverValue("SELECT records FROM " + table("tally") + " WHERE file = 'log'"), "2");
  file.share();
  ASSERT_CODE(0);
  EXPECT_EQ(file.records(), 2);
  dftest::setLog(rec, "P", "C", 200, "after");
  file.add();
  EXPECT_CODE(0);
  EXPECT_EQ(file.pointer(), 3) << "the numbers the undone run took are given again";
}

// A write of a run in exclusive use is not waited for: whatever fails of it undoes the run's
// transaction whole, and is reported at a later operation, never lost: at the commit, or, in a
// run of writes long enough for their answers to be read before it, at the next write.
TEST_F(PgDataFile, AFailedWriteOfARunThatWasNotWaitedForUndoesTheRunAndIsReported) {
  enum class Write { Put, Add, Remove };
  enum class Fault { Check, Terminate };
  const struct {
    const char* name;
    Write write;
    Fault fault;
    int writes, undone;  // the run's writes; how many of its first are undone
  } cases[] = {
      {"a rewrite the table refuses", Write::Put, Fault::Check, 5, 5},
      {"an add the table refuses", Write::Add, Fault::Check, 5, 5},
      {"deletes whose connection the server ends", Write::Remove, Fault::Terminate, 5, 5},
      {"rewrites whose connection the server ends", Write::Put, Fault::Terminate, 5, 5},
      {"an add the table refuses in a long run", Write::Add, Fault::Check, 200, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dftest::removeDataFile(dir, data::LOG_LAYOUT);
    const int records = c.writes + 1;
    ASSERT_NO_FATAL_FAILURE(makeLog(records));
    ASSERT_TRUE(support::serverRun("ALTER TABLE " + table("log") +
                                   " ADD CONSTRAINT refused CHECK (\"JOB\" NOT LIKE 'refused%')"));
    {
      rt::DataFile file(data::LOG_LAYOUT, &rec);
      file.setDirectory(dir.path());
      file.open();
      ASSERT_CODE(0);
      file.stream();
      int firstCode = 0;
      std::string firstText;
      const auto seen = [&] {
        if (firstCode == 0 && rt::errorCode() != 0) {
          firstCode = rt::errorCode();
          firstText = rt::errorText();
        }
      };
      for (int i = 0; i < c.writes; ++i) {
        if (i == 2 && c.fault == Fault::Terminate) {
          ASSERT_EQ(
              support::serverValue("SELECT count(pg_terminate_backend(pid)) FROM pg_locks WHERE locktype = "
                                   "'advisory' AND ((classid::bigint << 32) | objid::bigint) = hashtextextended('" +
                                   schema().name() + ".log', 0)"),
              "1");
        }
        const char* job = i == 2 && c.fault == Fault::Check ? "refused" : "written";
        if (c.write == Write::Add) {
          dftest::setLog(rec, "P", "C", 300 + i, job);
          file.add();
        } else {
          file.next();
          seen();
          rec.JOB.set(job);
          c.write == Write::Put ? file.put() : file.remove();
        }
        seen();
      }
      file.flush();
      seen();
      EXPECT_EQ(firstCode, rt::err::DiskError);
      // A refusal is told as an undone transaction; a lost connection as it always was.
      EXPECT_NE(firstText.find(c.fault == Fault::Check ? "Writes Undone: LOG.DAT" : "LOG.DAT"), std::string::npos)
          << firstText;
      file.close();
    }
    const std::string undone = std::to_string(c.undone);
    // Each of the log's own records as it was, and none of the adds undone (dated 300 on): the
    // count of the rows that are not so is none.
    EXPECT_EQ(support::serverValue("SELECT count(*) FROM " + table("log") +
                                   " WHERE CASE WHEN \"DATE\" >= 300 THEN \"DATE\" < 300 + " + undone +
                                   " ELSE rec <= " + undone + " AND \"JOB\" NOT LIKE 'e%' END"),
              "0")
        << "none of the undone writes stayed";
    const std::optional<std::string> count = support::serverValue("SELECT count(*) FROM " + table("log"));
    EXPECT_EQ(support::serverValue("SELECT records FROM " + table("tally") + " WHERE file = 'log'"), count);
    if (c.writes == c.undone) { EXPECT_EQ(count, std::to_string(records)); }
  }
}

// In shared use a run's reads keep what they read from the other stations until its turn
// ends: another station's delete of a record the run read, and its hold of the file, wait for
// the run's commit and then get in, and the run's own writes are refused by neither.
TEST_F(PgDataFile, AnotherStationsWriteOrHoldWaitsForTheTurnOfARunThatReadTheRecord) {
  enum class Other { Delete, Hold };
  const struct {
    const char* name;
    Other other;
    const char* waits;  // what the other station's statement waits in, as the server shows it
  } cases[] = {
      {"a delete of the record the run read", Other::Delete, "DELETE"},
      {"a hold of the file", Other::Hold, "LOCK TABLE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dftest::removeDataFile(dir, data::LOG_LAYOUT);
    ASSERT_NO_FATAL_FAILURE(makeLog(3));
    rt::DataFile file(data::LOG_LAYOUT, &rec);
    shareHere(file);
    file.setStreamGroup(1);  // a turn after each write
    file.stream();
    file.next();
    ASSERT_CODE(0);
    const int32_t read = file.pointer();
    const pid_t child = otherStation([&](rt::DataFile& other) {
      if (c.other == Other::Delete) {
        other.get(read);
        if (rt::errorCode() == 0) other.remove();
      } else {
        other.hold();
        if (rt::errorCode() == 0) other.release();
      }
    });
    ASSERT_GE(child, 0);
    EXPECT_TRUE(waitsOnTheServer(c.waits)) << "the other station got in during the run's turn";
    rec.JOB.set("marked");
    file.put();
    EXPECT_CODE(0);
    file.next();  // the turn: committed, and taken again once the other station is done
    EXPECT_CODE(0);
    file.flush();
    EXPECT_CODE(0);
    EXPECT_EQ(otherCode(child), 0);
    EXPECT_EQ(file.records(), c.other == Other::Delete ? 2 : 3);
    file.get(read);
    if (c.other == Other::Delete) {
      EXPECT_CODE(rt::err::RecordNotFound);
    } else {
      EXPECT_CODE(0);
      EXPECT_EQ(rec.JOB.str(), "marked");
    }
    file.close();
  }
}

// A run that deletes has the file's tally row until its turn; another station's delete of a
// record ahead of the run has that record's row and waits for the tally row. The run's read of
// the record waits for no row: it reads the record as it is, and the other station's delete
// gets in at the run's turn.
TEST_F(PgDataFile, ARunsReadOfARecordAnotherStationIsDeletingWaitsForNoRow) {
  ASSERT_NO_FATAL_FAILURE(makeLog(3));
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  shareHere(file);
  file.stream();
  file.next();
  const int32_t first = file.pointer();
  file.remove();
  ASSERT_CODE(0);
  const pid_t child = otherStation([&](rt::DataFile& other) {
    other.get(first + 1);
    if (rt::errorCode() == 0) other.remove();
  });
  ASSERT_GE(child, 0);
  EXPECT_TRUE(waitsOnTheServer("DELETE")) << "the other station's delete did not wait for the run's tally row";
  file.next();
  EXPECT_CODE(0);
  EXPECT_EQ(file.pointer(), first + 1);
  file.flush();
  EXPECT_CODE(0);
  EXPECT_EQ(otherCode(child), 0);
  EXPECT_EQ(file.records(), 1);
  file.get(first + 1);
  EXPECT_CODE(rt::err::RecordNotFound);
}

TEST_F(PgDataFile, AServerThatCannotBeReachedIsReportedWithoutTheConninfosPassword) {
  rt::keepDataSetIn(dir.path(), {"host=/nonexistent-socket-dir user=sundry password=hunter2 dbname=none", "x"});
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir.path());
  file.open();
  EXPECT_CODE(rt::err::DiskError);
  EXPECT_NE(rt::errorText().find("LOG.DAT"), std::string::npos) << rt::errorText();
  EXPECT_EQ(rt::errorText().find("hunter2"), std::string::npos) << rt::errorText();
  EXPECT_FALSE(file.isOpen());
}

TEST_F(PgDataFile, TheBackEndIsChosenWhenAClosedFileIsOpenedFromWhereItsDataSetIsKept) {
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir.path());
  rt::keepDataSetInFiles(dir.path());
  file.create();
  ASSERT_CODE(0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("LOG.DAT")));
  file.close();
  rt::keepDataSetIn(dir.path(), schema().place());
  file.open();
  EXPECT_CODE(rt::err::FileNotFound) << "the database holds no log yet";
  file.create();
  ASSERT_CODE(0);
  dftest::setLog(rec, "P", "C", 1, "in the database");
  file.add();
  ASSERT_CODE(0);
  file.close();
  EXPECT_EQ(support::serverValue("SELECT count(*) FROM " + table("log")), "1");
  rt::keepDataSetInFiles(dir.path());
  file.open();
  ASSERT_CODE(0);
  EXPECT_EQ(file.records(), 0) << "the file in the directory again";
}

TEST_F(PgDataFile, AChildThatClosesItsCopyOfAnOpenFileLeavesTheParentsSessionAlone) {
  makeLog(1);
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir.path());
  file.share();
  ASSERT_CODE(0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    file.close();  // the parent's connection: only the child's descriptor of it may go
    ::_exit(file.isOpen() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  dftest::setLog(rec, "P", "C", 2, "after the child");
  file.add();
  EXPECT_CODE(0);
  EXPECT_EQ(file.records(), 2);
  rt::DataFile other(data::LOG_LAYOUT, &rec);
  other.setDirectory(dir.path());
  other.open();
  EXPECT_CODE(rt::err::AccessDenied) << "the parent still has the file open";
}

TEST_F(PgDataFile, InspectionTellsTheLayoutTheKeptCountAndTheRecordsOfATable) {
  makeLog(3);
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir.path());
  rt::DataFile::Inspection found;
  std::vector<std::string> jobs;
  ASSERT_TRUE(file.inspect(
      found, [&](int32_t) { jobs.push_back(rec.JOB.str()); }, true))
      << rt::errorText();
  EXPECT_EQ(found.code, 0) << found.reason;
  EXPECT_TRUE(found.countKept);
  EXPECT_EQ(found.keptCount, 3);
  EXPECT_EQ(found.counted, 3);
  EXPECT_EQ(jobs, (std::vector<std::string>{"e0", "e1", "e2"}));
  EXPECT_FALSE(file.isOpen());
  ASSERT_TRUE(support::serverRun("UPDATE " + table("tally") + " SET records = 7 WHERE file = 'log'"));
  ASSERT_TRUE(file.inspect(found));
  EXPECT_EQ(found.keptCount, 7) << "a kept count that disagrees with the rows is told";
  EXPECT_EQ(found.counted, 3);
  ASSERT_TRUE(support::serverRun("DROP INDEX " + schema().name() + ".\"LOG:LOG_KEY\""));
  ASSERT_TRUE(file.inspect(found));
  EXPECT_EQ(found.code, rt::err::RebuildKeys);
  ASSERT_TRUE(
      support::serverRun("UPDATE " + table("header") + " SET name = 'CLI' WHERE file = 'log' AND kind = 'prefix'"));
  ASSERT_TRUE(file.inspect(found));
  EXPECT_EQ(found.code, rt::err::InvalidFile);
  EXPECT_EQ(found.reason, "Holds CLI Records: LOG.DAT");
  dftest::removeDataFile(dir, data::LOG_LAYOUT);
  ASSERT_TRUE(file.inspect(found));
  EXPECT_EQ(found.code, rt::err::FileNotFound);
}

TEST_F(PgDataFile, AWorkClaimIsHeldOnTheServerForEveryStationOfTheDataSet) {
  makeLog(1);
  // Another machine's station: a directory of its own on the same data set.
  support::ScratchDir elsewhere;
  rt::keepDataSetIn(elsewhere.path(), schema().place());
  data::LogRecord theirs{};
  rt::DataFile mine(data::LOG_LAYOUT, &rec), other(data::LOG_LAYOUT, &theirs);
  mine.setDirectory(dir.path());
  other.setDirectory(elsewhere.path());
  rt::WorkClaim first, second;
  ASSERT_TRUE(first.take(mine, "tags", "Tags In Use"));
  EXPECT_FALSE(second.take(other, "tags", "Tags In Use"));
  EXPECT_CODE(rt::err::AccessDenied);
  EXPECT_EQ(rt::errorText(), "Tags In Use: LOG.DAT");
  EXPECT_TRUE(second.take(other, "posting", "Posting")) << "a claim of another name is another claim";
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no lock file beside a table";
  first.drop();
  EXPECT_TRUE(second.take(other, "tags", "Tags In Use")) << rt::errorText();
  rt::keepDataSetInFiles(elsewhere.path());
}

// --- The tally inside a write transaction ---------------------------------------------------

// The file's tally row, as the server holds it: records, highest.
std::string tallyOf(const std::string& tally, const std::string& file = "log") {
  return support::serverValue("SELECT records || ',' || highest FROM " + tally + " WHERE file = '" + file + "'")
      .value_or("");
}

// Each rewrite of a row leaves its earlier version on the page until the commit, the new one
// on the next line: the row's line tells how often the transaction wrote it.
TEST_F(PgDataFile, ATransactionOfManyAddsAndDeletesWritesTheTallyRowOnce) {
  makeLog(3);
  auto line = [&] {
    const std::string ctid =
        support::serverValue("SELECT ctid::text FROM " + table("tally") + " WHERE file = 'log'").value_or("(0,0)");
    int page = -1, item = -1;
    EXPECT_EQ(std::sscanf(ctid.c_str(), "(%d,%d)", &page, &item), 2) << ctid;
    return std::pair{page, item};
  };
  const auto before = line();
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  shareHere(file);
  ASSERT_CODE(0);
  file.stream();
  ASSERT_NO_FATAL_FAILURE(addEntries(file, 40));
  for (int32_t gone : {2, 10}) {
    file.get(gone);
    file.remove();
    ASSERT_CODE(0);
  }
  EXPECT_EQ(file.records(), 41) << "the count inside the transaction follows its writes";
  EXPECT_EQ(tallyOf(table("tally")), "3,3") << "nothing of it is seen before the commit";
  file.flush();
  ASSERT_CODE(0);
  const auto after = line();
  EXPECT_EQ(after.first, before.first);
  EXPECT_LE(after.second, before.second + 1) << "the row was written " << after.second - before.second << " times";
  EXPECT_EQ(tallyOf(table("tally")), "41,43");
  EXPECT_EQ(support::serverValue("SELECT count(*) FROM " + table("log")), "41");
  EXPECT_EQ(file.records(), 41);
}

// The numbers and the count a transaction gives: a failed add (a duplicate key) gives back
// what it took; one that was the transaction's first add lets go of the row, so another
// station's add meanwhile is counted and its number not given again; freed numbers are
// reused; a discarded transaction gives back all it took.
TEST_F(PgDataFile, ATransactionsNumbersAndCountAreThoseOfItsWritesThatStayed) {
  makeLog(5);
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  shareHere(file);
  ASSERT_CODE(0);
  file.stream();
  file.get(2);
  file.remove();
  ASSERT_CODE(0);
  dftest::setLog(rec, "P", "C", 100, "reused");
  file.add();
  ASSERT_CODE(0);
  EXPECT_EQ(file.pointer(), 2) << "the freed number first";
  file.add();
  ASSERT_CODE(0);
  EXPECT_EQ(file.pointer(), 6);
  EXPECT_EQ(file.records(), 6);
  file.discard();
  ASSERT_CODE(0);
  EXPECT_EQ(file.records(), 5) << "the discarded writes are not counted";
  EXPECT_EQ(tallyOf(table("tally")), "5,5");
  file.add();
  ASSERT_CODE(0);
  EXPECT_EQ(file.pointer(), 6) << "the discarded delete freed nothing; the discarded add's number is given again";
  EXPECT_EQ(tallyOf(table("tally")), "6,6");
}

TEST_F(PgDataFile, AFailedAddInATransactionGivesBackItsNumberAndTheTallyRow) {
  data::ProjectRecord prj{};
  auto setProject = [&](const char* code) {
    std::memset(&prj, ' ', sizeof prj);
    prj.CODE.set(code);
  };
  rt::DataFile mine(data::PRJ_LAYOUT, &prj), other(data::PRJ_LAYOUT, &prj);
  mine.setDirectory(dir.path());
  mine.create();
  ASSERT_CODE(0);
  setProject("A");
  mine.add();
  ASSERT_CODE(0);
  mine.close();
  shareHere(mine);
  shareHere(other);
  ASSERT_CODE(0);
  mine.stream();
  struct Step {
    const char* id;
    rt::DataFile& by;
    const char* code;
    int wantCode;
    int32_t wantNumber;  // of an add that is kept
  };
  const Step steps[] = {
      {"the transaction's first add fails (a duplicate key)", mine, "A", rt::err::DuplicateKey, 0},
      {"another station adds at once: nothing holds the row", other, "B", 0, 2},
      {"that station's number is not given again", mine, "C", 0, 3},
      {"an add fails after the row was taken", mine, "C", rt::err::DuplicateKey, 0},
      {"the failed add took no number", mine, "D", 0, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.id);
    setProject(step.code);
    step.by.add();
    ASSERT_CODE(step.wantCode);
    if (step.wantCode == 0) { EXPECT_EQ(step.by.pointer(), step.wantNumber); }
  }
  EXPECT_EQ(mine.records(), 4);
  mine.flush();
  ASSERT_CODE(0);
  EXPECT_EQ(tallyOf(table("tally"), "projects"), "4,4");
  EXPECT_EQ(other.records(), 4);
}

// Two stations adding at once, each in buffered writing, in processes of their own: every
// add is given a number of its own, and the count is every add.
TEST_F(PgDataFile, TwoStationsAddingAtOnceInBufferedWritingAreNeverGivenOneNumberTwice) {
  makeLog(1);
  constexpr int kStations = 2, kRounds = 15, kAdds = 20;
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      data::LogRecord theirs{};
      rt::DataFile file(data::LOG_LAYOUT, &theirs);
      file.setDirectory(dir.path());
      file.share();
      bool ok = rt::errorCode() == 0;
      for (int r = 0; ok && r < kRounds; ++r) {
        file.stream();
        for (int i = 0; ok && i < kAdds; ++i) {
          dftest::setLog(theirs, "P", "C", 1000 * s + i, ("station " + std::to_string(s)).c_str());
          file.add();
          ok = rt::errorCode() == 0;
        }
        if (ok) file.flush();
        ok = ok && rt::errorCode() == 0;
      }
      if (!ok) std::fprintf(stderr, "station %d: %d %s\n", s, rt::errorCode(), rt::errorText().c_str());
      file.close();
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station's add failed";
  }
  const std::string all = std::to_string(1 + kStations * kRounds * kAdds);
  EXPECT_EQ(support::serverValue("SELECT count(DISTINCT rec) || ',' || max(rec) FROM " + table("log")),
            all + "," + all);
  EXPECT_EQ(tallyOf(table("tally")), all + "," + all);
}

}  // namespace

namespace {

// A table screen's page: the hint, then its reads, and where the page ends.
constexpr int kPage = 19;

void readPage(rt::DataFile& file, bool forward, std::vector<std::string>& jobs, data::LogRecord& rec) {
  file.expectReads(kPage + 1);
  for (int i = 0; i < kPage; ++i) {
    forward ? file.next() : file.previous();
    if (rt::errorCode() != 0) return;
    jobs.push_back(rec.JOB.str());
  }
  (void)(forward ? file.eof() : file.bof());
}

TEST_F(PgDataFile, AHintedPageInSharedUseIsOneStatement) {
  makeLog(60);
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  shareHere(file);
  ASSERT_CODE(0);
  struct Case {
    const char* id;
    bool forward;
    int from;  // the record whose key the page starts after; 0 from an end
    int firstJob;
  };
  const Case cases[] = {
      {"first page", true, 0, 0},
      {"page down", true, 19, 19},
      {"last page", false, 0, 59},
      {"page up", false, 41, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.from == 0) {
      c.forward ? file.setKey(data::LOG_LOG_KEY) : file.setKeyEnd(data::LOG_LOG_KEY);
    } else {
      file.get(int32_t{c.from});
      c.forward ? file.setKeyAt(data::LOG_LOG_KEY, c.from + 1) : file.setKeyAt(data::LOG_LOG_KEY, c.from - 1);
    }
    const int64_t before = file.roundTrips();
    std::vector<std::string> jobs;
    readPage(file, c.forward, jobs, rec);
    ASSERT_CODE(0);
    EXPECT_LE(file.roundTrips() - before, 2) << "a row a round trip would be " << kPage;
    ASSERT_EQ(jobs.size(), size_t{kPage});
    const int step = c.forward ? 1 : -1;
    for (int i = 0; i < kPage; ++i)
      EXPECT_EQ(jobs[static_cast<size_t>(i)], "e" + std::to_string(c.firstJob + step * i));
  }
}

TEST_F(PgDataFile, AHintedPageShowsOneInstantAndTheReadsAfterItSeeEveryCommit) {
  makeLog(30);
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  data::LogRecord theirs{};
  rt::DataFile other(data::LOG_LAYOUT, &theirs);
  shareHere(file);
  shareHere(other);
  ASSERT_CODE(0);
  const auto change = [&](int32_t number, const char* job) {
    other.get(number);
    theirs.JOB.set(job);
    other.put();
    ASSERT_CODE(0);
  };

  // A commit before the hinted fetch is on the page.
  change(3, "before");
  file.setKey(data::LOG_LOG_KEY);
  std::vector<std::string> jobs;
  file.expectReads(kPage + 1);
  file.next();
  jobs.push_back(rec.JOB.str());
  // One that ends while the page is read is on none of it...
  change(5, "during");
  for (int i = 1; i < kPage; ++i) {
    file.next();
    jobs.push_back(rec.JOB.str());
  }
  ASSERT_CODE(0);
  EXPECT_EQ(jobs[2], "before");
  EXPECT_EQ(jobs[4], "e4") << "the page is what the server held at one instant";
  // ...and on the next re-read.
  file.setKey(data::LOG_LOG_KEY);
  jobs.clear();
  readPage(file, true, jobs, rec);
  ASSERT_EQ(jobs.size(), size_t{kPage});
  EXPECT_EQ(jobs[4], "during");

  // After the page, the reads that are not a page's read as they did: each sees the commits
  // before it, and so does the record a hold reads.
  file.setKey(data::LOG_LOG_KEY);
  jobs.clear();
  readPage(file, true, jobs, rec);  // the page's rows, and the one that finds its end
  change(20, "in the page");
  change(21, "after the page");
  file.next();
  EXPECT_EQ(rec.JOB.str(), "e19") << "the hinted read that finds where the page ends";
  file.next();
  EXPECT_EQ(rec.JOB.str(), "after the page");
  file.setKey(data::LOG_LOG_KEY);
  file.expectReads(kPage + 1);
  file.next();
  change(2, "held");
  file.hold();
  file.next();
  ASSERT_CODE(0);
  EXPECT_EQ(rec.JOB.str(), "held") << "a hold reads the record as it is now, not from the page";
  file.release();
  // A hint given again reads the page afresh, not what was left of the last one.
  file.setKey(data::LOG_LOG_KEY);
  file.expectReads(kPage + 1);
  file.next();
  change(3, "rehinted");
  file.expectReads(kPage + 1);
  file.next();
  file.next();
  EXPECT_EQ(rec.JOB.str(), "rehinted");
}

}  // namespace

namespace {

// The round trips of the commands a station gives most, counted in shared use (the office's
// way of working) and written to the test's output, which is where the figures of
// docs/postgresql-scale.md come from. The page and the saves are held to ceilings, so that a
// change that adds a statement to them is seen here.
class PgRoundTrips : public PgDataFile {
 protected:
  struct Station {
    std::vector<std::unique_ptr<rt::DataFile>> files;
    std::vector<std::vector<char>> buffers, memos;
  };

  // Every file of the run made empty, then closed.
  static void makeAll(const std::string& where, Station& s) {
    for (const data::FileEntry& e : data::allFiles()) {
      const rt::FileLayout& l = e.file->layout();
      s.buffers.emplace_back(l.recordSize);
      s.memos.emplace_back(l.memoSize + size_t{1});
      s.files.push_back(
          std::make_unique<rt::DataFile>(l, s.buffers.back().data(), l.memoSize ? s.memos.back().data() : nullptr));
      s.files.back()->setDirectory(where);
      s.files.back()->create();
      ASSERT_CODE(0);
      s.files.back()->close();
    }
  }

  // `files` made empty in the scratch directory, then closed.
  void makeEmpty(std::initializer_list<rt::DataFile*> files) const {
    for (rt::DataFile* f : files) {
      f->setDirectory(dir.path());
      f->create();
      f->close();
    }
  }

  double report(const char* command, int64_t trips, int per = 1) {
    const double each = static_cast<double>(trips) / per;
    std::printf("round trips: %-72s %6.1f\n", command, each);
    RecordProperty(command, std::to_string(each));
    return each;
  }
};

int64_t tripsOf(std::initializer_list<const rt::DataFile*> files) {
  int64_t n = 0;
  for (const rt::DataFile* f : files) n += f->roundTrips();
  return n;
}

TEST_F(PgRoundTrips, TheCommandsOfAStationCostTheirCountedRoundTrips) {
  Station start;
  makeAll(dir.path(), start);
  int64_t before = 0;
  for (auto& f : start.files) before += f->roundTrips();
  for (auto& f : start.files) f->share();
  ASSERT_CODE(0);
  int64_t opened = 0;
  for (auto& f : start.files) opened += f->roundTrips();
  report("start-up: the twelve files shared", opened - before);
  report("start-up: per file", opened - before, static_cast<int>(start.files.size()));
  for (auto& f : start.files) f->close();

  rt::DataFile log(data::LOG_LAYOUT, &rec);
  log.setDirectory(dir.path());
  log.open();
  for (int i = 0; i < 200; ++i) {
    dftest::setLog(rec, "P", "C", 1000 + i / 4, ("e" + std::to_string(i)).c_str());
    log.add();
  }
  log.close();
  log.share();
  ASSERT_CODE(0);

  // A table's pages.
  std::vector<std::string> jobs;
  log.setKey(data::LOG_LOG_KEY);
  before = log.roundTrips();
  readPage(log, true, jobs, rec);
  const int64_t firstPage = log.roundTrips() - before;
  report("page of 19: first screen", firstPage);
  log.setKeyAt(data::LOG_LOG_KEY, log.pointer() + 1);
  before = log.roundTrips();
  readPage(log, true, jobs, rec);
  const int64_t pageDown = log.roundTrips() - before;
  report("page of 19: PgDn", pageDown);
  before = log.roundTrips();
  rec.DATE.set(1020);
  log.setKeyAtBuffer(data::LOG_LOG_KEY);
  readPage(log, true, jobs, rec);
  const int64_t onDate = log.roundTrips() - before;
  report("positioning on a date, and its page", onDate);
  ASSERT_CODE(0);
  EXPECT_LE(firstPage, 2);
  EXPECT_LE(pageDown, 2);
  EXPECT_LE(onDate, 2);

  // A form's save: the record read, held, read again as held, and rewritten.
  before = log.roundTrips();
  log.get(int32_t{7});
  log.hold();
  log.get(int32_t{7});
  rec.JOB.set("saved");
  log.put();
  ASSERT_CODE(0);
  const int64_t logSave = log.roundTrips() - before;
  report("form save of a log entry (read, hold, put)", logSave);

  data::ClientRecord client{};
  std::memset(&client, ' ', sizeof client);
  std::vector<char> clientMemo(data::CLI_LAYOUT.memoSize + size_t{1});
  rt::DataFile clients(data::CLI_LAYOUT, &client, clientMemo.data());
  clients.setDirectory(dir.path());
  client.CODE.set("C1");
  client.NAME.set("First");
  clients.share();
  clients.add();
  ASSERT_CODE(0);
  const int32_t cli = clients.pointer();
  before = clients.roundTrips();
  clients.get(cli);
  clients.hold();
  clients.get(cli);
  client.NAME.set("Renamed");
  const bool dup = clients.duplicate(data::CLI_CODE_KEY);
  clients.put();
  ASSERT_CODE(0);
  EXPECT_FALSE(dup);
  const int64_t clientSave = clients.roundTrips() - before;
  report("form save of a client (read, hold, check, put)", clientSave);
  // Measured: the read and the hold's BEGIN and LOCK TABLE with its time-out, the re-read, the
  // write with its count (its savepoint sent with it, the release with the COMMIT), the COMMIT.
  EXPECT_LE(logSave, 7);
  EXPECT_LE(clientSave, 8);
  clients.close();
  log.close();

  // Runs over records, per record, in each way of writing.
  data::ArchiveRecord arcRec{};
  rt::DataFile archive(data::ARC_LAYOUT, &arcRec);
  data::TagRecord tag{};
  rt::DataFile tags(data::TF_LAYOUT, &tag);
  makeEmpty({&archive, &tags});
  enum class Way { Buffered, Shared, Exclusive };
  constexpr int kRun = 20;
  int tagged = 0;
  std::map<std::string, double> buffered;  // per record, by command
  for (Way way : {Way::Buffered, Way::Shared, Way::Exclusive}) {
    const char* name = way == Way::Buffered ? "buffered" : way == Way::Shared ? "shared" : "exclusive";
    for (rt::DataFile* f : {&log, &archive, &tags}) way == Way::Exclusive ? f->open() : f->share();
    ASSERT_CODE(0);
    const auto measure = [&](const std::string& command, const std::function<void()>& each) {
      before = tripsOf({&log, &archive, &tags});
      log.setKey(data::LOG_LOG_KEY);
      for (int i = 0; i < kRun; ++i) each();
      if (way == Way::Buffered)
        for (rt::DataFile* f : {&log, &archive, &tags}) f->flush();
      ASSERT_CODE(0);
      const double perRecord =
          report((command + ", per record, " + name).c_str(), tripsOf({&log, &archive, &tags}) - before, kRun);
      if (way == Way::Buffered) buffered[command] = perRecord;
    };
    if (way == Way::Buffered) log.stream();
    measure("mark printed", [&] {
      log.next();
      rec.STATUS.set("P");
      log.put();
    });
    if (way == Way::Buffered) log.streamJoint(archive);
    measure("archive", [&] {
      log.next();
      std::memcpy(&arcRec, &rec, sizeof arcRec);
      archive.add();
      log.remove();
    });
    if (way == Way::Buffered) log.stream();
    measure("Ctrl-D (a record deleted from its table)", [&] {
      log.next();
      const int32_t n = log.pointer();
      if (way != Way::Buffered) log.hold();  // a buffered run's writes are held already
      log.get(n);
      log.remove();
    });
    if (way == Way::Buffered) tags.stream();
    measure("tag all", [&] {
      log.next();
      tag.USR.set(1);
      tag.TBL.set(1);
      tag.PTR.set(log.pointer() + 1000 * ++tagged);
      tag.VAL.set("*");
      tags.add();
    });
    for (rt::DataFile* f : {&log, &archive, &tags}) f->close();
  }
  // Inside buffered writing the reads are fetched ahead, their rows locked by a statement of
  // their own; a rewrite or a delete of a record read is not waited for, the add to the archive
  // is one exchange, its savepoint and release riding with the statements.
  EXPECT_LE(buffered["mark printed"], 0.5);
  EXPECT_LE(buffered["archive"], 2.0);
}

// In exclusive use a buffered run's writes are not waited for one by one: their answers come
// with the reads and the commits.
TEST_F(PgRoundTrips, ABufferedRunInExclusiveUseWaitsForNoWriteByItself) {
  rt::DataFile log(data::LOG_LAYOUT, &rec);
  data::ArchiveRecord arcRec{};
  rt::DataFile archive(data::ARC_LAYOUT, &arcRec);
  makeEmpty({&log, &archive});
  constexpr int kRun = 200;
  log.open();
  for (int i = 0; i < 3 * kRun; ++i) {
    dftest::setLog(rec, "P", "C", 1000 + i, ("e" + std::to_string(i)).c_str());
    log.add();
  }
  archive.open();
  ASSERT_CODE(0);
  log.setKey(data::LOG_LOG_KEY);
  const auto measure = [&](const std::string& command, const std::function<void()>& each) {
    const int64_t before = tripsOf({&log, &archive});
    for (int i = 0; i < kRun; ++i) each();
    for (rt::DataFile* f : {&log, &archive}) f->flush();
    EXPECT_CODE(0);
    return report((command + ", per record, buffered exclusive").c_str(), tripsOf({&log, &archive}) - before, kRun);
  };
  log.stream();
  const double mark = measure("mark printed", [&] {
    log.next();
    rec.STATUS.set("P");
    log.put();
  });
  log.streamJoint(archive);
  const double archived = measure("archive", [&] {
    log.next();
    std::memcpy(&arcRec, &rec, sizeof arcRec);
    archive.add();
    log.remove();
  });
  log.stream();
  const double deleted = measure("Ctrl-D (a record deleted from its table)", [&] {
    log.next();
    const int32_t n = log.pointer();
    log.get(n);
    log.remove();
  });
  EXPECT_EQ(log.records(), kRun);
  EXPECT_EQ(archive.records(), kRun);
  // Measured: the reads fetched ahead, the writes' answers with the next read or commit; a
  // record read again by its number is a statement of its own, and so is the next read after a
  // delete.
  EXPECT_LE(mark, 0.2);
  EXPECT_LE(archived, 0.3);
  EXPECT_LE(deleted, 2.1);
}

}  // namespace
