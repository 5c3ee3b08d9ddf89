#include "process/archive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/files.h"
#include "process/project_entries.h"
#include "process/run_screen.h"
#include "process/station_turns.h"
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

// Moves one entry, the one just read: added to the archive, then deleted from the log. False
// when either step failed; the failure has been reported and the entry is still in the log
// only (a delete that failed takes its archive copy back).
bool moveEntry() {
  copyEntryToArchive();
  data::ARC_FILE.add();
  if (rt::errorCode() != 0) {
    CHKERR("SUBS2/ADD");
    return false;
  }
  data::LOG_FILE.clear();
  data::LOG_FILE.remove();  // the entry last read, whatever the buffer holds
  if (rt::errorCode() != 0) {
    CHKERR("SUBS2/DELETE");
    takeBackCopy();
    return false;
  }
  return true;
}

// Commits what was moved, lets other stations write, and goes on in new joint writing. False
// when either step failed (reported).
bool letOtherStationsIn(process::StationTurns& turns) {
  data::LOG_FILE.flush();
  if (rt::errorCode() != 0) {
    CHKERR("SUBS2/FLUSH");
    return false;
  }
  turns.pause();
  data::LOG_FILE.streamJoint(data::ARC_FILE);
  if (rt::errorCode() != 0) {
    CHKERR("SUBS2/JOINT");
    return false;
  }
  return true;
}

// Moves the project's entries; returns how many, and whether the run went to its end.
int64_t moveProject(const std::string& code, bool& completed) {
  completed = false;
  const int32_t archivedBefore = data::ARC_FILE.records();
  data::LOG_FILE.streamJoint(data::ARC_FILE);
  if (rt::errorCode() != 0) {
    // Without joint writing an entry could end up in both files or in neither: move none.
    CHKERR("SUBS2/JOINT");
    return 0;
  }
  process::BottomLineProgress progress("ADDING RECORD #");
  process::StationTurns turns;
  int64_t moved = 0;
  bool stopped = false;
  while (process::nextOfProject(code)) {
    if (!moveEntry()) {
      stopped = true;
      break;
    }
    progress.count(++moved);
    if (turns.due() && !letOtherStationsIn(turns)) {
      stopped = true;
      break;
    }
  }
  if (!stopped && rt::errorCode() != 0) {
    CHKERR("SUBS2/READ");
    stopped = true;
  }
  data::LOG_FILE.flush();
  if (rt::errorCode() != 0) {
    // The writes since the last commit are undone in both files together. After a reported
    // failure this commit only ends the run: one report is enough.
    if (!stopped) CHKERR("SUBS2/FLUSH");
    stopped = true;
  }
  if (stopped) {
    // A failed commit undoes the entries moved since the one before: count only what the
    // archive really gained.
    const int32_t archivedAfter = data::ARC_FILE.records();
    if (rt::errorCode() == 0) moved = std::min<int64_t>(moved, std::max(0, archivedAfter - archivedBefore));
    rt::clearError();
    progress.count(moved);
  }
  progress.finish();
  completed = !stopped;
  return moved;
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
  bool completed = false;
  const int64_t moved = moveProject(code, completed);
  if (moved == 0 && completed) {
    if (process::runNothingFoundNotice("NO RECORDS FOUND TO ARCHIVE", 10) == process::NoticeEnd::Left) return;
    g::ActionCode = g::action::None;
  }
  process::blankBottomRow();
}
