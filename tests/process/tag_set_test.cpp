// The tag set: tag, untag and toggle results, the one-entry cache of "is tagged?", the clears
// and where they stop, the scan by sort value, the batch span, and a bad operation code.
#include "process/tag_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "shell/globals.h"
#include "shell/progress.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"
#include "tests/support/vfs_shim.h"

namespace tagtest {
namespace {

using tags::LogTable;
using tags::Mark;
namespace op = tags::op;

// Gives each test an empty shared tag file in multi-user mode. The tests call TAG_ as the program
// does and check the outcome from outside, through a second station with its own record buffer,
// because the buffer of TF_FILE also serves as the cache under test.
class TagSetTest : public support::ScreenTest {
 protected:
  TagSetTest() : ScreenTest("sundry-tags-") {}
  void SetUp() override {
    ScreenTest::SetUp();
    g::SingleMulti_ = "M";
    // With no pause between counts each one becomes a frame, which the clearing tests need to
    // compare the whole list of messages.
    shell::ProgressCounter::setInterval(std::chrono::milliseconds(0));
    support::createShared(data::TF_FILE);
    data::TF_FILE.clear();
  }
  void TearDown() override {
    shell::ProgressCounter::setInterval(std::chrono::milliseconds(50));
    ScreenTest::TearDown();
  }
  // The tags in the file, as (stored table, record) pairs in key order, read by another station.
  static std::vector<std::pair<int, int32_t>> tagsInFile() {
    support::Station<data::TagRecord> other(data::TF_FILE);
    std::vector<std::pair<int, int32_t>> out;
    // This key sorts by user first, then table, then record. The pairs leave the user out, so
    // another user's tags can seem out of order.
    other.file().setKey(data::TF_PTRKEY);
    for (other.file().next(); rt::errorCode() == 0; other.file().next())
      out.emplace_back(other.record.TBL.get(), other.record.PTR.get());
    return out;
  }
  // A tag of another table or user, added by another station.
  static void addForeignTag(int32_t user, int16_t table, int32_t record) {
    // Goes around TAG_ on purpose: the file changes while the program's own buffer knows nothing
    // of it.
    support::Station<data::TagRecord> other(data::TF_FILE);
    other.record.USR.set(user);
    other.record.TBL.set(table);
    other.record.PTR.set(record);
    other.record.VAL.set("");
    other.file().add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
  static std::string messageLine(const rt::Screen& s) {
    const std::string row = rt::clip(s.rowText(25));
    // On a blank row the search finds nothing and returns npos; the minimum turns that into the
    // row's length, so substr gives an empty string instead of throwing.
    return row.substr(std::min(row.size(), row.find_first_not_of(' ')));
  }
};

TEST_F(TagSetTest, TagUntagAndToggleSayWhatTheyDid) {
  struct Step {
    uint8_t operation;
    int32_t record;
    std::string result;
  };
  struct Case {
    const char* id;
    std::vector<Step> steps;
    std::vector<int32_t> left;  // records tagged afterwards
  } cases[] = {
      {"tag", {{op::Tag, 5, Mark}}, {5}},
      {"tag twice keeps one tag", {{op::Tag, 5, Mark}, {op::Tag, 5, ""}}, {5}},
      {"untag untagged", {{op::Untag, 5, ""}}, {}},
      {"tag then untag", {{op::Tag, 5, Mark}, {op::Untag, 5, Mark}, {op::Untag, 5, ""}}, {}},
      {"toggle twice", {{op::Toggle, 5, Mark}, {op::Toggle, 5, ""}}, {}},
      {"toggle a tagged one", {{op::Tag, 5, Mark}, {op::Toggle, 5, ""}, {op::IsTagged, 5, ""}}, {}},
      {"two records", {{op::Tag, 9, Mark}, {op::Toggle, 2, Mark}, {op::IsTagged, 9, Mark}}, {2, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    (void)TAG_(op::ClearAll);
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(++n);
      EXPECT_EQ(TAG_(s.operation, LogTable, s.record), s.result);
      // Works out the state after the step. A Tag leaves the record tagged even when it returned
      // "" because the tag was there already, and an Untag leaves it untagged whatever it
      // returned. For Toggle and IsTagged the result itself tells: Mark means tagged, "" means
      // not.
      const bool tagged = s.operation == op::Tag || (s.operation != op::Untag && !s.result.empty());
      EXPECT_EQ(TAG_(op::IsTagged, LogTable, s.record), tagged ? Mark : "");
    }
    std::vector<std::pair<int, int32_t>> want;
    // The file is read in key order, so the records in left must be listed ascending: the last
    // case tags 9 before 2 and expects {2, 9}.
    for (int32_t r : c.left) want.emplace_back(tags::storedTable(LogTable), r);
    EXPECT_EQ(tagsInFile(), want);
  }
  EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
}

TEST_F(TagSetTest, ARepeatedTestOfOneRecordReadsTheFileOnce) {
  (void)TAG_(op::Tag, LogTable, 7);
  (void)TAG_(op::Tag, LogTable, 8);
  auto readsFor = [](int32_t record) {
    // The counter only grows, so the difference before and after the call is the cost of that one
    // test.
    const int64_t before = data::TF_FILE.recordsRead();
    (void)TAG_(op::IsTagged, LogTable, record);
    return data::TF_FILE.recordsRead() - before;
  };
  EXPECT_EQ(readsFor(8), 0) << "the tag just added is in the buffer";
  // The buffer holds one entry, so asking about 7 costs a read and pushes 8 out.
  EXPECT_EQ(readsFor(7), 1);
  EXPECT_EQ(readsFor(7), 0);
  EXPECT_EQ(readsFor(7), 0);
  (void)TAG_(op::Untag, LogTable, 7);
  // The zero says nothing about the cache here, since a failed get is not counted; the next line
  // checks the answer itself.
  EXPECT_EQ(readsFor(7), 0) << "a failed get is not a read of a record";
  EXPECT_EQ(TAG_(op::IsTagged, LogTable, 7), "") << "after an untag the file is asked again";
  EXPECT_EQ(TAG_(op::IsTagged, LogTable, 8), Mark);
  // A failed test leaves nothing in the buffer: another station's tag is seen at once.
  EXPECT_EQ(TAG_(op::IsTagged, LogTable, 3), "");
  // Had the miss just before been remembered, this tag would stay unseen.
  addForeignTag(tags::UserNumber, tags::storedTable(LogTable), 3);
  EXPECT_EQ(TAG_(op::IsTagged, LogTable, 3), Mark);
  // Record 0 is never tagged, though a cleared buffer holds zeros.
  (void)TAG_(op::Untag, LogTable, 3);
  EXPECT_EQ(TAG_(op::IsTagged, 0, 0), "");
}

// A tag the disk refuses: reported, said to be not done, its error left for the caller, and
// the one-entry cache does not take it for a tag (the tag asked about before stays one).
TEST_F(TagSetTest, AFailedAddIsNotTaggedInTheCacheNorInTheResult) {
  // The file is opened again after the shim exists, so that its writes go through it.
  data::TF_FILE.close();
  support::VfsShim shim;
  data::TF_FILE.share();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  ASSERT_EQ(TAG_(op::Tag, LogTable, 7), Mark);
  // One Enter for each of the two failures reported below; the count of keys read proves that both
  // were shown.
  keys("Enter Enter");
  shim.failWrites(true, SQLITE_FULL);
  // Toggle takes the adding path too, because record 8 is still untagged after the refused Tag.
  for (uint8_t operation : {op::Tag, op::Toggle}) {
    SCOPED_TRACE(static_cast<int>(operation));
    EXPECT_EQ(TAG_(operation, LogTable, 8), "");
    EXPECT_NE(rt::errorCode(), rt::err::None) << "the add's error is left for the caller";
    // A cache that took the refused add for a stored tag would answer Mark here.
    EXPECT_EQ(TAG_(op::IsTagged, LogTable, 8), "");
  }
  shim.failWrites(false);
  EXPECT_EQ(term_->keysRead(), 2u) << "each failure reported";
  EXPECT_EQ(TAG_(op::IsTagged, LogTable, 7), Mark);
  EXPECT_EQ(tagsInFile(), (std::vector<std::pair<int, int32_t>>{{tags::storedTable(LogTable), 7}}));
  // The shim is local to this test, so the file must be closed before it goes out of scope.
  data::TF_FILE.close();
}

TEST_F(TagSetTest, ClearingATableStopsAtTheNextTableAndCountsOnTheMessageWindow) {
  addForeignTag(tags::UserNumber, 206, 4);           // the table below
  addForeignTag(tags::UserNumber, 208, 1);           // the table above
  // Shares the table number with the tags to be cleared, so a clear that looked at the table alone
  // would take it along.
  addForeignTag(1, tags::storedTable(LogTable), 2);  // another user's tag of the same table
  for (int32_t r : {3, 1, 2}) (void)TAG_(op::Tag, LogTable, r);
  keys("");
  (void)TAG_(op::ClearTable, LogTable);
  // User 1 sorts after the program's own user, which puts 207 behind 208 here.
  EXPECT_EQ(tagsInFile(), (std::vector<std::pair<int, int32_t>>{{206, 4}, {208, 1}, {207, 2}}));
  std::vector<std::string> lines;
  for (const rt::Screen& f : term_->frames) lines.push_back(messageLine(f));
  // Three of the six tags in the file belong to this user and table, and only those are counted.
  const std::vector<std::string> want = {"Clearing Tags: 1", "Clearing Tags: 2", "Clearing Tags: 3"};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(TAG_(op::IsTagged, LogTable, 1), "");

  // Nothing to clear: no window at all.
  keys("");
  (void)TAG_(op::ClearTable, LogTable);
  // This relies on keys("") having dropped the frames of the first clear.
  EXPECT_TRUE(term_->frames.empty());
  EXPECT_EQ(tagsInFile().size(), 3u);
}

TEST_F(TagSetTest, ClearingEveryTableCountsTablesInScanOrder) {
  addForeignTag(tags::UserNumber, 40, 4);
  addForeignTag(tags::UserNumber, 40, 5);
  addForeignTag(tags::UserNumber, 90, 1);
  addForeignTag(1, 40, 6);
  keys("");
  (void)TAG_(op::ClearAll);
  std::vector<std::string> lines;
  for (const rt::Screen& f : term_->frames) lines.push_back(messageLine(f));
  // Tables are numbered as they are met, not by their own numbers: 40 is shown as 1 and 90 as 2.
  // The tag count runs on across tables, so the single tag of table 90 is number 3. The other
  // user's tag in table 40 is neither counted nor removed.
  const std::vector<std::string> want = {"Clearing Table 1, Tags 1", "Clearing Table 1, Tags 2",
                                         "Clearing Table 2, Tags 3"};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(tagsInFile(), (std::vector<std::pair<int, int32_t>>{{40, 6}}));
}

TEST_F(TagSetTest, FirstAndNextGoThroughOneTableInSortValueOrder) {
  EXPECT_EQ(TAG_(op::First, LogTable), "");
  (void)TAG_(op::Tag, LogTable, 30, "B");
  (void)TAG_(op::Tag, LogTable, 10, "C");
  (void)TAG_(op::Toggle, LogTable, 20, "A");
  addForeignTag(tags::UserNumber, 208, 1);
  // The values A, B and C belong to records 20, 30 and 10, so the scan follows neither the record
  // numbers nor the order of tagging. The result is the record number as text.
  EXPECT_EQ(TAG_(op::First, LogTable), "20");
  EXPECT_EQ(TAG_(op::Next), "30");
  EXPECT_EQ(TAG_(op::Next), "10");
  EXPECT_EQ(TAG_(op::Next), "") << "the next table's tag is not this table's";
  EXPECT_EQ(TAG_(op::First, 208), "1");
  EXPECT_EQ(TAG_(op::Next), "") << "at the end of the file";
  // Tagging again takes the new value.
  (void)TAG_(op::Tag, LogTable, 10, "0");
  // "0" sorts before "A", so record 10 moves from last to first; had it kept "C", the answer would
  // still be "20".
  EXPECT_EQ(TAG_(op::First, LogTable), "10");
}

TEST_F(TagSetTest, EveryCallerOfTheLogTableGetsOneStoredNumber) {
  EXPECT_EQ(tags::storedTable(LogTable), 207);
  // A number that is already the stored one maps to itself, so a tag set through LogTable is found
  // through 207.
  EXPECT_EQ(tags::storedTable(207), 207);
  (void)TAG_(op::Tag, LogTable, 1);
  EXPECT_EQ(TAG_(op::IsTagged, 207, 1), Mark);
  EXPECT_EQ(tagsInFile(), (std::vector<std::pair<int, int32_t>>{{207, 1}}));
}

TEST_F(TagSetTest, ABatchIsWrittenWhenItEnds) {
  (void)TAG_(op::BeginBatch);
  for (int32_t r = 1; r <= 50; ++r) (void)TAG_(op::Toggle, LogTable, r);
  // Record 50 was tagged within the same unfinished batch, and the toggle must see that tag to
  // take it off. That leaves 49 of the 50.
  EXPECT_EQ(TAG_(op::Toggle, LogTable, 50), "");
  (void)TAG_(op::EndBatch);
  EXPECT_EQ(tagsInFile().size(), 49u);
  EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
  // Outside a batch a single tag is written at once.
  (void)TAG_(op::Tag, LogTable, 50);
  // The other station sees the tag with no EndBatch in between, so the single call must have
  // committed it.
  EXPECT_EQ(tagsInFile().size(), 50u);
}

TEST_F(TagSetTest, OpenCreatesAMissingTagFile) {
  data::TF_FILE.close();
  std::filesystem::remove("TagFile_.DAT");
  // An empty result alone would not show that the file was made, so the checks below look at the
  // open state, the disk and a first tag.
  EXPECT_EQ(TAG_(op::Open), "");
  EXPECT_TRUE(data::TF_FILE.isOpen());
  EXPECT_TRUE(std::filesystem::exists("TagFile_.DAT"));
  EXPECT_EQ(TAG_(op::Tag, LogTable, 4), Mark);
}

using TagSetDeathTest = TagSetTest;

TEST_F(TagSetDeathTest, AnOperationOutsideOneToElevenEndsTheProgram) {
  // In this style the child process starts the test program afresh and runs this test again up to
  // the exit check, instead of going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The codes just below and just above the valid range of 1 to 11.
  for (uint8_t code : {uint8_t{0}, uint8_t{12}}) {
    SCOPED_TRACE(static_cast<int>(code));
    keys("Enter");
    // EXPECT_EXIT matches its pattern against the child's stderr, while the message appears only
    // on the scripted screen, so the bottom row of each frame is copied there.
    term_->onPresent = [](const rt::Screen& s) {
      std::fprintf(stderr, "row25[%s]\n", rt::clip(s.rowText(25)).c_str());
    };
    EXPECT_EXIT((void)TAG_(code, LogTable, 1), ::testing::ExitedWithCode(1), "Invalid Call To Tag_\\(\\)");
  }
}

}  // namespace
}  // namespace tagtest
