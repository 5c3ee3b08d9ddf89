#include "process/mark_print.h"

#include <cstdint>
#include <string>
#include <utility>

#include "data/files.h"
#include "process/log_run.h"
#include "process/run_screen.h"
#include "runtime/base/errors.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/dialog.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/key_code_service.h"

namespace {

constexpr uint8_t FrameColour = rt::palette::Frame;
constexpr uint8_t TitleColour = rt::palette::Title;
constexpr uint8_t CautionColour = rt::palette::Caution;
constexpr uint8_t CautionBlank = rt::palette::CautionBlank;

// 14 x 67 at screen row 3, column 8, with the common shadow outside it. The texts keep the
// wording the operators have always read on this screen.
const rt::Layout& warningLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.rows = 15;
    l.cols = 69;
    l.row = 3;
    l.col = 8;
    l.help = "MARK";
    l.items = {
        rt::box(1, 1, 14, 67, FrameColour),
        rt::text(1, 21, "\xB4", FrameColour),  // the title between the border's end pieces
        rt::text(1, 22, " MARK ENTRIES AS PRINTED ", TitleColour),
        rt::text(1, 47, "\xC3", FrameColour),
        rt::text(4, 8, "This procedure will mark log entries as printed."),
        rt::text(6, 8, "Any entry marked as printed will not be printed when the"),
        rt::text(7, 8, "print invoices oprion is selected. Continue only if you"),
        rt::text(8, 8, "have already printed invocies."),
        rt::line(10, 1, 67, FrameColour),
        rt::text(10, 30, " ", CautionBlank),
        rt::text(10, 31, "CAUTION", CautionColour),
        rt::text(10, 38, " ", CautionBlank),
    };
    l.shadow = {2, 3};
    return l;
  }();
  return layout;
}

// The warning screen's fields, in order.
enum Field : int { First = 1, Prompt = 2, Last = 3, SecondPause = 4 };

// The field before the second pause is the hidden last one, whose completion runs the
// marking: backing up must never confirm, so it goes back to the first field, which sends
// the cursor on as it did at the start.
int fieldBefore(int field) { return field == SecondPause ? First : field - 1; }

// A completed field of the warning screen; `over` once the screen is done with.
void handleWarningField(rt::Dialog& dialog, int done, int key, bool& over) {
  switch (done) {
    case First:
      // Completed on arrival: at the start, and when the operator backs out of a prompt.
      dialog.select(g::ActionCode == g::action::Show ? SecondPause : Prompt);
      break;
    case Prompt:
    case SecondPause:
      if (rt::confirmsPause(key)) {
        dialog.select(Last);
      } else if (key == rt::key::Esc || (done == Prompt && key == rt::key::fn(9))) {
        // Esc backs out of the screen without marking, from either pause.
        over = true;
      } else {
        rt::beep();
        dialog.select(done);
      }
      break;
    default:
      over = true;
      if (g::ActionCode == g::action::Delete) {
        g::ActionCode = g::action::None;
        return;
      }
      if (g::ActionCode != g::action::Show) g::ActionCode = g::action::Change;
      MARK_INV();
      break;
  }
}

// Reads on to the next entry still to be printed ("N"). False at the end of the log (error 0)
// or when a read failed (the error left).
bool nextToMark() {
  rt::DataFile& log = data::LOG_FILE;
  for (;;) {
    log.next();
    if (rt::errorCode() == rt::err::RecordNotAvailable) {
      rt::clearError();
      return false;
    }
    if (rt::errorCode() != 0) return false;
    if (data::LOG.STATUS.view() == "N") return true;
  }
}

process::Step markEntry() {
  data::LOG.STATUS.set("Y");
  data::LOG_FILE.put();
  // Another station deleted the entry since it was read: there is nothing left to mark.
  return process::afterWrite("SUBS21/REWRITE");
}

}  // namespace

void MARK_PRINT() {
  rt::Window window(warningLayout());
  rt::Fields fields(window);
  fields.addHidden(10, 39);
  fields.addPause(12, 20, "Enter To Continue - F9 Aborts");
  fields.addHidden(12, 49);
  fields.addPause(12, 49, "");
  rt::screen().hideCursor();
  // The key that called the screen has been dealt with: the hidden first field completes at
  // once and must not take it (an Esc left over would leave the screen unseen).
  CLRKCD();

  bool over = false;
  rt::DialogSettings settings;
  settings.fieldBefore = fieldBefore;
  settings.completed = [&over](rt::Dialog& dialog, int done, int key) { handleWarningField(dialog, done, key, over); };
  rt::Dialog dialog(fields, std::move(settings));
  while (!over) {
    if (dialog.turn() == rt::TurnEnd::Leave) return;
  }
}

void MARK_INV() {
  rt::DataFile& log = data::LOG_FILE;
  log.setPhysical();
  if (rt::errorCode() != 0) {
    CHKERR("SUBS21/28");
    return;
  }
  // The rewrites are grouped into a few atomic commits. A mark is the same whether it is
  // made once or twice, so a run killed at any instant leaves every entry either marked or
  // still to be marked, never anything else, and running again finishes the job.
  process::LogRun run({"SUBS21/STREAM", "SUBS21/READ", "SUBS21/FLUSH"}, process::bottomLineCount("MARKING RECORD "));
  if (!run.begun()) return;
  run.over(nextToMark, markEntry);
  const bool completed = run.end();
  const int64_t marked = run.count();

  if (completed && marked == 0 &&
      process::runNothingFoundNotice("NO RECORDS FOUND TO MARK", 11) == process::NoticeEnd::Continued) {
    g::ActionCode = g::action::None;
  }
  process::blankBottomRow();
}
