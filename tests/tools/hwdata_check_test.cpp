// The data tool's check of a data set, run as the built program: a demo set checks clean and
// is left byte for byte as it was; each planted fault is one line naming its file and exit
// status 1, and --repair cures what start-up repairs and nothing else. A station sharing the
// files does not stop the check, but refuses the repair.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using tooltest::runTool;
using tooltest::TempDir;

// Every file of the directory with its bytes: what a command that changes nothing leaves.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = tooltest::readFileBytes(e.path().string());
  return files;
}

void sqlOn(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Deletes the entry of record `rec` from the index `index` alone, as a fault of the disk or
// of another writer would leave it: through an imposter table on the index's b-tree.
void dropFromIndex(const std::string& path, const std::string& index, const std::string& column, int rec) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?1", -1, &s, nullptr), SQLITE_OK);
  sqlite3_bind_text(s, 1, index.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  const int root = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  sqlite3_test_control(SQLITE_TESTCTRL_IMPOSTER, db, "main", 1, root);
  const std::string create =
      "CREATE TABLE imposter(\"" + column + "\", r, PRIMARY KEY(\"" + column + "\", r)) WITHOUT ROWID";
  ASSERT_EQ(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_test_control(SQLITE_TESTCTRL_IMPOSTER, db, "main", 0, 0);
  const std::string erase = "DELETE FROM imposter WHERE r = " + std::to_string(rec);
  ASSERT_EQ(sqlite3_exec(db, erase.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
  // The imposter lived in this connection's schema only: the file holds no trace of it.
}

void overwrite(const std::string& path, long offset, size_t n) {
  std::string bytes = tooltest::readFileBytes(path);
  ASSERT_GT(bytes.size(), offset + n);
  for (size_t i = 0; i < n; ++i) bytes[offset + i] = static_cast<char>(i % 2 ? 0xAD : 0xDE);
  tooltest::writeFileBytes(path, bytes);
}

// A demo set made once; each test works on a copy of it.
class HwdataCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo_ = new TempDir;
    const auto made = runTool(demo_->path(), {"demo", "."});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
  }
  void SetUp() override { copyDemo(dir_.path()); }
  static void copyDemo(const std::string& to) {
    ASSERT_NE(demo_, nullptr);
    for (const fs::directory_entry& e : fs::directory_iterator(demo_->path()))
      fs::copy_file(e.path(), fs::path(to) / e.path().filename());
  }
  std::string file(const char* name) const { return dir_.file(name); }

  static TempDir* demo_;
  TempDir dir_;
};
TempDir* HwdataCheck::demo_ = nullptr;

TEST_F(HwdataCheck, ADemoSetIsCleanAndLeftAsItWas) {
  const auto before = snapshot(dir_.path());
  const auto result = runTool(dir_.path(), {"check", "."});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(snapshot(dir_.path()) == before) << "the check changed the directory";
}

struct Fault {
  const char* id;
  std::function<void(const std::string& dir)> plant;
  std::string line;  // the finding's line, or its start when it ends in SQLite's own words
  bool whole;        // `line` is the whole line
  bool repaired;     // --repair cures it, as start-up would
};

class HwdataCheckFault : public HwdataCheck {
 protected:
  static void checkFault(const Fault& f, const std::string& dir);
};

// The tag of an entry that is there, a tag of another table, and a tag of a deleted entry.
constexpr const char* PlantTags =
    "INSERT INTO records(USR, TBL, PTR, VAL) VALUES (0, 207, 5, ''), (0, 12, 99998, ''), (0, 207, 99999, '')";

void HwdataCheckFault::checkFault(const Fault& f, const std::string& dir) {
  SCOPED_TRACE(f.id);
  f.plant(dir);
  if (HasFatalFailure()) return;
  const auto before = snapshot(dir);
  auto result = runTool(dir, {"check", "."});
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  bool found = false;
  size_t lines = 0;
  for (size_t at = 0, end; at < result.out.size(); at = end + 1, ++lines) {
    end = result.out.find('\n', at);
    if (end == std::string::npos) end = result.out.size();
    const std::string line = result.out.substr(at, end - at);
    found = found || (f.whole ? line == f.line : line.starts_with(f.line));
  }
  EXPECT_TRUE(found) << "expected \"" << f.line << "\" in:\n" << result.out;
  EXPECT_TRUE(snapshot(dir) == before) << "the check changed the directory";

  result = runTool(dir, {"check", ".", "--repair"});
  if (!f.repaired) {
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_TRUE(snapshot(dir) == before) << "a repair of nothing it repairs changed the directory";
    return;
  }
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find(": repaired: "), std::string::npos) << result.out;
  result = runTool(dir, {"check", "."});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
}

TEST_F(HwdataCheckFault, EachPlantedFaultIsFoundAndRepairedWhereStartUpRepairsIt) {
  const Fault faults[] = {
      {"dead tag", [](const std::string& d) { sqlOn(d + "/TagFile_.DAT", PlantTags); },
       "TagFile_.DAT: 1 tag of log entries that no longer exist (99999)", true, true},
      {"wrong kept count",
       [](const std::string& d) { sqlOn(d + "/LOG.DAT", "UPDATE tally SET records = records + 5"); },
       "LOG.DAT: the record count kept is 3005, but it holds 3000 records", true, true},
      {"no kept count",
       [](const std::string& d) {
         sqlOn(d + "/ARCHIVE.DAT", "DROP TRIGGER tally_add; DROP TRIGGER tally_remove; DROP TABLE tally");
       },
       "ARCHIVE.DAT: keeps no record count (its first open counts the records)", true, true},
      {"damaged page", [](const std::string& d) { overwrite(d + "/LOG.DAT", 2 * 4096 + 100, 1000); },
       "LOG.DAT: damaged: ", false, false},
      {"foreign file",
       [](const std::string& d) {
         fs::remove(d + "/STATUS.DAT");
         sqlOn(d + "/STATUS.DAT", "CREATE TABLE notes(text)");
       },
       "STATUS.DAT: refused as a data file of its layout: Foreign Database", true, false},
      {"not a database",
       [](const std::string& d) { tooltest::writeFileBytes(d + "/MESSAGES.DAT", "plain text, no database"); },
       "MESSAGES.DAT: refused as a data file of its layout: Not A Database", true, false},
      {"older format", [](const std::string& d) { sqlOn(d + "/PRINTER.DAT", "PRAGMA user_version = 7"); },
       "PRINTER.DAT: refused as a data file of its layout: Unknown Format 7", true, false},
      {"missing file", [](const std::string& d) { fs::remove(d + "/TERMS.DAT"); }, "TERMS.DAT: missing", true, false},
      {"key index gone", [](const std::string& d) { sqlOn(d + "/PROJECTS.DAT", "DROP INDEX \"PRJ:PRJ_KEY\""); },
       "PROJECTS.DAT: its keys must be rebuilt (start-up rebuilds them)", true, true},
      {"key index against its records",
       [](const std::string& d) { dropFromIndex(d + "/CLIENTS.DAT", "CLI:CODE_KEY", "CODE", 2); },
       "CLIENTS.DAT: damaged: row 2 missing from index CLI:CODE_KEY", true, true},
  };
  for (const Fault& f : faults) {
    TempDir copy;  // each fault on a fresh copy of the demo set
    copyDemo(copy.path());
    checkFault(f, copy.path());
  }
}

TEST_F(HwdataCheck, TheRepairDropsOnlyTheTagsOfEntriesThatAreGone) {
  sqlOn(file("TagFile_.DAT"), PlantTags);
  const auto result = runTool(dir_.path(), {"check", ".", "--repair"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  std::vector<std::pair<int, int>> left;
  for (const tooltest::StoredRecord& r : tooltest::readRecords(dir_.path(), data::TF_LAYOUT)) {
    data::TagRecord tag;
    std::memcpy(&tag, r.bytes.data(), sizeof tag);
    left.emplace_back(tag.TBL.get(), tag.PTR.get());
  }
  EXPECT_EQ(left, (std::vector<std::pair<int, int>>{{207, 5}, {12, 99998}}));
}

TEST_F(HwdataCheck, AStationSharingTheFilesDoesNotStopTheCheckButRefusesTheRepair) {
  sqlOn(file("LOG.DAT"), "UPDATE tally SET records = records + 5");
  const std::string finding = "LOG.DAT: the record count kept is 3005, but it holds 3000 records\n";
  data::LogRecord buffer{};
  rt::DataFile station(data::LOG_LAYOUT, &buffer);
  station.setDirectory(dir_.path());
  station.share();
  ASSERT_EQ(rt::errorCode(), rt::err::None) << rt::errorText();
  station.setPhysical();
  station.next();
  ASSERT_EQ(rt::errorCode(), rt::err::None) << rt::errorText();

  const auto before = snapshot(dir_.path());
  auto result = runTool(dir_.path(), {"check", "."});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, finding);
  result = runTool(dir_.path(), {"check", ".", "--repair"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("LOG.DAT is open at another station"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("nothing was repaired"), std::string::npos) << result.err;
  EXPECT_TRUE(snapshot(dir_.path()) == before) << "a refused repair changed the directory";
  // The station works on meanwhile.
  station.next();
  EXPECT_EQ(rt::errorCode(), rt::err::None) << rt::errorText();

  station.close();
  result = runTool(dir_.path(), {"check", ".", "--repair"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
}

TEST_F(HwdataCheck, ADirectoryThatDoesNotExistIsAWrongCommandLine) {
  const auto result = runTool(dir_.path(), {"check", "no-such-dir"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("does not exist"), std::string::npos) << result.err;
}

}  // namespace
