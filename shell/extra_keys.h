// Extra keys for the whole run: up to three keys of the caller's choice act as Ctrl-Enter,
// Ctrl-Esc and Esc. The keys made to act so are remembered between calls (one per slot)
// so that a later call can undo or replace them. No errors.
#pragma once
#include <cstdint>
#include <optional>

// Slot 1 aliases `first` to Ctrl-Enter, slot 2 `second` to Ctrl-Esc, slot 3 `third` to
// Esc. A left-out key keeps its slot as it is; 0 removes the slot's extra key; another key
// replaces the slot's earlier one (which gets its own meaning back).
void EXTRAKEYS_(std::optional<int16_t> first = std::nullopt, std::optional<int16_t> second = std::nullopt,
                std::optional<int16_t> third = std::nullopt);

namespace shell {
// The key each slot holds now (0: none), slot 1 to 3.
int16_t extraKey(int slot);
// Empties the slots without touching the aliases, for a run that has reset the keyboard.
void forgetExtraKeys();
}  // namespace shell
