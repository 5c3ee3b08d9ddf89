#include "shell/notice.h"

#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/window.h"
#include "shell/key_code_service.h"

namespace shell {
namespace {

constexpr uint8_t FrameColour = 0x70;

rt::Layout noticeLayout(const NoticeText& text) {
  rt::Layout l;
  l.rows = 5;
  l.cols = 44;
  l.row = 0;  // centred
  l.col = 0;
  l.items = {
      rt::box(1, 1, 5, 44, FrameColour),
      rt::line(3, 1, 44, FrameColour),
      rt::text(2, text.messageCol, text.message),
  };
  return l;
}

}  // namespace

NoticeEnd runNotice(const NoticeText& text) {
  rt::Window window(noticeLayout(text));
  rt::Fields fields(window);
  const int first = fields.addHidden(2, 37);
  const int prompt = fields.addPause(4, 15, "ENTER TO CONTINUE");
  const int last = fields.addHidden(4, 32);
  rt::screen().hideCursor();
  // The hidden first field completes at once: not with a key the run's caller dealt with.
  CLRKCD();
  rt::clearAlerts();
  rt::alertKey(rt::key::CtrlEnter);
  rt::alertKey(rt::key::CtrlEsc);
  struct AlertsCleared {
    ~AlertsCleared() { rt::clearAlerts(); }
  } alertsCleared;

  for (;;) {
    fields.accept();
    const int key = rt::keyCode();
    const int done = fields.field();
    if (done == first) {
      // Completed on arrival; coming back to it with Esc leaves.
      if (key == rt::key::Esc) return NoticeEnd::Left;
      continue;
    }
    if (done == last) return NoticeEnd::Completed;
    // The prompt: the alerted keys end the accept there as well.
    if (key == rt::key::CtrlEsc || key == rt::key::Esc) return NoticeEnd::Left;
    if (key == rt::key::CtrlEnter) {
      fields.selectAll();
      continue;
    }
    if (key == rt::key::Enter) {
      fields.select(last);
      continue;
    }
    if (key == rt::key::None) continue;  // the Ctrl-Enter pass goes on to the last field
    rt::beep();
    fields.select(prompt);
  }
}

}  // namespace shell
