// The accept loop. One call runs until one field completes or an alerted key is pressed:
//
//   arrive at the current field ──► select-all pass? ── yes ──► complete it, key code 0
//        ▲                              │ no                    (an entry the picture refuses
//        │                              ▼                        ends the pass: beep, wait)
//        │                     completes on arrival? ── yes ──► complete it, key code as is
//        │                              │ no
//        │                              ▼
//        │                     wait for a key ── alerted ──► return, nothing completed
//        │                              │
//        │                              ▼
//        └── Esc / Up / Shift-Tab ── the field's keys ── completing key ──► convert, complete
//            (the field before)         │                   (refused: beep, stay)
//                                       └── anything else: stay
//
// Completing field k makes k+1 current (k stays current when it is the last field).
#include <algorithm>
#include <cassert>

#include "runtime/term/keys.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/fields_state.h"
#include "runtime/ui/keyboard.h"

namespace rt {
namespace {

void arrive(Fields::State& s, int n) {
  if (!s.passRunning && s.target == n) s.target = 0;  // a select has reached its field
  InputField& f = s.at(n);
  switch (f.def.kind) {
    case FieldKind::Entry:
      if (f.picture().width() > 0) {
        s.fresh = true;
        f.cursor = 0;
        s.light(n);
      } else {
        s.unlight();
      }
      break;
    case FieldKind::Pause: s.light(n); break;
    case FieldKind::List:
      s.unlight();
      f.listRow = std::clamp(f.listRow, 1, f.listRows);
      s.drawBar(n, true);
      break;
    default:
      s.unlight();
      s.draw(n);
      break;
  }
}

// The operator leaves field n (completed, backed out of, or the accept ends there).
void depart(Fields::State& s, int n) {
  if (s.at(n).def.kind == FieldKind::List) s.drawBar(n, false);
  if (s.lit == n) s.unlight();
}

void complete(Fields::State& s) {
  const int n = s.current;
  depart(s, n);
  s.completed = n;
  if (n < s.count()) {
    s.current = n + 1;
  } else if (s.passRunning) {
    s.passRunning = false;  // the last field has completed: the pass is over
    s.target = 0;
  }
}

}  // namespace

void Fields::accept() {
  State& s = *s_;
  s.altered = false;
  s.alertEnded = false;
  if (s.count() == 0) {
    s.completed = 0;
    return;
  }
  s.current = std::clamp(s.current, 1, s.count());
  assert(!s.passRunning || s.target == s.count());
  assert(s.lit == 0 || s.valid(s.lit));

  arrive(s, s.current);
  for (;;) {
    if (s.passRunning) {
      setKeyCode(key::None);
      if (s.storeToVariable(s.current)) {
        complete(s);
        return;
      }
      // The pass stops at a text the picture refuses; the operator corrects it here.
      beep();
      s.passRunning = false;
      s.target = 0;
      s.fresh = false;
    } else if (s.at(s.current).completesOnArrival()) {
      complete(s);
      return;
    }

    placeCursor(s, s.current);
    const int code = waitKey();
    if (isAlerted(code)) {
      s.completed = s.current;
      s.alertEnded = true;
      if (s.at(s.current).def.kind == FieldKind::List) s.drawBar(s.current, false);
      return;
    }

    bool changed = false;
    const KeyStep step = applyKey(s, s.current, code, changed);
    if (changed) s.altered = true;
    switch (step) {
      case KeyStep::Stay: break;
      case KeyStep::Complete:
        if (!s.storeToVariable(s.current)) {
          beep();  // the picture refuses the text: the cursor stays in the field
          s.fresh = false;
          break;
        }
        complete(s);
        return;
      case KeyStep::Back:
        if (s.current > 1) {
          depart(s, s.current);
          --s.current;
          arrive(s, s.current);
        }
        break;
    }
  }
}

}  // namespace rt
