// The keys of the tagging table as real terminals send them: the Ctrl letters as control
// bytes (Ctrl-D, Ctrl-S and Ctrl-Q among them, which the raw mode keeps from the terminal
// driver), and the Alt letters as Esc-prefixed Meta, in xterm's modifyOtherKeys form and in the
// kitty keyboard protocol's form (tmux sends one of the last two with extended keys on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/term/keydecoder.h"
#include "runtime/term/keys.h"

namespace {

namespace key = rt::key;

std::vector<int> decode(std::string_view bytes) {
  rt::KeyDecoder d;
  std::vector<int> out;
  for (char c : bytes) {
    d.feed(static_cast<uint8_t>(c));
    while (d.ready()) out.push_back(d.take());
  }
  d.tick();
  while (d.ready()) out.push_back(d.take());
  return out;
}

TEST(TagTableKeys, EveryFormOfTheTableKeysDecodes) {
  struct Case {
    const char* id;
    std::string bytes;
    int key;
  } cases[] = {
      {"ctrl-t", "\x14", key::ctrl('T')},
      {"ctrl-u", "\x15", key::ctrl('U')},
      {"ctrl-f", "\x06", key::ctrl('F')},
      {"ctrl-d", "\x04", key::CtrlD},
      {"ctrl-r", "\x12", key::CtrlR},
      {"ctrl-s", "\x13", key::ctrl('S')},
      {"ctrl-q", "\x11", key::ctrl('Q')},
      {"meta alt-t", "\x1bt", key::alt('T')},
      {"meta alt-u", "\x1bu", key::alt('U')},
      {"meta alt-f",
       "\x1b"
       "f",
       key::alt('F')},
      {"mok alt-t", "\x1b[27;3;116~", key::alt('T')},
      {"mok alt-u", "\x1b[27;3;117~", key::alt('U')},
      {"mok alt-f", "\x1b[27;3;102~", key::alt('F')},
      {"kitty alt-t", "\x1b[116;3u", key::alt('T')},
      {"kitty alt-u", "\x1b[117;3u", key::alt('U')},
      {"kitty alt-f", "\x1b[102;3u", key::alt('F')},
      {"kitty ctrl-d", "\x1b[100;5u", key::CtrlD},
      {"mok ctrl-r", "\x1b[27;5;114~", key::CtrlR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(decode(c.bytes), std::vector<int>{c.key});
  }
  static_assert(key::alt('T') == 1108 && key::alt('U') == 1109 && key::alt('F') == 1094);
  static_assert(key::ctrl('T') == 596 && key::ctrl('U') == 597 && key::ctrl('F') == 582 && key::CtrlD == 580 &&
                key::CtrlR == 594);
}

}  // namespace
