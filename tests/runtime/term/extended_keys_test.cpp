// The extended key protocol chosen from the terminal's answers to the start-up query.
#include "runtime/term/extended_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rt::ExtendedKeys;
using rt::TerminalReport;

// Order decides here: a kitty answer counts only when it comes before the attributes. Once the
// attributes lead the list, ModifyOtherKeys is settled even during the wait, and a kitty answer
// behind them changes nothing.
TEST(ExtendedKeys, TheKittyAnswerBeforeTheDeviceAttributesChoosesTheKittyProtocol) {
  constexpr TerminalReport Kitty = TerminalReport::KittyKeyboardFlags;
  constexpr TerminalReport Attributes = TerminalReport::DeviceAttributes;
  struct Row {
    const char* id;
    std::vector<TerminalReport> answers;
    ExtendedKeys waiting;  // while the wait goes on
    ExtendedKeys over;     // once it is over
  };
  const Row rows[] = {
      {"no answer yet, or a silent terminal", {}, ExtendedKeys::Undecided, ExtendedKeys::ModifyOtherKeys},
      {"the attributes only (xterm, VTE, rxvt, tmux)",
       {Attributes},
       ExtendedKeys::ModifyOtherKeys,
       ExtendedKeys::ModifyOtherKeys},
      {"kitty, then the attributes", {Kitty, Attributes}, ExtendedKeys::Kitty, ExtendedKeys::Kitty},
      {"kitty, the attributes still to come", {Kitty}, ExtendedKeys::Undecided, ExtendedKeys::Kitty},
      {"a kitty answer after the attributes",
       {Attributes, Kitty},
       ExtendedKeys::ModifyOtherKeys,
       ExtendedKeys::ModifyOtherKeys},
      {"the attributes twice", {Attributes, Attributes}, ExtendedKeys::ModifyOtherKeys, ExtendedKeys::ModifyOtherKeys},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Both calls get the same answers and differ only in the flag that says the wait is over. The
    // two columns part only where the attributes have not come: {Kitty} is Undecided while waiting
    // and Kitty afterwards, an empty list Undecided and then ModifyOtherKeys.
    EXPECT_EQ(rt::chooseExtendedKeys(r.answers, false), r.waiting);
    EXPECT_EQ(rt::chooseExtendedKeys(r.answers, true), r.over);
  }
}

}  // namespace
