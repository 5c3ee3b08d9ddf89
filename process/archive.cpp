#include "process/archive.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "data/files.h"
#include "process/log_run.h"
#include "process/project_entries.h"
#include "process/run_screen.h"
#include "runtime/base/errors.h"
#include "shell/error_report.h"
#include "shell/globals.h"

namespace {

// The archive record of the log entry in the buffer. The posted flag has no place there.
void copyEntryToArchive() {
  data::ARC.PROJECT = data::LOG.PROJECT;
  data::ARC.CLIENT = data::LOG.CLIENT;
  data::ARC.DATE = data::LOG.DATE;
  data::ARC.HOURS = data::LOG.HOURS;
  data::ARC.JOB = data::LOG.JOB;
  data::ARC.STATUS = data::LOG.STATUS;
  data::ARC.RATE = data::LOG.RATE;
  data::ARC.TOTAL = data::LOG.TOTAL;
}

// After the log refused to delete an entry: the archive copy just added goes again, so that the
// entry is in the log alone. A failure that made SQLite undo the open transaction has undone
// the add with it (both files are written in one transaction), and the copy's number may then
// be another station's record by now: only a record that is still the copy is removed.
void takeBackCopy() {
  const data::ArchiveRecord copy = data::ARC;
  const int32_t number = data::ARC_FILE.pointer();
  data::ARC_FILE.get(number);
  if (rt::errorCode() == rt::err::RecordNotFound) {
    rt::clearError();
    return;
  }
  if (rt::errorCode() == 0 && std::memcmp(&data::ARC, &copy, sizeof copy) != 0) return;
  if (rt::errorCode() == 0) data::ARC_FILE.remove();
  CHKERR("SUBS2/UNDO");
}

// Moves one entry, the one just read: added to the archive, then deleted from the log. A failed
// step has been reported and leaves the entry in the log only (a delete that failed takes its
// archive copy back).
process::Step moveEntry() {
  copyEntryToArchive();
  data::ARC_FILE.add();
  if (rt::errorCode() != 0) return process::failedAt("SUBS2/ADD");
  data::LOG_FILE.clear();
  data::LOG_FILE.remove();  // the entry last read, whatever the buffer holds
  if (rt::errorCode() != 0) {
    (void)process::failedAt("SUBS2/DELETE");
    takeBackCopy();
    return process::Step::Failed;
  }
  return process::Step::Done;
}

}  // namespace

void ARCHIVE() {
  const std::string code = g::SelectedProject.str();
  if (!process::positionAtProject(code)) {
    CHKERR("SUBS2/35");
    return;
  }
  data::ARC_FILE.setPhysical();
  if (rt::errorCode() != 0) {
    CHKERR("SUBS2/39");
    return;
  }
  // Both files in one joint writing, so that each commit moves its entries whole: without it
  // an entry could end up in both files or in neither, and none is moved. After a stop the
  // count is what the archive really gained.
  process::LogRun::Settings settings{"SUBS2/JOINT", "SUBS2/READ", "SUBS2/FLUSH"};
  settings.joint = &data::ARC_FILE;
  settings.tally = {&data::ARC_FILE, +1};
  process::LogRun run(settings, process::bottomLineCount("ADDING RECORD #"));
  run.over([&code] { return process::nextOfProject(code); }, moveEntry);
  const bool completed = run.end();
  const int64_t moved = run.count();
  if (moved == 0 && completed) {
    if (process::runNothingFoundNotice("NO RECORDS FOUND TO ARCHIVE", 10) == process::NoticeEnd::Left) return;
    g::ActionCode = g::action::None;
  }
  process::blankBottomRow();
}
