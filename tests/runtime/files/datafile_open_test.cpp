// Opening data files: missing, foreign, damaged and wrong-layout files are refused without
// being changed; damaged keys are found at open and rebuilt; the files read in stock SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

using dftest::TempDir;

// Binary mode keeps the bytes exactly as they are on disk, so two readings can be compared to show
// that a file was not touched. A path that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
  // The stream closes when the function returns, which puts the bytes in the file before a
  // DataFile opens it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs SQL on a file with plain SQLite, as another tool would.
void rawSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // sqlite3_open makes a missing file, which the foreign database row relies on. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

// A LOG.DAT with `n` entries, closed.
void makeLog(const TempDir& dir, int n) {
  data::LogRecord rec{};
  rt::DataFile f(data::LOG_LAYOUT, &rec);
  f.setDirectory(dir.path());
  f.create();
  ASSERT_CODE(0);
  f.stream();
  for (int i = 0; i < n; ++i) {
    // Dates repeat every seven entries: entry 6 has 1006 and entry 7 has 1000 again. Reading by
    // date therefore differs from record-number order, and a wrong key can show.
    dftest::setLog(rec, "P", "C", 1000 + i % 7, ("entry " + std::to_string(i)).c_str());
    f.add();
  }
  f.flush();
  ASSERT_CODE(0);
  f.close();
}

class DataFileOpen : public dftest::OnEachBackend {};

TEST_P(DataFileOpen, MissingFileGives2) {
  TempDir dir;
  data::LogRecord rec{};
  rt::DataFile f(data::LOG_LAYOUT, &rec);
  f.setDirectory(dir.path());
  // Both ways of opening are tried on one object, so the second also shows that the first failure
  // left it usable.
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "share" : "open");
    shared ? f.share() : f.open();
    EXPECT_CODE(rt::err::FileNotFound);
    EXPECT_EQ(rt::errorText(), "File Not Found: LOG.DAT");
    EXPECT_FALSE(f.isOpen());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("LOG.DAT"))) << "opening creates nothing";
}

TEST_P(DataFileOpen, FilesThatAreNotDataFilesOfTheLayoutAreRefusedUnchanged) {
  // The rows below write, cut and rename LOG.DAT itself, which only means something where the data
  // lives in that file.
  SKIP_ON_DATABASE();
  // All rows end in the same code, InvalidFile, so the full error text is what tells one refusal
  // from another.
  struct Row {
    const char* id;
    std::function<void(const TempDir&)> make;
    const char* text;
  } rows[] = {
      {"empty file", [](const TempDir& d) { writeAll(d.file("LOG.DAT"), ""); }, "Empty File: LOG.DAT"},
      {"random bytes",
       [](const TempDir& d) {
         std::string junk;
         // 7919 % 251 is 138, so the bytes begin 0, 138, 25: the same on every run, and not the
         // text that starts an SQLite file.
         for (int i = 0; i < 10000; ++i) junk += static_cast<char>((i * 7919) % 251);
         writeAll(d.file("LOG.DAT"), junk);
       },
       "Not A Database: LOG.DAT"},
      {"foreign database",
       [](const TempDir& d) { rawSql(d.file("LOG.DAT"), "CREATE TABLE t(x); INSERT INTO t VALUES (1)"); },
       "Foreign Database: LOG.DAT"},
      {"truncated",
       [](const TempDir& d) {
         makeLog(d, 3000);
         const std::string bytes = readAll(d.file("LOG.DAT"));
         // The first third keeps the SQLite header but loses later pages, so the file still passes
         // for a database and has to be found damaged.
         writeAll(d.file("LOG.DAT"), bytes.substr(0, bytes.size() / 3));
       },
       "Damaged File: LOG.DAT"},
      {"another layout",
       [](const TempDir& d) {
         data::ProjectRecord prj{};
         rt::DataFile p(data::PRJ_LAYOUT, &prj);
         p.setDirectory(d.path());
         p.create();
         p.close();
         // The file is sound and closed before the rename; only its layout is wrong, and the error
         // names the prefix it found, PRJ.
         std::filesystem::rename(d.file("PROJECTS.DAT"), d.file("LOG.DAT"));
       },
       "Holds PRJ Records: LOG.DAT"},
      {"changed table",
       [](const TempDir& d) {
         makeLog(d, 2);
         rawSql(d.file("LOG.DAT"), "ALTER TABLE records ADD COLUMN extra TEXT");
       },
       "Wrong Records Table: LOG.DAT"},
      {"unknown format",
       [](const TempDir& d) {
         makeLog(d, 2);
         rawSql(d.file("LOG.DAT"), "PRAGMA user_version = 9");
       },
       "Unknown Format 9: LOG.DAT"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    r.make(dir);
    // Taken after the row's own changes but before a DataFile touches the file, so the comparison
    // at the end covers open, share, buildKeys and create together.
    const std::string before = readAll(dir.file("LOG.DAT"));
    data::LogRecord rec{};
    rt::DataFile f(data::LOG_LAYOUT, &rec);
    f.setDirectory(dir.path());
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt == 0) f.open();
      if (attempt == 1) f.share();
      // Rebuilding is the cure for bad keys only: on a file that is not of this layout it must
      // refuse like the others, and write nothing.
      if (attempt == 2) f.buildKeys();
      EXPECT_CODE(rt::err::InvalidFile);
      EXPECT_EQ(rt::errorText(), r.text);
      EXPECT_FALSE(f.isOpen());
    }
    f.create();
    EXPECT_CODE(rt::err::AccessDenied) << "create never replaces a file";
    EXPECT_EQ(readAll(dir.file("LOG.DAT")), before) << "the file is left as it was";
  }
}

TEST_P(DataFileOpen, MissingExtraOrChangedKeysGive46AndBuildKeysRepairs) {
  SKIP_ON_DATABASE();
  // Each row spoils something that can be made again from the records, which stay as they are;
  // hence RebuildKeys and not InvalidFile. The changed key keeps its name, so comparing index
  // names alone would miss it.
  struct Row {
    const char* id;
    const char* sql;
  } rows[] = {
      {"dropped key", "DROP INDEX \"LOG:CLIENT_KEY\""},
      {"extra index", "CREATE INDEX stray ON records(JOB)"},
      {"changed key", "DROP INDEX \"LOG:LOG_KEY\"; CREATE INDEX \"LOG:LOG_KEY\" ON records(JOB)"},
      {"free numbers lost", "DROP TABLE freed"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    makeLog(dir, 50);
    {
      // The inner block ends this DataFile before plain SQLite changes the file.
      data::LogRecord rec{};
      rt::DataFile f(data::LOG_LAYOUT, &rec);
      f.setDirectory(dir.path());
      f.open();
      f.get(int32_t{3});
      f.remove();  // number 3 is free
      ASSERT_CODE(0);
    }
    rawSql(dir.file("LOG.DAT"), r.sql);
    data::LogRecord rec{};
    rt::DataFile f(data::LOG_LAYOUT, &rec);
    f.setDirectory(dir.path());
    f.share();
    EXPECT_CODE(rt::err::RebuildKeys);
    EXPECT_EQ(rt::errorText(), "Keys Must Be Rebuilt");
    EXPECT_FALSE(f.isOpen());
    f.buildKeys();
    ASSERT_CODE(0);
    EXPECT_TRUE(f.isOpen());
    // The keys read in order again, and number 3 is still free.
    f.setKey(2);  // client, date, project
    // Client and project are the same in every entry, so the date alone decides this key's order,
    // and lastDate starts below the 1000 to 1006 of makeLog. The read that fails and ends the loop
    // is not counted: 50 entries less the removed one give 49.
    int n = 0;
    int32_t lastDate = 0;
    for (f.next(); rt::errorCode() == 0; f.next(), ++n) {
      EXPECT_GE(rec.DATE.get(), lastDate);
      lastDate = rec.DATE.get();
    }
    EXPECT_EQ(n, 49);
    dftest::setLog(rec, "P", "C", 1, "new");
    f.add();
    // Where the freed table was dropped, the rebuild has to find the gap in the record numbers
    // again; otherwise this add would get 51.
    EXPECT_EQ(f.pointer(), 3);
    f.close();
    // Opening afresh shows that the repair is in the file and not just in this object.
    f.open();
    EXPECT_CODE(0);
  }
}

TEST_P(DataFileOpen, TheRecordCountIsKeptInTheFileThroughEveryWayOfChangingIt) {
  SKIP_ON_DATABASE();
  // Each row changes a file of 50 entries (7 of them deleted by this file first) and then
  // asks a fresh DataFile, in both modes, for the count.
  struct Row {
    const char* id;
    const char* sql;  // run with plain SQLite before the count is asked for; null: none
    bool rebuild;
    // Before the SQL runs the count is 50 - 10 + 3 = 43. With tally_remove dropped, deleting
    // record 20 leaves the stored count at 43, so the right answer, 42, cannot come from the tally
    // as it stands. With both triggers in place, one insert and one delete cancel out and 43
    // remains.
    int expected;
  } rows[] = {
      {"own adds and deletes", nullptr, false, 43},
      {"a file made before files kept a count", "DROP TRIGGER tally_add; DROP TRIGGER tally_remove; DROP TABLE tally",
       false, 43},
      {"a trigger dropped by another tool", "DROP TRIGGER tally_remove; DELETE FROM records WHERE rec = 20", false, 42},
      {"another tool's insert and delete",
       "INSERT INTO records(rec, DATE) VALUES (500, 1); DELETE FROM records WHERE rec = 11", false, 43},
      {"a count made wrong, then the keys rebuilt", "UPDATE tally SET records = 7", true, 43},
  };
  for (const Row& r : rows) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(r.id) + (shared ? ", shared" : ", exclusive"));
      TempDir dir;
      makeLog(dir, 50);
      {
        data::LogRecord rec{};
        rt::DataFile f(data::LOG_LAYOUT, &rec);
        f.setDirectory(dir.path());
        f.open();
        EXPECT_EQ(f.records(), 50);
        for (int32_t n = 1; n <= 10; ++n) {
          f.get(n);
          f.remove();
        }
        EXPECT_EQ(f.records(), 40) << "after its own deletes";
        for (int i = 0; i < 3; ++i) {
          dftest::setLog(rec, "P", "C", 5, "added");
          f.add();
        }
        ASSERT_CODE(0);
        EXPECT_EQ(f.records(), 43) << "after its own adds";
      }
      if (r.sql) rawSql(dir.file("LOG.DAT"), r.sql);
      data::LogRecord rec{};
      rt::DataFile f(data::LOG_LAYOUT, &rec);
      f.setDirectory(dir.path());
      // The rebuild row never looks at shared, so its two passes do the same thing.
      if (r.rebuild)
        f.buildKeys();
      else if (shared)
        f.share();
      else
        f.open();
      ASSERT_CODE(0);
      EXPECT_EQ(f.records(), r.expected);
      f.close();
      // What it counted is in the file: plain SQLite reads the same.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(dir.file("LOG.DAT").c_str(), &db), SQLITE_OK);
      sqlite3_stmt* st = nullptr;
      // Sets the stored count beside a fresh count of the records. The prepare itself fails if a
      // dropped tally table was not made again.
      ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT records, (SELECT count(*) FROM records) FROM tally", -1, &st, nullptr),
                SQLITE_OK);
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
      EXPECT_EQ(sqlite3_column_int(st, 0), sqlite3_column_int(st, 1));
      // Statements are finalized first because sqlite3_close refuses to close a connection that
      // still has one.
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
  }
}

TEST_P(DataFileOpen, AFileSwitchedToAWriteAheadLogIsSwitchedBackToARollbackJournal) {
  SKIP_ON_DATABASE();
  // Only rollback journals make a commit over two files atomic (the archive run).
  TempDir dir;
  makeLog(dir, 3);
  // SQLite stores this mode in the file, so it outlasts the connection that set it and the
  // DataFile meets it on opening.
  rawSql(dir.file("LOG.DAT"), "PRAGMA journal_mode = WAL");
  {
    data::LogRecord rec{};
    rt::DataFile f(data::LOG_LAYOUT, &rec);
    f.setDirectory(dir.path());
    f.open();
    ASSERT_CODE(0);
    EXPECT_EQ(f.records(), 3);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("LOG.DAT").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "delete");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_P(DataFileOpen, FilesReadInStockSqliteAsTypedColumnsWithAHeader) {
  SKIP_ON_DATABASE();
  TempDir dir;
  {
    data::LogRecord rec{};
    rt::DataFile f(data::LOG_LAYOUT, &rec);
    f.setDirectory(dir.path());
    f.create();
    dftest::setLog(rec, "ACME", "Caf\x82", 45000, "Design review");
    rec.HOURS.set(1225);
    f.add();
    ASSERT_CODE(0);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("LOG.DAT").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT rec, PROJECT, CLIENT, DATE, HOURS, JOB, typeof(DATE), typeof(HOURS) "
                               "FROM records",
                               -1, &s, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // Captures s by reference, so the same lambda reads the second statement once s has been
  // prepared again.
  auto text = [&](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c))); };
  EXPECT_EQ(sqlite3_column_int(s, 0), 1);
  EXPECT_EQ(text(1), "ACME") << "no trailing blanks";
  EXPECT_EQ(text(2), "Caf\xC3\xA9") << "code page 437 shown as UTF-8";
  EXPECT_EQ(sqlite3_column_int(s, 3), 45000);
  EXPECT_EQ(sqlite3_column_int(s, 4), 1225) << "decimals exact, scaled by their places";
  EXPECT_EQ(text(5), "Design review");
  // sqlite3_column_int would also turn the text "45000" into a number, so only typeof proves that
  // integers are stored.
  EXPECT_EQ(text(6), "integer");
  EXPECT_EQ(text(7), "integer");
  sqlite3_finalize(s);
  // Each value is a subquery of its own, so one row comes back even if a header entry is missing;
  // that entry then reads as 0 through sqlite3_column_int and fails its check.
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT (SELECT attributes FROM header WHERE kind = 'file'), "
                               "(SELECT name FROM header WHERE kind = 'prefix'), "
                               "(SELECT count(*) FROM header WHERE kind = 'field'), "
                               "(SELECT attributes FROM header WHERE kind = 'key' AND name = 'LOG:LOG_KEY'), "
                               "(SELECT length FROM header WHERE kind = 'key' AND name = 'LOG:CLIENT_KEY')",
                               -1, &s, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 0xA0);
  EXPECT_EQ(text(1), "LOG");
  EXPECT_EQ(sqlite3_column_int(s, 2), 9);
  EXPECT_EQ(sqlite3_column_int(s, 3), 0x30);
  EXPECT_EQ(sqlite3_column_int(s, 4), 16);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

}  // namespace

// GoogleTest runs a TEST_P suite only once it is instantiated. On a database MissingFileGives2 is
// the one test here that does not skip itself.
DATAFILE_ON_EACH_BACKEND(DataFileOpen);
