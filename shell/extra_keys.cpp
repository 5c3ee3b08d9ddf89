/*
 * Passes each argument to its own slot, where setSlot drops the remembered key's alias before
 * making a new one, so giving the same key again leaves it aliased.
 */
#include "shell/extra_keys.h"

#include <array>

#include "runtime/term/keys.h"
#include "runtime/ui/keyboard.h"

namespace {

constexpr std::array<int, 3> SlotTarget = {rt::key::CtrlEnter, rt::key::CtrlEsc, rt::key::Esc};
std::array<int16_t, 3> savedKey = {0, 0, 0};

void setSlot(size_t slot, std::optional<int16_t> key) {
  if (!key) return;
  if (savedKey[slot] > 0) {
    // Aliasing a key to itself gives it back its own meaning.
    rt::aliasKey(savedKey[slot], savedKey[slot]);
    savedKey[slot] = 0;
  }
  if (*key != 0) {
    rt::aliasKey(*key, SlotTarget[slot]);
    savedKey[slot] = *key;
  }
}

}  // namespace

void EXTRAKEYS_(std::optional<int16_t> first, std::optional<int16_t> second, std::optional<int16_t> third) {
  setSlot(0, first);
  setSlot(1, second);
  setSlot(2, third);
}

namespace shell {

int16_t extraKey(int slot) { return slot >= 1 && slot <= 3 ? savedKey[static_cast<size_t>(slot - 1)] : int16_t{0}; }

void forgetExtraKeys() { savedKey = {0, 0, 0}; }

}  // namespace shell
