#include "process/mark_print.h"

#include <cstdint>
#include <string>

#include "data/files.h"
#include "process/run_screen.h"
#include "process/station_turns.h"
#include "runtime/base/errors.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/keyboard.h"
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

void alertKeys() {
  rt::clearAlerts();
  for (int key : {rt::key::CtrlEnter, rt::key::CtrlEsc, rt::key::Up, rt::key::Tab, rt::key::ShiftTab}) {
    rt::alertKey(key);
  }
}

bool confirms(int key) { return key == rt::key::Enter || key == rt::key::CtrlEnter || key == rt::key::None; }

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
  struct AlertsCleared {
    ~AlertsCleared() { rt::clearAlerts(); }
  } alertsCleared;

  for (;;) {
    alertKeys();
    fields.accept();
    const int key = rt::keyCode();
    const int done = fields.field();
    const bool takesKeys = done == Prompt || done == SecondPause;
    if (takesKeys) {
      if (key == rt::key::CtrlEsc) return;
      if (key == rt::key::Up || key == rt::key::ShiftTab) {
        fields.updateCurrent();
        // The field before the second pause is the hidden last one, whose completion runs
        // the marking: backing up must never confirm, so it goes back to the first field,
        // which sends the cursor on as it did at the start.
        fields.select(done == SecondPause ? First : done - 1);
        CLRKCD();
        continue;
      }
      if (key == rt::key::CtrlEnter) {
        fields.update();
        fields.selectAll();
        continue;
      }
      if (key == rt::key::Tab) fields.updateCurrent();
    }
    switch (done) {
      case First:
        // Completed on arrival: at the start, and when the operator backs out of a prompt.
        if (key == rt::key::Esc) return;
        fields.select(g::ActionCode == g::action::Show ? SecondPause : Prompt);
        break;
      case Prompt:
      case SecondPause:
        if (confirms(key)) {
          fields.select(Last);
        } else if (key == rt::key::Esc || (done == Prompt && key == rt::key::fn(9))) {
          // Esc backs out of the screen without marking, from either pause.
          return;
        } else {
          rt::beep();
          fields.select(done);
        }
        break;
      case Last:
        if (g::ActionCode == g::action::Delete) {
          g::ActionCode = g::action::None;
          return;
        }
        if (g::ActionCode != g::action::Show) g::ActionCode = g::action::Change;
        MARK_INV();
        return;
      default: return;
    }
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
  log.stream();
  if (rt::errorCode() != 0) {
    CHKERR("SUBS21/STREAM");
    return;
  }
  // Each step reports its own location, so the operator's note says which one failed; a run
  // that stopped on a failure never claims there was nothing to mark.
  int64_t marked = 0;
  bool failed = false;
  {
    process::BottomLineProgress progress("MARKING RECORD ");
    process::StationTurns turns;
    for (;;) {
      log.next();
      if (rt::errorCode() == rt::err::RecordNotAvailable) break;
      if (rt::errorCode() != 0) {
        // In buffered writing a group commit falls just before a read: its failure shows here.
        CHKERR("SUBS21/READ");
        failed = true;
        break;
      }
      if (data::LOG.STATUS.view() != "N") continue;
      data::LOG.STATUS.set("Y");
      process::betweenReadAndWrite();
      log.put();
      // Another station deleted the entry since it was read: there is nothing left to mark.
      if (rt::errorCode() == rt::err::RecordNotFound) continue;
      if (rt::errorCode() != 0) {
        CHKERR("SUBS21/REWRITE");
        failed = true;
        break;
      }
      progress.count(++marked);
      // In shared files the other stations get a turn to write now and then.
      if (turns.due()) {
        log.flush();
        if (rt::errorCode() != 0) {
          CHKERR("SUBS21/FLUSH");
          failed = true;
          break;
        }
        turns.pause();
        log.stream();
        if (rt::errorCode() != 0) {
          CHKERR("SUBS21/STREAM");
          failed = true;
          break;
        }
      }
    }
  }
  log.flush();
  if (rt::errorCode() != 0) {
    // After a reported failure this commit only ends the run: one report is enough.
    if (!failed) CHKERR("SUBS21/FLUSH");
    failed = true;
  }

  if (!failed && marked == 0 &&
      process::runNothingFoundNotice("NO RECORDS FOUND TO MARK", 11) == process::NoticeEnd::Continued) {
    g::ActionCode = g::action::None;
  }
  process::blankBottomRow();
}
