// The screen recorder: which screen it keeps for each key, and when the actions given for a
// key run.
#include "tests/support/screen_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/term/screen.h"

namespace support {
namespace {

TEST(ScreenRecorder, ActionsRunJustBeforeTheirKeyAndPausesAreNoKeys) {
  const std::string script = "\"a\" Pause \"b\" \"c\"";
  EXPECT_EQ(ScreenRecorder::keyCount(script), 3u);
  ScreenRecorder term(script);
  std::vector<std::string> events;
  term.beforeKey(2, [&] { events.push_back("first for b"); });
  term.beforeKey(2, [&] {
    events.push_back("second for b");
    // Given while the actions of key 2 are still running, so it grows the list that readKey() is
    // walking; it must still wait for key 3.
    term.beforeKey(3, [&] { events.push_back("given for c"); });
  });
  // The script has three keys, so key 9 is never reached and this action must leave no event.
  term.beforeKey(9, [&] { events.push_back("never"); });
  for (int i = 0; i < 3; ++i) {
    const int code = term.readKey(-1);  // a read without limit skips the Pause
    events.push_back(std::string("key ") + static_cast<char>(code));
  }
  EXPECT_EQ(events,
            (std::vector<std::string>{"key a", "first for b", "second for b", "key b", "given for c", "key c"}));
  EXPECT_EQ(term.keysRead(), 3u);
}

TEST(ScreenRecorder, AnActionLeavesTheErrorStateAsItFoundIt) {
  // Both directions: one action sets error 35 where there was none, the other clears an error 33
  // that was there. Each time the state from before the key must come back.
  struct Row {
    const char* id;
    int before;  // error code before the key (0: none)
    int byAction;
  } rows[] = {{"a failing action", 0, 35}, {"a succeeding action", 33, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ScreenRecorder term("Enter");
    term.beforeKey(1, [&] {
      if (r.byAction != 0)
        rt::fail(r.byAction, "by the action");
      else
        rt::clearError();
    });
    if (r.before != 0)
      rt::fail(r.before, "before");
    else
      rt::clearError();
    term.readKey(-1);
    EXPECT_EQ(rt::errorCode(), r.before);
    EXPECT_EQ(rt::errorText(), r.before ? "before" : "");
  }
  // The last row ends with error 33 restored, which would otherwise outlive this test.
  rt::clearError();
}

TEST(ScreenRecorder, KeepsTheScreenShownAtEachKeyAndEveryFrame) {
  ScreenRecorder term("Enter Esc");
  int seen = 0;
  term.onPresent = [&](const rt::Screen&) { ++seen; };
  rt::Screen s;
  for (const char* shown : {"one", "two", "three"}) {
    s.put(1, 1, shown, 0x07);
    term.present(s);
    // No key is read on "two", so it counts as a frame but not as a screen at a key: three frames,
    // two screens.
    if (std::string(shown) != "two") term.readKey(-1);
  }
  EXPECT_EQ(seen, 3);
  ASSERT_EQ(term.frames.size(), 3u);
  // The same Screen object was since overwritten with "three", so finding "two" here shows that
  // the frame was kept as a copy.
  EXPECT_EQ(term.frames[1].rowText(1).substr(0, 3), "two");
  ASSERT_EQ(term.screens().size(), 2u);
  EXPECT_EQ(term.screenAtKey(1).rowText(1).substr(0, 5), "one  ");
  EXPECT_EQ(term.screenAtKey(2).rowText(1).substr(0, 5), "three");
  EXPECT_EQ(term.last().rowText(1).substr(0, 5), "three");
}

}  // namespace
}  // namespace support
