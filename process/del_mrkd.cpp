#include "process/del_mrkd.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "data/files.h"
#include "process/project_entries.h"
#include "process/station_turns.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/screen.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/progress.h"

namespace {

constexpr int CounterRow = 3, CounterCol = 37;  // screen row 13, column 53: after the colon
constexpr size_t CounterWidth = 11;             // up to the frame

const rt::Layout& deletingLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.rows = 5;
    l.cols = 48;
    l.row = 11;
    l.col = 17;
    l.items = {
        rt::box(1, 1, 5, 48, rt::palette::Frame),
        rt::text(3, 10, "DELETING SELECTED RECORDS :"),
    };
    return l;
  }();
  return layout;
}

// Commits the deletes so far, lets other stations write, and goes on in new buffered writing.
// False when either step failed (reported).
bool letOtherStationsIn(process::StationTurns& turns) {
  data::LOG_FILE.flush();
  if (rt::errorCode() != 0) {
    CHKERR("SUBS23/FLUSH");
    return false;
  }
  turns.pause();
  data::LOG_FILE.stream();
  if (rt::errorCode() != 0) {
    CHKERR("SUBS23/STREAM");
    return false;
  }
  return true;
}

// Deletes the project's entries in buffered writing; the number deleted.
int64_t deleteProject(const std::string& code, rt::Window& window) {
  const int32_t recordsBefore = data::LOG_FILE.records();
  data::LOG_FILE.stream();
  if (rt::errorCode() != 0) {
    CHKERR("SUBS23/STREAM");
    return 0;
  }
  // The count in full (past 32767 too), drawn as often as the eye can follow.
  // Padded to the frame, so that a smaller count put back after a failure leaves no digits behind.
  shell::ProgressCounter counter(
      [&window](int64_t n) { window.show(CounterRow, CounterCol, rt::leftAlign(std::to_string(n), CounterWidth)); });
  process::StationTurns turns;
  int64_t deleted = 0;
  bool failed = false;
  while (process::nextOfProject(code)) {
    process::betweenReadAndWrite();
    data::LOG_FILE.remove();
    if (rt::errorCode() == rt::err::RecordNotFound) continue;  // gone already: not ours to count
    if (rt::errorCode() != 0) {
      CHKERR("SUBS23/DELETE");
      failed = true;
      break;
    }
    counter.count(++deleted);
    if (turns.due() && !letOtherStationsIn(turns)) {
      failed = true;
      break;
    }
  }
  if (!failed && rt::errorCode() != 0) {
    CHKERR("SUBS23/READ");
    failed = true;
  }
  data::LOG_FILE.flush();
  if (rt::errorCode() != 0) {
    // After a reported failure this commit only ends the run: one report is enough.
    if (!failed) CHKERR("SUBS23/FLUSH");
    failed = true;
  }
  if (failed) {
    // A failed commit undoes the deletes since the one before: count only what really went.
    const int32_t recordsAfter = data::LOG_FILE.records();
    if (rt::errorCode() == 0) deleted = std::min<int64_t>(deleted, std::max(0, recordsBefore - recordsAfter));
    rt::clearError();
    if (counter.last() != deleted) counter.count(deleted);
  }
  counter.finish();
  return deleted;
}

}  // namespace

void DEL_MRKD() {
  rt::Window window(deletingLayout());
  rt::screen().hideCursor();
  const std::string code = g::SelectedProject.str();
  if (!process::positionAtProject(code)) {
    CHKERR("SUBS23/33");
    return;
  }
  (void)deleteProject(code, window);
}
