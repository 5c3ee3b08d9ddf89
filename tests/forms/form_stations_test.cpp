// The log-entry form against a second station that changes, changes and restores, or
// deletes the entry between the form's read and its save, on either back end.
#include <gtest/gtest.h>

#include "forms/ed_view.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/screen.h"
#include "shell/globals.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/on_each_backend.h"

namespace formtest {
namespace {

constexpr int MessageRow = 7, MessageCol = 26;  // window row 2, column 18
constexpr int ProjectRow = 10, FieldCol = 20;   // window row 5, column 12
// Project, client, date, hours and job sit on rows 10 to 14, so three Enters lead from the project
// to the hours.
constexpr int HoursRow = 13, JobRow = 14;

// Keys that change the hours to 12.50, leaving the cursor in the hours field.
constexpr const char* TypeHours = "Enter Enter Enter \"12.50\"";

// Runs the log-entry form on the first of two entries while a Station plays the second user. The
// other...() helpers only build the work; the key script runs it later, between the form's read
// and its save. The second entry is there to show that nothing else on the file is touched.
class StationTest : public support::OnEachBackend<FormTest> {
 protected:
  void SetUp() override {
    OnEachBackend::SetUp();
    // A skip or fatal failure in the base set-up returns from that function only, so it is checked
    // here before any entry is added.
    if (IsSkipped() || HasFatalFailure()) return;
    first_ = addEntry("PRJ1", "CLI1", "ORIGINAL WORK", 100);
    second_ = addEntry("PRJ2", "CLI2", "OTHER WORK", 200);
    // Adding the second entry left its data in data::LOG, so the first is read back for the form
    // to work on.
    readEntry(first_);
  }

  // Another station's work on the first entry.
  std::function<void()> otherChanges() {
    // An ASSERT inside the lambda returns from the lambda only; the failure is recorded and the
    // test goes on.
    return [this] {
      Station<data::LogRecord> other(data::LOG_FILE);
      other.file().get(first_);
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
      other.record.JOB.set("OTHER STATION");
      other.record.HOURS.set(300);
      other.file().put();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    };
  }
  std::function<void()> otherChangesAndRestores() {
    return [this] {
      Station<data::LogRecord> other(data::LOG_FILE);
      other.file().get(first_);
      // The whole record is copied before the change and put back after a second read. The file is
      // written twice but ends with its first contents, so only a comparison by content finds no
      // difference.
      const data::LogRecord original = other.record;
      other.record.JOB.set("FOR A MOMENT");
      other.file().put();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
      other.file().get(first_);
      other.record = original;
      other.file().put();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    };
  }
  std::function<void()> otherDeletes() {
    return [this] {
      Station<data::LogRecord> other(data::LOG_FILE);
      other.file().get(first_);
      other.file().remove();
      ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    };
  }
  // Whether another station can hold and rewrite `n` at once (the form holds nothing).
  bool otherCanWrite(int32_t n) {
    Station<data::LogRecord> other(data::LOG_FILE);
    other.file().hold(0);
    other.file().get(n);
    // False covers both an entry that is held elsewhere and one that is no longer there.
    if (rt::errorCode() != 0) return false;
    other.file().put();
    return rt::errorCode() == 0;
  }
  std::string message(const rt::Screen& s) const {
    const std::string line = rt::clip(text(s, MessageRow, MessageCol, 30));
    const size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? "" : line.substr(start);
  }
  bool asksLoseChanges(const rt::Screen& s) const { return text(s, 14, 31, 16) == " Lose Changes ? "; }
  data::LogRecord stored(int32_t n) {
    for (const auto& [number, record] : entries()) {
      if (number == n) return record;
    }
    // A missing entry is reported as a failure and a default record is returned, so the caller's
    // remaining checks still run.
    ADD_FAILURE() << "no entry " << n;
    return {};
  }
  // The entry must already be in data::LOG and the keys queued, as this sets only the action
  // before the call.
  void runForm(int16_t action) {
    g::ActionCode = action;
    ED_VIEW();
  }

  int32_t first_ = 0, second_ = 0;
};

TEST_P(StationTest, AChangeByAnotherStationIsShownAndTakenAsTheBaseline) {
  // TypeHours is 8 keys, so F10 is key 9. The conflict is on the screen when key 10 (the first
  // Ctrl-Esc) is read, and the question about the changes when key 11 is.
  const size_t saveKey = keyCount(TypeHours) + 1;
  bool holdReleased = false;
  keysWithStation(TypeHours, otherChanges(), "F10 Ctrl-Esc Ctrl-Esc");
  // The hold is probed while the conflict message waits for a key, which is when a hold left in
  // place would block the other station.
  alsoBeforeKey(saveKey + 1, [&] { holdReleased = otherCanWrite(first_); });
  runForm(g::action::Change);

  const rt::Screen& afterConflict = term_->screenAtKey(saveKey + 1);
  EXPECT_EQ(message(afterConflict), "Changed By Another Station!");
  EXPECT_EQ(text(afterConflict, JobRow, FieldCol, 13), "OTHER STATION");
  // 300 hundredths, right-aligned in five cells; the typed 12.50 has been replaced.
  EXPECT_EQ(text(afterConflict, HoursRow, FieldCol, 5), " 3.00");
  EXPECT_EQ(afterConflict.cursorRow(), ProjectRow) << "cursor on the first data field";
  EXPECT_EQ(term_->beeps(), 1);
  EXPECT_TRUE(holdReleased);
  // The changes-made flag survived the conflict: leaving asks first.
  EXPECT_TRUE(asksLoseChanges(term_->screenAtKey(saveKey + 2)));
  EXPECT_EQ(term_->script().pending(), 0u);
  EXPECT_EQ(term_->script().extraKeys(), 0);

  EXPECT_EQ(g::ActionCode, g::action::Change);
  EXPECT_EQ(data::LOG.JOB.str(), "OTHER STATION") << "the buffer holds the other version";
  const data::LogRecord onFile = stored(first_);
  EXPECT_EQ(onFile.JOB.str(), "OTHER STATION");
  EXPECT_EQ(onFile.HOURS.get(), 300);
  EXPECT_TRUE(g::FormMessage.blank());
}

TEST_P(StationTest, SavingAgainAfterAConflictWritesOverTheOtherVersion) {
  // The conflict put the cursor back on the project, so ZZ goes there. The second F10 succeeds
  // because the version just shown is now what the save compares with.
  keysWithStation(TypeHours, otherChanges(), "F10 \"ZZ\" F10");
  runForm(g::action::Change);
  EXPECT_EQ(g::ActionCode, 0);
  EXPECT_EQ(data::LOG_FILE.pointer(), first_);
  const data::LogRecord onFile = stored(first_);
  EXPECT_EQ(onFile.PROJECT.str(), "ZZ");
  EXPECT_EQ(onFile.JOB.str(), "OTHER STATION");
  EXPECT_EQ(onFile.HOURS.get(), 300) << "the operator's hours went with the conflict";
  // Still two entries: the save rewrote the first one and did not add another.
  EXPECT_EQ(entries().size(), 2u);
}

TEST_P(StationTest, AChangeThatWasRestoredIsNoConflict) {
  keysWithStation(TypeHours, otherChangesAndRestores(), "F10");
  runForm(g::action::Change);
  EXPECT_EQ(g::ActionCode, 0);
  EXPECT_EQ(term_->beeps(), 0);
  // Each captured screen is checked, so a conflict message that showed only briefly would be
  // caught too.
  for (const rt::Screen& s : term_->screens()) EXPECT_NE(message(s), "Changed By Another Station!");
  EXPECT_EQ(stored(first_).HOURS.get(), 1250);
  EXPECT_EQ(stored(first_).JOB.str(), "ORIGINAL WORK");
}

TEST_P(StationTest, AChangedEntryThatAnotherStationDeletedIsAddedAgain) {
  keysWithStation(TypeHours, otherDeletes(), "F10");
  runForm(g::action::Change);
  EXPECT_EQ(g::ActionCode, 0);
  EXPECT_FALSE(errorLogExists());
  const auto all = entries();
  ASSERT_EQ(all.size(), 2u);
  // The entry is found by the file's position after the save, since an added entry need not get
  // its old number back.
  const int32_t added = data::LOG_FILE.pointer();
  const data::LogRecord onFile = stored(added);
  // The project was not typed, so it comes from the form's buffer: the entry is written whole and
  // not just its changed field.
  EXPECT_EQ(onFile.PROJECT.str(), "PRJ1");
  EXPECT_EQ(onFile.HOURS.get(), 1250);
  EXPECT_EQ(stored(second_).PROJECT.str(), "PRJ2");
  EXPECT_TRUE(otherCanWrite(added)) << "no hold left behind";
}

TEST_P(StationTest, ADeleteWhoseEntryIsAlreadyGoneRemovesNothingElse) {
  // With no keys typed first, the other station deletes just before key 1, after the form has
  // shown the entry; Enter then confirms a delete with nothing left to remove.
  keysWithStation("", otherDeletes(), "Enter");
  runForm(g::action::Delete);
  EXPECT_EQ(g::ActionCode, 0) << "the delete is done";
  EXPECT_EQ(term_->beeps(), 0);
  EXPECT_FALSE(errorLogExists()) << "it ends quietly";
  const auto all = entries();
  ASSERT_EQ(all.size(), 1u);
  // The remaining entry must be the second one: a delete that misses its target must not fall on a
  // neighbour.
  EXPECT_EQ(all.front().first, second_);
  EXPECT_TRUE(otherCanWrite(second_)) << "the hold was released";
  EXPECT_TRUE(g::FormMessage.blank());
}

TEST_P(StationTest, ADeleteOfAChangedEntryIsRefused) {
  // Enter is key 1 and is refused, so the screen at key 2 holds the conflict. One Ctrl-Esc is
  // enough here, while a form with typed changes needs two.
  keysWithStation("", otherChanges(), "Enter Ctrl-Esc");
  runForm(g::action::Delete);
  const rt::Screen& afterConflict = term_->screenAtKey(2);
  EXPECT_EQ(message(afterConflict), "Changed By Another Station!");
  EXPECT_EQ(text(afterConflict, JobRow, FieldCol, 13), "OTHER STATION");
  EXPECT_EQ(term_->beeps(), 1);
  EXPECT_EQ(g::ActionCode, g::action::Delete) << "nothing typed: Ctrl-Esc leaves at once";
  EXPECT_FALSE(asksLoseChanges(term_->screenAtKey(2)));
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(stored(first_).JOB.str(), "OTHER STATION");
  EXPECT_TRUE(otherCanWrite(first_));
}

ON_EACH_BACKEND(StationTest);

}  // namespace
}  // namespace formtest
