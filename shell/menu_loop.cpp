#include "shell/menu_loop.h"

#include <vector>

#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/keyboard.h"
#include "shell/key_code_service.h"

namespace shell {

void runMenu(rt::Window& window, std::span<const MenuEntry> items, int hiddenRow, int hiddenCol) {
  rt::Fields fields(window);
  // Field 1 leaves the menu on Esc; field 2 sends the operator on to the menu (or back).
  fields.addHidden(hiddenRow, hiddenCol);
  fields.addHidden(hiddenRow, hiddenCol);
  std::vector<rt::MenuItem> menuItems;
  menuItems.reserve(items.size());
  for (const MenuEntry& e : items) menuItems.push_back({e.text, e.row, e.col});
  const int menu = fields.addMenu(std::move(menuItems));
  rt::screen().hideCursor();
  // Field 1 completes at once with the current key code: the Esc that dismissed a message
  // shown before the menu (an error report while the files were opened) must not leave it.
  CLRKCD();

  for (;;) {
    rt::clearAlerts();
    rt::alertKey(rt::key::CtrlEnter);
    rt::alertKey(rt::key::CtrlEsc);
    rt::alertKey(rt::key::Tab);
    rt::alertKey(rt::key::ShiftTab);
    fields.accept();
    fields.updateCurrent();

    const int key = rt::keyCode();
    if (key == rt::key::CtrlEsc) return;
    if (key == rt::key::ShiftTab) {
      if (fields.field() != 1) fields.selectPrevious();
    } else if (key == rt::key::CtrlEnter) {
      // The next accept completes the menu field in a select-all pass, running its item.
      fields.update();
      fields.select(fields.currentField());
      fields.selectAll();
      continue;
    }

    switch (fields.field()) {
      case 1:
        if (key == rt::key::Esc) return;
        CLRKCD();
        break;
      case 2: fields.select(key == rt::key::Esc ? 1 : menu); break;
      default: {
        const int choice = fields.choice(menu);
        if (choice >= 1 && choice <= static_cast<int>(items.size())) {
          const Procedure& run = items[static_cast<size_t>(choice - 1)].run;
          if (run) run();
        }
        // The item's last key (the Esc that left a table, say) must not reach the hidden
        // fields: after a Shift-Tab the next accept starts on field 2, which would pass that
        // Esc on to field 1 and end the menu.
        CLRKCD();
        break;
      }
    }
  }
}

}  // namespace shell
