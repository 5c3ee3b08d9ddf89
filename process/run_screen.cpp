#include "process/run_screen.h"

#include "runtime/base/values.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"

namespace process {
namespace {

// Characters only: the bottom row keeps whatever colours the screen has there.
void putBottomRow(std::string_view text) {
  const std::string line = rt::centre(text, rt::Screen::Cols);
  for (int col = 1; col <= rt::Screen::Cols; ++col)
    rt::screen().at(BottomRow, col).ch = static_cast<uint8_t>(line[static_cast<size_t>(col - 1)]);
}

using rt::palette::Frame;

rt::Layout noticeLayout(std::string_view message, int messageCol) {
  rt::Layout l;
  l.rows = 5;
  l.cols = 44;
  l.row = 0;
  l.col = 0;
  // Its own help: the run's help below it is about choosing and confirming, not this.
  l.help = "NOTFOUND";
  l.items = {
      rt::box(1, 1, 5, 44, Frame),
      rt::line(3, 1, 44, Frame),
      rt::text(2, messageCol, std::string(message)),
  };
  return l;
}

}  // namespace

BottomLineProgress::BottomLineProgress(std::string prefix)
    : prefix_(std::move(prefix)), counter_([this](int64_t n) { putBottomRow(prefix_ + std::to_string(n)); }) {}

void blankBottomRow() {
  putBottomRow("");
  rt::present();
}

NoticeEnd runNothingFoundNotice(std::string_view message, int messageCol) {
  rt::Window window(noticeLayout(message, messageCol));
  rt::screen().hideCursor();
  rt::Fields fields(window);
  // The hidden first field lies just after the message, the last one just after the prompt.
  const int first = fields.addHidden(2, 37);
  const int prompt = fields.addPause(4, 15, "ENTER TO CONTINUE");
  const int last = fields.addHidden(4, 32);
  // The key that started the run must not act on the first field.
  rt::setKeyCode(rt::key::None);
  for (;;) {
    rt::clearAlerts();
    rt::alertKey(rt::key::CtrlEnter);
    rt::alertKey(rt::key::CtrlEsc);
    fields.accept();
    const int key = rt::keyCode();
    if (key == rt::key::CtrlEsc) return NoticeEnd::Left;
    // Ctrl-Enter takes every field as completed, which runs the notice to its last field.
    if (key == rt::key::CtrlEnter) return NoticeEnd::Continued;
    const int field = fields.field();
    if (field == first) {
      if (key == rt::key::Esc) return NoticeEnd::Left;
    } else if (field == prompt) {
      // Esc backs up to the hidden first field, which leaves.
      if (key == rt::key::Esc) return NoticeEnd::Left;
      if (key != rt::key::Enter) {
        rt::beep();
        fields.select(prompt);
      }
    } else if (field == last) {
      return NoticeEnd::Continued;
    }
  }
}

}  // namespace process
