#include "process/del_mrkd.h"

#include <cstdint>
#include <string>

#include "data/files.h"
#include "process/log_run.h"
#include "process/project_entries.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/screen.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/error_report.h"
#include "shell/globals.h"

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

// Deletes the entry just read. One another station deleted first is not ours to count.
process::Step deleteEntry() {
  data::LOG_FILE.remove();
  return process::afterWrite("SUBS23/DELETE");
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
  // After a stop the count is what the log really lost.
  process::LogRun::Settings settings{"SUBS23/STREAM", "SUBS23/READ", "SUBS23/FLUSH"};
  settings.tally = {&data::LOG_FILE, -1};
  process::LogRun run(
      settings,
      // The count in full (past 32767 too), padded to the frame, so that a smaller
      // count put back after a failure leaves no digits behind.
      [&window](int64_t n) { window.show(CounterRow, CounterCol, rt::leftAlign(std::to_string(n), CounterWidth)); });
  run.over([&code] { return process::nextOfProject(code); }, deleteEntry);
  (void)run.end();
}
