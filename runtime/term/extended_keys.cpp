#include "runtime/term/extended_keys.h"

namespace rt {

ExtendedKeys chooseExtendedKeys(std::span<const TerminalReport> answers, bool waitOver) {
  // Every terminal answers the device attributes, and after whatever it answered before
  // them: a kitty answer after them answers a question already settled.
  bool kitty = false;
  for (TerminalReport answer : answers) {
    if (answer == TerminalReport::DeviceAttributes) return kitty ? ExtendedKeys::Kitty : ExtendedKeys::ModifyOtherKeys;
    kitty = kitty || answer == TerminalReport::KittyKeyboardFlags;
  }
  if (!waitOver) return ExtendedKeys::Undecided;
  return kitty ? ExtendedKeys::Kitty : ExtendedKeys::ModifyOtherKeys;
}

const char* extendedKeysOn(ExtendedKeys keys) {
  switch (keys) {
    case ExtendedKeys::Kitty: return "\x1b[>1u";
    case ExtendedKeys::ModifyOtherKeys: return "\x1b[>4;2m";
    case ExtendedKeys::Undecided: break;
  }
  return "";
}

const char* extendedKeysOff(ExtendedKeys keys) {
  switch (keys) {
    case ExtendedKeys::Kitty: return "\x1b[<u";
    case ExtendedKeys::ModifyOtherKeys: return "\x1b[>4m";
    case ExtendedKeys::Undecided: break;
  }
  return "";
}

}  // namespace rt
