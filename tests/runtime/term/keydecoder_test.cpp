// The key decoder: raw terminal bytes to key codes.
#include "runtime/term/keydecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/term/keys.h"

namespace {

namespace key = rt::key;

// Decodes `input`; a '|' in it stands for a time-out tick.
std::vector<int> decode(std::string_view input) {
  // A decoder of its own for each call, so a sequence left half finished by one case cannot leak
  // into the next.
  rt::KeyDecoder d;
  std::vector<int> out;
  // Because '|' is turned into a tick, the tables cannot use it as a typed character.
  for (char c : input) {
    if (c == '|')
      d.tick();
    else
      d.feed(static_cast<uint8_t>(c));
    while (d.ready()) out.push_back(d.take());
  }
  // Input still waiting at the end is not forced out: "\x1b" alone gives an empty list, and only
  // "\x1b|" gives Esc.
  return out;
}

struct Case {
  const char* id;
  // A std::string, so that a row can hold a NUL byte; such a row must pass its length, as
  // "no-code-controls" does with 6, or the literal would end at the NUL.
  std::string bytes;  // '|' marks a time-out tick
  std::vector<int> keys;
};

// Each case is decoded twice, through the single-byte feed with ready() and through the
// string_view feed with take() alone, so the two ways in and the two ways of draining are held to
// the same result.
void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(decode(c.bytes), c.keys);
    // The same bytes one at a time through separate feeds must decode the same.
    rt::KeyDecoder d;
    // This drain stops at the 0 that take() returns when no key is left, which is why 0 cannot
    // serve as a key code.
    std::vector<int> split;
    for (char b : c.bytes) {
      if (b == '|')
        d.tick();
      else
        d.feed(std::string_view(&b, 1));
      while (int k = d.take()) split.push_back(k);
    }
    EXPECT_EQ(split, c.keys);
  }
}

TEST(KeyDecoder, PlainKeysAndCharacters) {
  // A control letter's code is 576 plus its byte: 0x01 gives 577, 0x13 gives 595, 0x1a gives 602.
  // Tab, Enter and Backspace have keys of their own instead. A character without a key code, such
  // as the euro sign, vanishes with all its bytes, while a broken one loses only its own bytes: in
  // "\xc3" "a\xa9" "b" both letters survive. The literals are split because a hex escape would
  // otherwise swallow a following letter such as 'a' or 'b'.
  runTable({
      {"ascii", "aZ 9~", {'a', 'Z', ' ', '9', '~'}},
      {"enter-cr", "\r", {key::Enter}},
      {"enter-lf", "\n", {key::Enter}},
      {"tab", "\t", {key::Tab}},
      {"backspace-del", "\x7f", {key::Backspace}},
      {"backspace-bs", "\x08", {key::Backspace}},
      {"ctrl-letters", "\x01\x03\x04\x12\x13\x1a", {577, key::CtrlC, key::CtrlD, key::CtrlR, 595, 602}},
      {"no-code-controls", std::string("\x00\x1c\x1d\x1e\x1fx", 6), {'x'}},
      {"utf8-e-acute", "\xc3\xa9", {0x82}},
      {"utf8-box", "\xe2\x95\x90", {0xCD}},
      {"utf8-pound", "\xc2\xa3", {0x9C}},
      {"utf8-no-byte-dropped",
       "a\xe2\x82\xac"
       "b",
       {'a', 'b'}},                                             // euro sign
      {"utf8-four-bytes-dropped", "\xf0\x9f\x98\x80x", {'x'}},  // emoji
      {"utf8-broken-resyncs",
       "\xc3"
       "a\xa9"
       "b",
       {'a', 'b'}},
      {"utf8-overlong-dropped", "\xc0\xaf\xe0\x80\xafz", {'z'}},
      {"utf8-cut-by-tick", "\xe2\x95|x", {'x'}},
  });
}

TEST(KeyDecoder, EscapeAndAlt) {
  // ESC is both a key and the start of a sequence, so alone it yields nothing until a tick. ESC O
  // is just as ambiguous, Alt-O or the start of an SS3 key; a tick or a byte that cannot continue
  // it, such as Enter, settles it as Alt-O. Alt letters are folded to upper case, Alt with a digit
  // is dropped whole, and ESC before Enter or a UTF-8 character stays a separate Esc.
  runTable({
      {"lone-esc-waits-for-tick", "\x1b", {}},
      {"lone-esc", "\x1b|", {key::Esc}},
      {"esc-then-typing", "\x1b|a", {key::Esc, 'a'}},
      {"esc-esc", "\x1b\x1b|", {key::Esc, key::Esc}},
      {"esc-then-sequence", "\x1b\x1b[A", {key::Esc, key::Up}},
      {"alt-f",
       "\x1b"
       "f",
       {key::alt('F')}},
      {"alt-shift-t", "\x1bT", {key::alt('T')}},
      {"alt-o-by-tick", "\x1bO|", {key::alt('O')}},
      {"alt-o-then-enter", "\x1bO\r", {key::alt('O'), key::Enter}},
      {"alt-digit-swallowed",
       "\x1b"
       "5x",
       {'x'}},
      {"esc-then-enter", "\x1b\r", {key::Esc, key::Enter}},
      {"esc-then-utf8", "\x1b\xc3\xa9", {key::Esc, 0x82}},
  });
}

TEST(KeyDecoder, FunctionKeysInEveryForm) {
  // Function key n has the code 2048 + n, so F1 is 2049 and F10 is 2058. Modifiers are ignored:
  // "\x1b[21;5~" is still 2058. F11 and F12 have no code, and the 'x' after them shows that their
  // sequences are consumed to the last byte.
  runTable({
      {"xterm-f1-f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {2049, 2050, 2051, 2052}},
      {"xterm-f5-f10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {2053, 2054, 2055, 2056, 2057, 2058}},
      {"vt-rxvt-f1-f5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {2049, 2050, 2051, 2052, 2053}},
      {"linux-f1-f5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {2049, 2050, 2051, 2052, 2053}},
      {"csi-f1-f4", "\x1b[P\x1b[1;2Q\x1b[1R\x1b[S", {2049, 2050, 2051, 2052}},
      {"modified-f10", "\x1b[21;5~", {2058}},
      {"ss3-modified", "\x1bO5P", {2049}},
      {"f11-f12-swallowed", "\x1b[23~\x1b[24~x", {'x'}},
  });
}

TEST(KeyDecoder, EditingAndMovingKeys) {
  // The modifier parameter is 1 plus a bit sum, with Shift 1, Alt 2 and Ctrl 4, so 5 is Ctrl and 6
  // is Ctrl with Shift. Here Ctrl matters for the page keys alone; a modified arrow is the plain
  // arrow. rxvt marks Ctrl by the final '^' and Shift by '$'. Keypad finals lie 0x40 above their
  // character: 'p' (0x70) is '0' (0x30), and 'M' (0x4D) is Enter (0x0D).
  runTable({
      {"ins-del", "\x1b[2~\x1b[3~", {key::Ins, key::Del}},
      {"home", "\x1b[1~\x1b[H\x1bOH\x1b[7~", {key::Home, key::Home, key::Home, key::Home}},
      {"end", "\x1b[4~\x1b[F\x1bOF\x1b[8~", {key::End, key::End, key::End, key::End}},
      {"pages", "\x1b[5~\x1b[6~", {key::PgUp, key::PgDn}},
      {"ctrl-pages", "\x1b[5;5~\x1b[6;5~", {key::CtrlPgUp, key::CtrlPgDn}},
      {"ctrl-shift-pages", "\x1b[5;6~\x1b[6;6~", {key::CtrlPgUp, key::CtrlPgDn}},
      {"shift-pages-plain", "\x1b[5;2~\x1b[6;2~", {key::PgUp, key::PgDn}},
      {"rxvt-ctrl-pages", "\x1b[5^\x1b[6^", {key::CtrlPgUp, key::CtrlPgDn}},
      {"rxvt-shift-home", "\x1b[7$", {key::Home}},
      {"csi-arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {key::Up, key::Down, key::Right, key::Left}},
      {"ss3-arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {key::Up, key::Down, key::Right, key::Left}},
      {"modified-arrows", "\x1b[1;5A\x1b[1;2D", {key::Up, key::Left}},
      {"rxvt-arrows", "\x1b[a\x1bOd", {key::Up, key::Left}},
      {"shift-tab", "\x1b[Z", {key::ShiftTab}},
      {"keypad-enter", "\x1bOM", {key::Enter}},
      {"keypad-digits", "\x1bOp\x1bOy\x1bOk", {'0', '9', '+'}},
  });
}

TEST(KeyDecoder, ExtendedKeyProtocols) {
  // Two spellings of the same keys: "27;modifier;code~" and "code;modifier u". They tell apart
  // what plain bytes cannot: Ctrl-Enter has code 13 and Ctrl-M code 109, though both are byte 0x0D
  // otherwise. Of colon-separated sub-parameters the first counts, so "99:67;5:1" reads as 99 with
  // 5, Ctrl-C.
  runTable({
      {"mok-ctrl-enter", "\x1b[27;5;13~", {key::CtrlEnter}},
      {"mok-ctrl-esc", "\x1b[27;5;27~", {key::CtrlEsc}},
      {"mok-ctrl-m", "\x1b[27;5;109~", {key::CtrlM}},
      {"mok-ctrl-i", "\x1b[27;5;105~", {key::ctrl('I')}},
      {"mok-shift-tab", "\x1b[27;2;9~", {key::ShiftTab}},
      {"mok-shift-letter", "\x1b[27;2;65~", {'A'}},
      {"csiu-ctrl-enter", "\x1b[13;5u", {key::CtrlEnter}},
      {"csiu-ctrl-esc", "\x1b[27;5u", {key::CtrlEsc}},
      {"csiu-ctrl-m", "\x1b[109;5u", {key::CtrlM}},
      {"csiu-plain-esc", "\x1b[27u", {key::Esc}},
      {"csiu-plain-enter", "\x1b[13u", {key::Enter}},
      {"csiu-ctrl-c", "\x1b[99;5u", {key::CtrlC}},
      {"csiu-ctrl-shift-u", "\x1b[117;6u", {key::ctrl('U')}},
      {"csiu-alt-t", "\x1b[116;3u", {key::alt('T')}},
      {"csiu-shift-letter", "\x1b[97;2u", {'A'}},
      {"csiu-backspace", "\x1b[127u\x1b[127;5u", {key::Backspace, key::Backspace}},
      {"csiu-sub-parameters", "\x1b[99:67;5:1u", {key::CtrlC}},
      {"csiu-unicode", "\x1b[233u", {0x82}},
      {"csiu-ctrl-digit-swallowed", "\x1b[49;5ux", {'x'}},
      {"csiu-caps-lock-swallowed", "\x1b[57358ux", {'x'}},
  });
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  // The plain character behind most sequences checks both ends at once: it would be missing if the
  // decoder read too far, and preceded by strays if it stopped too early. A sequence cut short by
  // ESC, a control byte or a tick is dropped, and what follows is decoded afresh.
  runTable({
      {"mouse-sgr", "\x1b[<0;12;5Mx", {'x'}},
      {"device-attributes", "\x1b[?62;22cx", {'x'}},
      {"kitty-flags-report", "\x1b[?1ux", {'x'}},
      {"focus", "\x1b[I\x1b[Ox", {'x'}},
      {"intermediates", "\x1b[1 qx", {'x'}},
      {"unknown-final", "\x1b[5;5Xx", {'x'}},
      {"unknown-tilde", "\x1b[99~x", {'x'}},
      {"paste-brackets", "\x1b[200~ab\x1b[201~", {'a', 'b'}},
      {"overlong", "\x1b[" + std::string(100, '1') + "~x", {'x'}},
      {"cut-by-esc", "\x1b[1;\x1b[A", {key::Up}},
      {"cut-by-control", "\x1b[1;\ry", {key::Enter, 'y'}},
      {"cut-by-tick", "\x1b[1;|z", {'z'}},
      {"linux-unknown", "\x1b[[Zx", {'x'}},
      {"ss3-unknown", "\x1bOzx", {'x'}},
  });
}

// The answers to the start-up query (the kitty protocol's flags, the primary device
// attributes) are reported in the order they came, between keys that still decode, and
// nothing else is taken for one.
TEST(KeyDecoder, TheTerminalsAnswersAreReportedNotTyped) {
  constexpr rt::TerminalReport Kitty = rt::TerminalReport::KittyKeyboardFlags;
  constexpr rt::TerminalReport Attributes = rt::TerminalReport::DeviceAttributes;
  struct Row {
    const char* id;
    std::string bytes;  // '|' marks a time-out tick
    std::vector<int> keys;
    std::vector<rt::TerminalReport> reports;
  };
  // The '?' is what makes an answer: "\x1b[c" without it is rxvt's shifted Right, and '>' marks
  // the secondary attributes, which are not reported. A kitty answer counts even without a flags
  // number. After the tick inside "\x1b[?6|2c" the rest is ordinary typing.
  const Row rows[] = {
      {"kitty", "\x1b[?1u\x1b[?62;22c", {}, {Kitty, Attributes}},
      {"kitty-no-flags", "\x1b[?u\x1b[?62c", {}, {Kitty, Attributes}},
      {"xterm-keys-around", "a\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c\x1b[13;5u", {'a', key::CtrlEnter}, {Attributes}},
      {"vte", "\x1b[?65;1;9c", {}, {Attributes}},
      {"secondary-attributes", "\x1b[>1;10;0cx", {'x'}, {}},
      {"mode-report", "\x1b[?2004;1$yx", {'x'}, {}},
      {"shift-right-rxvt", "\x1b[c", {key::Right}, {}},
      {"kitty-key", "\x1b[99;5u\x1b[27u", {key::CtrlC, key::Esc}, {}},
      {"cut-by-tick", "\x1b[?6|2c", {'2', 'c'}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // The second pass feeds single bytes and leaves `chunk` empty, so the feeds of `chunk` add
    // nothing there.
    for (const bool byteByByte : {false, true}) {
      rt::KeyDecoder d;
      std::vector<int> keys;
      std::vector<rt::TerminalReport> reports;
      std::string chunk;
      for (char b : r.bytes) {
        if (b == '|') {
          // The gathered bytes must go in before the tick, or the time-out would fall ahead of the
          // sequence it is meant to cut.
          d.feed(chunk);
          chunk.clear();
          d.tick();
        } else if (byteByByte) {
          d.feed(static_cast<uint8_t>(b));
        } else {
          chunk += b;
        }
      }
      d.feed(chunk);
      while (int k = d.take()) keys.push_back(k);
      // Reports are drained apart from keys, so a row fixes the order within each list but not
      // between a key and a report.
      for (rt::TerminalReport report; d.takeReport(report);) reports.push_back(report);
      EXPECT_EQ(keys, r.keys) << (byteByByte ? "byte by byte" : "whole");
      EXPECT_EQ(reports, r.reports) << (byteByByte ? "byte by byte" : "whole");
    }
  }
}

// pending() speaks of unfinished input, not of keys ready to take: it is already false after the
// 'A' while Up still waits. A tick ends both kinds of wait, but half a UTF-8 character, unlike a
// lone ESC, leaves no key behind.
TEST(KeyDecoder, PendingTellsTheCallerToTick) {
  rt::KeyDecoder d;
  EXPECT_FALSE(d.pending());
  d.feed("\x1b");
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.take(), 0);
  d.feed("[");
  EXPECT_TRUE(d.pending());
  d.feed("A");
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.take(), key::Up);
  d.feed("\xc3");
  EXPECT_TRUE(d.pending());
  d.tick();
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.take(), 0);
}

bool isKnownCode(int code) {
  static const std::set<int> named = {key::Esc,     key::Enter,     key::Backspace, key::Tab,     key::Home,
                                      key::Up,      key::PgUp,      key::Left,      key::Right,   key::End,
                                      key::Down,    key::PgDn,      key::Ins,       key::Del,     key::ShiftTab,
                                      key::CtrlEsc, key::CtrlEnter, key::CtrlPgUp,  key::CtrlPgDn};
  // Function keys stop at 10 because F11 and F12 are swallowed; a new key code must be added here
  // or the random test will reject it.
  return key::isCharacter(code) || named.count(code) != 0 || (code >= key::ctrl('A') && code <= key::ctrl('Z')) ||
         (code >= key::alt('A') && code <= key::alt('Z')) || (code >= key::fn(1) && code <= key::fn(10)) ||
         key::isControlChar(code);
}

TEST(KeyDecoder, AControlBytesGlyphIsAKeyOfItsOwn) {
  // The glyphs code page 437 shows for bytes 1 to 31 (â ESC, â¼ SI, â DC2, âº 1), typed or
  // sent through the kitty protocol, come as the control byte's own key, never as the byte.
  EXPECT_EQ(decode("\xe2\x86\x90"), std::vector<int>{key::controlChar(0x1B)});
  EXPECT_EQ(decode("\xe2\x98\xbc\xe2\x86\x95\xe2\x98\xba"),
            (std::vector<int>{key::controlChar(0x0F), key::controlChar(0x12), key::controlChar(1)}));
  // 8592 is U+2190, the same arrow as the UTF-8 bytes e2 86 90 above, so both routes must meet in
  // one key.
  EXPECT_EQ(decode("\x1b[8592u"), std::vector<int>{key::controlChar(0x1B)});
  EXPECT_EQ(decode("\xc3\xa9"), std::vector<int>{0x82}) << "other characters as before";
}

TEST(KeyDecoder, RandomBytesNeverYieldStrayCodesAndAlwaysResynchronise) {
  // The fixed seed gives the same bytes on each run, so the round number in a failure is enough to
  // repeat it.
  std::mt19937 random(20261222);
  // Bytes weighted towards the ones that start and shape sequences.
  const std::string interesting = "\x1b[O;~u0123456789ABCDHFPZ^$<?:\r\t\x7f\xc3\xe2\xa9\x95";
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    rt::KeyDecoder d;
    std::string garbage;
    // Lengths run from 0 to 39; an empty round checks the closing sequence on a fresh decoder.
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      garbage.push_back(random() % 2 ? interesting[random() % interesting.size()] : static_cast<char>(random() % 256));
    }
    for (char c : garbage) {
      d.feed(static_cast<uint8_t>(c));
      // About one byte in sixteen is followed by a tick, which cuts sequences at arbitrary places.
      if (random() % 16 == 0) d.tick();
      while (d.ready()) {
        const int code = d.take();
        ASSERT_TRUE(isKnownCode(code)) << "code " << code;
      }
    }
    // After the quiet time-out, a known sequence and a character come through exactly.
    d.tick();
    while (d.ready()) ASSERT_TRUE(isKnownCode(d.take()));
    // This relies on the tick above: had the garbage ended in a bare ESC, an Esc key would
    // otherwise come out ahead of CtrlPgUp.
    d.feed("\x1b[5;5~q");
    EXPECT_EQ(d.take(), key::CtrlPgUp);
    EXPECT_EQ(d.take(), 'q');
    EXPECT_EQ(d.take(), 0);
    EXPECT_FALSE(d.pending());
  }
}

}  // namespace
