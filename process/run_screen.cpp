#include "process/run_screen.h"

#include <utility>

#include "runtime/base/values.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/dialog.h"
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

shell::ProgressCounter::Draw bottomLineCount(std::string prefix) {
  return [prefix = std::move(prefix)](int64_t n) { putBottomRow(prefix + std::to_string(n)); };
}

void blankBottomRow() {
  putBottomRow("");
  rt::present();
}

NoticeEnd runNothingFoundNotice(std::string_view message, int messageCol) {
  rt::Window window(noticeLayout(message, messageCol));
  rt::screen().hideCursor();
  rt::Fields fields(window);
  // The hidden first field lies just after the message, the last one just after the prompt.
  fields.addHidden(2, 37);
  const int prompt = fields.addPause(4, 15, "ENTER TO CONTINUE");
  const int last = fields.addHidden(4, 32);
  // The key that started the run must not act on the first field.
  rt::setKeyCode(rt::key::None);

  // Only Ctrl-Enter and Ctrl-Esc are the turn's: any other key answers the prompt.
  rt::DialogSettings settings;
  settings.alerts = {rt::key::CtrlEnter, rt::key::CtrlEsc};
  bool over = false;
  NoticeEnd end = NoticeEnd::Continued;
  settings.completed = [&](rt::Dialog& dialog, int field, int key) {
    if (field == prompt) {
      // Esc leaves from the prompt too; Enter (or a Ctrl-Enter pass) runs on to the last field.
      if (key == rt::key::Esc) {
        over = true;
        end = NoticeEnd::Left;
      } else if (!rt::confirmsPause(key)) {
        rt::beep();
        dialog.select(prompt);
      }
    } else if (field == last) {
      over = true;
    }
  };
  rt::Dialog dialog(fields, std::move(settings));
  while (!over) {
    if (dialog.turn() == rt::TurnEnd::Leave) return NoticeEnd::Left;
  }
  return end;
}

}  // namespace process
