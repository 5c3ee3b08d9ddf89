// Which extended key protocol the curses terminal switches on: the kitty keyboard protocol
// where the terminal answers for it, else xterm's modifyOtherKeys. Sending a terminal the
// switch of a protocol it does not speak is not always harmless (kitty logs a parse error
// for modifyOtherKeys), so the terminal is asked first. Pure: the decision from the answers;
// the curses terminal sends, reads and waits. Nothing fails.
#pragma once
#include <span>

#include "runtime/term/keydecoder.h"

namespace rt {

enum class ExtendedKeys {
  Undecided,        // no answer yet
  Kitty,            // CSI > 1 u (push: disambiguate) ... CSI < u (pop)
  ModifyOtherKeys,  // CSI > 4 ; 2 m ... CSI > 4 m
};

// Sent once at start: the kitty protocol's flags query, then the primary device attributes
// query, which every terminal of the VT family answers. A kitty terminal answers the first
// before the second; the others answer the second only.
inline constexpr char ExtendedKeysQuery[] = "\x1b[?u\x1b[c";

// The protocol the answers (in the order they arrived) call for: Kitty when the kitty answer
// came before the device attributes, ModifyOtherKeys when the device attributes came
// without one before them. The device attributes end the answers; until they come it is
// Undecided, unless the wait is over (`waitOver`): then Kitty if the kitty answer came, else
// ModifyOtherKeys (a terminal that answers nothing is no kitty terminal, and the others
// ignore a switch they do not know).
ExtendedKeys chooseExtendedKeys(std::span<const TerminalReport> answers, bool waitOver);

// The bytes that switch the chosen protocol on and off ("" for Undecided).
const char* extendedKeysOn(ExtendedKeys keys);
const char* extendedKeysOff(ExtendedKeys keys);

}  // namespace rt
