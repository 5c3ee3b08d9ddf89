// The log-entry form when its save fails under the hold: the re-read of the record or the
// write fails on the disk. The hold ends before the failure is shown (the warning waits for
// the operator), nothing is written, another station can hold the record meanwhile, and the
// operator's next save goes through.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "forms/ed_view.h"
#include "runtime/base/errors.h"
#include "shell/globals.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/vfs_shim.h"

namespace formtest {
namespace {

class HoldFaultTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (HasFatalFailure()) return;
    first_ = addEntry("PRJ1", "CLI1", "ORIGINAL WORK", 100);
    second_ = addEntry("PRJ2", "CLI2", "OTHER WORK", 200);
    // The form's own connection goes through the shim: the file is opened again while it lives.
    shim_.emplace();
    data::LOG_FILE.close();
    data::LOG_FILE.share();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    readEntry(first_);
  }
  void TearDown() override {
    data::LOG_FILE.close();
    shim_.reset();
    FormTest::TearDown();
  }

  // Whether another station can hold and rewrite `n` at once.
  bool otherCanWrite(int32_t n) {
    Station<data::LogRecord> other(data::LOG_FILE);
    other.file().hold(0);
    other.file().get(n);
    if (rt::errorCode() != 0) return false;
    other.file().put();
    return rt::errorCode() == 0;
  }
  data::LogRecord stored(int32_t n) {
    for (const auto& [number, record] : entries()) {
      if (number == n) return record;
    }
    ADD_FAILURE() << "no entry " << n;
    return {};
  }

  std::optional<support::VfsShim> shim_;
  int32_t first_ = 0, second_ = 0;
};

TEST_F(HoldFaultTest, AReReadOrAWriteThatFailsUnderTheHoldEndsTheHoldBeforeTheWarning) {
  enum class Fails { ReRead, Write };
  struct Row {
    const char* id;
    Fails fails;
    const char* typeHours;  // keys that change the hours, leaving the cursor in that field
    int64_t hours;
  };
  const Row rows[] = {{"re-read", Fails::ReRead, "Enter Enter Enter \"12.50\"", 1250},
                      {"write", Fails::Write, "Enter Enter Enter \" 7.25\"", 725}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    bool failingReads = false;
    // F10 (the save) is key 5; the warning of the failure reads key 6; then the save again.
    const size_t saveKey = keyCount(r.typeHours) + 1;
    keys(std::string(r.typeHours) + " F10 \"x\" F10");
    alsoBeforeKey(saveKey, [&] {
      if (r.fails == Fails::Write) {
        shim_->failWrites(true);
        return;
      }
      // Another station's commit first, so that the form's hold must read the file again;
      // every read fails from the moment the hold has the file.
      ASSERT_TRUE(otherCanWrite(second_));
      shim_->onLock = [&](const support::VfsShim::File& f, int level) {
        if (f.mainDb() && level == SQLITE_LOCK_RESERVED) failingReads = true;
        return SQLITE_OK;
      };
      shim_->onRead = [&](const support::VfsShim::File&) { return failingReads ? SQLITE_IOERR_READ : SQLITE_OK; };
    });
    bool freeDuringWarning = false;
    alsoBeforeKey(saveKey + 1, [&] {
      shim_->failWrites(false);
      shim_->onLock = nullptr;
      shim_->onRead = nullptr;
      failingReads = false;
      freeDuringWarning = otherCanWrite(first_);
    });
    readEntry(first_);
    g::ActionCode = g::action::Change;
    ED_VIEW();

    EXPECT_TRUE(freeDuringWarning) << "the hold was kept while the warning waited";
    EXPECT_TRUE(errorLogExists()) << "the failure was reported";
    EXPECT_EQ(std::filesystem::file_size(dir_ / "ERROR.LOG"), 70u) << "one failure, and the retry clean";
    EXPECT_EQ(g::ActionCode, 0) << "the second save wrote the entry";
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    EXPECT_EQ(stored(first_).HOURS.get(), r.hours);
    EXPECT_EQ(stored(first_).JOB.str(), "ORIGINAL WORK");
    EXPECT_TRUE(otherCanWrite(first_)) << "no hold left behind";
    readEntry(first_);
    std::filesystem::remove(dir_ / "ERROR.LOG");
  }
}

}  // namespace
}  // namespace formtest
