// The progress counter of the batch runs: what it draws and presents, and when.
#include "shell/progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/message_window.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

class ProgressTest : public ShellTest {
 protected:
  // The interval is static and holds for all counters, so it goes back to 50 ms before other tests
  // run.
  void TearDown() override {
    shell::ProgressCounter::setInterval(std::chrono::milliseconds(50));
    ShellTest::TearDown();
  }
  // The counts drawn, and the screens presented, while `run` counts.
  void run(std::chrono::milliseconds interval, int64_t upTo, bool callFinish) {
    shell::ProgressCounter::setInterval(interval);
    keys("");
    drawn_.clear();
    // Declared outside the block so that it outlives the counter, whose destructor may still draw
    // into it.
    shell::MessageWindow window;
    {
      shell::ProgressCounter counter([&](int64_t n) {
        drawn_.push_back(n);
        window.writeLine("Tagging All: " + std::to_string(n), 'C');
      });
      for (int64_t n = 1; n <= upTo; ++n) counter.count(n);
      if (callFinish) counter.finish();
      // Read while the counter lives, so a count drawn by its destructor is missing here;
      // presented_ is taken after the block and includes it.
      lastShown_ = text(term_->last(), 25);
    }
    presented_ = term_->frames.size();
  }
  std::vector<int64_t> drawn_;
  std::string lastShown_;
  size_t presented_ = 0;
};

TEST_F(ProgressTest, EveryCountIsDrawnWithoutAnInterval) {
  run(std::chrono::milliseconds(0), 5, true);
  EXPECT_EQ(drawn_, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(presented_, 5u) << "finish draws nothing already shown";
}

TEST_F(ProgressTest, ALongRunDrawsTheFirstAndTheLastCountInFull) {
  struct Row {
    const char* id;
    bool callFinish;
  } rows[] = {{"finish", true}, {"going out of scope", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // An hour does not pass during the run, so 1 is drawn at once and 2 to 39999 are skipped.
    // 40000 comes from finish() or, without it, from the destructor.
    run(std::chrono::hours(1), 40000, r.callFinish);
    EXPECT_EQ(drawn_, (std::vector<int64_t>{1, 40000}));
    if (r.callFinish) { EXPECT_NE(lastShown_.find("Tagging All: 40000"), std::string::npos) << lastShown_; }
    EXPECT_EQ(presented_, 2u);
  }
}

TEST_F(ProgressTest, NothingCountedDrawsNothing) {
  // finish() is called with no count to show and must not draw a 0.
  run(std::chrono::milliseconds(0), 0, true);
  EXPECT_TRUE(drawn_.empty());
  EXPECT_EQ(presented_, 0u);
}

}  // namespace
}  // namespace shelltest
