#include "process/del_mrkd.h"

#include <cstdint>
#include <string>

#include "data/files.h"
#include "process/project_entries.h"
#include "runtime/base/errors.h"
#include "runtime/term/screen.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/window.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/progress.h"

namespace {

constexpr int CounterRow = 3, CounterCol = 37;  // screen row 13, column 53: after the colon

const rt::Layout& deletingLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.rows = 5;
    l.cols = 48;
    l.row = 11;
    l.col = 17;
    l.items = {
        rt::box(1, 1, 5, 48, 0x70),
        rt::text(3, 10, "DELETING SELECTED RECORDS :"),
    };
    return l;
  }();
  return layout;
}

// Deletes the project's entries in buffered writing; the number deleted.
int64_t deleteProject(const std::string& code, rt::Window& window) {
  data::LOG_FILE.stream();
  if (rt::errorCode() != 0) {
    CHKERR("SUBS23/STREAM");
    return 0;
  }
  // The count in full (past 32767 too), drawn as often as the eye can follow.
  shell::ProgressCounter counter([&window](int64_t n) { window.show(CounterRow, CounterCol, std::to_string(n)); });
  int64_t deleted = 0;
  bool failed = false;
  while (process::nextOfProject(code)) {
    data::LOG_FILE.remove();
    if (rt::errorCode() == rt::err::RecordNotFound) continue;  // gone already: not ours to count
    if (rt::errorCode() != 0) {
      CHKERR("SUBS23/DELETE");
      failed = true;
      break;
    }
    counter.count(++deleted);
  }
  if (!failed && rt::errorCode() != 0) CHKERR("SUBS23/READ");
  counter.finish();
  data::LOG_FILE.flush();
  CHKERR("SUBS23/FLUSH");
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
