#include "runtime/ui/dialog.h"

#include <utility>

#include "runtime/term/terminal.h"
#include "runtime/ui/keyboard.h"

namespace rt {

Dialog::Dialog(Fields& fields, DialogSettings settings) : fields_(fields), settings_(std::move(settings)) {}

Dialog::~Dialog() { clearAlerts(); }

void Dialog::select(int n) {
  fields_.select(n);
  selected_ = true;
}

void Dialog::startPass() {
  const int current = fields_.currentField();
  // Storing a refused text would put the stored value back without a word and pass it on;
  // the pass stops at this field instead, with a beep, and the operator corrects it.
  if (!fields_.refuses(current)) {
    if (settings_.passStoresAll) {
      fields_.update();
    } else {
      fields_.updateCurrent();
    }
  }
  select(current);
  fields_.selectAll();
}

void Dialog::handle(int field, int code) {
  if (settings_.completed) settings_.completed(*this, field, code);
}

TurnEnd Dialog::turn() {
  selected_ = false;
  clearAlerts();
  for (int code : settings_.alerts) alertKey(code);
  fields_.accept();
  if (settings_.afterAccept) settings_.afterAccept();

  const int code = keyCode();
  const int current = fields_.field();
  if (!fields_.endedOnAlert()) {
    if (current == 1 && code == key::Esc) return TurnEnd::Leave;
    handle(current, code);
    return TurnEnd::Going;
  }
  switch (code) {
    case key::CtrlEsc: return TurnEnd::Leave;
    case key::Up:
    case key::ShiftTab: {
      const int before = settings_.fieldBefore ? settings_.fieldBefore(current) : current - 1;
      if (before <= 0) {
        beep();
        select(current);
        return TurnEnd::Going;
      }
      fields_.updateCurrent();
      select(before);
      // The field before may be a hidden one, which completes at once: not on this key.
      setKeyCode(key::None);
      return TurnEnd::Going;
    }
    case key::Tab:
      // As Enter does, a text the field's picture refuses keeps the cursor in the field.
      if (fields_.refuses(current)) {
        beep();
        select(current);
        return TurnEnd::Going;
      }
      fields_.updateCurrent();
      handle(current, code);
      // An alerted Tab does not move the cursor by itself: on to the next field, unless the
      // handling sent the cursor somewhere already.
      if (!selected_ && fields_.selectTarget() == 0 && fields_.currentField() == current && current < fields_.count()) {
        select(current + 1);
      }
      return TurnEnd::Going;
    case key::CtrlEnter:
      if (current == fields_.count()) {
        fields_.updateCurrent();  // the text as typed, as Enter takes it
        handle(current, code);
      } else {
        startPass();
      }
      return TurnEnd::Going;
    default: handle(current, code); return TurnEnd::Going;
  }
}

}  // namespace rt
