// The turn of a window of fields: one accept and what the keys the turn takes for itself do,
// the same on every screen that edits fields (the form engine, and the pop-ups that edit
// fields outside a record). A Dialog drives the Fields of a window its procedure owns; it
// knows nothing of files, and the screen says what a completed field means through a hook.
//
// One turn:
//   the settings' keys are alerted (nothing else), the accept runs, afterAccept runs, then
//   Ctrl-Esc            leaves (TurnEnd::Leave), as does Esc out of the first field
//   Up, Shift-Tab       store the current field's text and go to the field before it
//                       (fieldBefore may send them elsewhere, or refuse with a beep)
//   Tab                 a text the picture refuses beeps and stays; otherwise the text is
//                       stored, the field is handled as completed with key Tab, and the cursor
//                       goes on to the next field unless the handling sent it somewhere
//   Ctrl-Enter          a select-all pass from the current field (startPass); on the last
//                       field, whose pass would only complete it without a key, the text is
//                       stored and the field is handled as completed with key Ctrl-Enter
//   any other ending    the field completed (or an extra alerted key, F3, ended it there):
//                       `completed` handles it with the key code as it stands
// Those keys act only when alerted: a screen that leaves Tab out gets Tab's own effect in the
// field (a pause completes on it, an entry field completes).
// Hidden fields complete the moment they are reached, with whatever key code stands, so only
// a field that waited for a key can end a turn on Ctrl-Esc, Up, Tab or Ctrl-Enter.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/term/keys.h"
#include "runtime/ui/fields.h"

namespace rt {

class Dialog;

// --- The hook types ---
// Handles field `field`, completed with key code `key` (0 in a select-all pass).
using FieldHandler = std::function<void(Dialog&, int field, int key)>;
// Where Up and Shift-Tab go from field `field`; 0 refuses them (a beep, the cursor stays).
using FieldRoute = std::function<int(int field)>;
// Runs after each accept, before the keys are acted on.
using TurnHook = std::function<void()>;

// The keys a turn takes for itself when nothing else is said.
inline std::vector<int> turnKeys() { return {key::CtrlEnter, key::CtrlEsc, key::Up, key::Tab, key::ShiftTab}; }

struct DialogSettings {
  // Alerted on every turn, and nothing else: the keys of the turn above (a screen may leave
  // some out) and keys of the screen's own (F3 lookups), which end the accept in the current
  // field and are handed to `completed` there.
  std::vector<int> alerts = turnKeys();
  // A select-all pass first stores the screen text of every field (false: of the current one
  // only, the others keeping what their completion stored).
  bool passStoresAll = true;
  FieldRoute fieldBefore;  // empty: the field before
  FieldHandler completed;
  TurnHook afterAccept;
};

enum class TurnEnd : uint8_t {
  Going,  // the turn is over; the screen runs another, or stops when its handler said so
  Leave,  // Ctrl-Esc, or Esc out of the first field: the screen leaves (or asks first)
};

// Whether a pause prompt's key confirms it: Enter, Ctrl-Enter, or none (a select-all pass).
inline bool confirmsPause(int code) { return code == key::Enter || code == key::CtrlEnter || code == key::None; }

class Dialog {
 public:
  Dialog(Fields& fields, DialogSettings settings);
  // Clears the alerted keys: the screen under this one alerts its own.
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  TurnEnd turn();

  // Makes `n` the next field. Handlers select through here, so that the turn knows the cursor
  // was sent somewhere (a Tab then does not move it on).
  void select(int n);
  // Whether a field was selected through select() since this turn began.
  bool selected() const { return selected_; }
  // A select-all pass from the current field: the screen text is stored first (unless the
  // current field's picture refuses it, where the pass then stops with a beep).
  void startPass();

  Fields& fields() { return fields_; }

 private:
  void handle(int field, int code);

  Fields& fields_;
  DialogSettings settings_;
  bool selected_ = false;
};

}  // namespace rt
