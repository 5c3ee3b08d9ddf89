// "TAG ENTRIES": settings and screen of the tagging table, and its keys. The tag column is
// the engine's computed column, asked of the tag set for every row read; the whole-file
// keys run inside one tag batch and count on the message window.
#include "browse/view_log.h"

#include <string>
#include <string_view>

#include "browse/browse_engine.h"
#include "browse/table_screen.h"
#include "data/files.h"
#include "process/tag_set.h"
#include "process/tagged_runs.h"
#include "runtime/base/errors.h"
#include "runtime/files/work_claim.h"
#include "runtime/ui/palette.h"
#include "shell/error_report.h"
#include "shell/prompts.h"

namespace browse {
namespace {

using rt::palette::Hint;
using rt::palette::Marked;  // the tag column
using rt::palette::Title;
constexpr int MarkCol = 77;

// Positions are window rows and columns.
rt::Layout viewLogLayout() {
  TableScreen s;
  s.help = "LOG_TAG";
  s.title = "TAG ENTRIES";
  s.lowerSeparator = 23;
  s.searchRow = logSearchRow();
  s.headings = "DATE  PRJ CODE  HOURS DESCRIPTION";
  s.foot = {
      rt::paint(6, MarkCol, 17, 1, Marked),
      rt::paint(23, 4, 1, 1, Marked),
      rt::paint(24, 1, 1, 80, Hint),
      rt::text(24, 9, "TAG RECORDS - PRESS CTRL-R TO MARK TO REPRINT - CTRL-D TO DELETE"),
      rt::paint(25, 35, 1, 13, Title),
  };
  return tableScreen(s);
}

std::string tagMark(int32_t recordNumber) { return TAG_(tags::op::IsTagged, tags::LogTable, recordNumber); }

// Ctrl-T, Ctrl-U, Ctrl-F: one operation on the selected entry; the row is refreshed when the
// operation says it changed the tag (a toggle always does).
KeyHandler onSelected(uint8_t operation, bool alwaysRefresh) {
  return [operation, alwaysRefresh](Run& run) {
    if (!run.getSelectedOrShowDeleted()) return Reaction::NextPass;
    const std::string done = TAG_(operation, tags::LogTable, data::LOG_FILE.pointer());
    if (alwaysRefresh || !done.empty()) run.refreshRow();
    return Reaction::NextPass;
  };
}

// Alt-T, Alt-F: one operation on every entry of the log; then the same page, rebuilt from
// the file.
KeyHandler onEveryEntry(uint8_t operation, const char* counterText) {
  return [operation, counterText](Run& run) {
    tags::runOverLog(operation, counterText);
    run.samePage();
    return Reaction::NextPass;
  };
}

// Alt-U: the table's tags cleared (the clear counts on its own window); then the same page.
Reaction clearAll(Run& run) {
  (void)TAG_(tags::op::ClearTable, tags::LogTable);
  run.samePage();
  return Reaction::NextPass;
}

// Ctrl-D, Ctrl-R: the run over the tagged entries, then the same page. Acts at once, on any
// field; on the table field the selected entry is read again first (a vanished one is not
// reported: the page is rebuilt from the file all the same), unless the page is empty.
KeyHandler runOverTags(void (*process)()) {
  return [process](Run& run) {
    if (run.field() == Run::TableField && run.rowCount() > 0) (void)run.getSelected();
    rt::clearError();
    process();
    run.samePage();
    return Reaction::NextPass;
  };
}

}  // namespace

Table viewLogTable() {
  Table t;
  t.file = &data::LOG_FILE;
  t.key = data::LOG_LOG_KEY;
  t.layout = viewLogLayout();
  t.pageSize = 17;
  t.hiddenRow = 22;
  t.hiddenCol = 79;
  t.columns = {
      {4, rt::Picture::date(), rt::VarRef::of(data::LOG.DATE), 0},
      {13, rt::Picture::text(6), rt::VarRef::of(data::LOG.PROJECT), 0},
      {21, rt::Picture::number(5, 2), rt::VarRef::of(data::LOG.HOURS), 0},
      {27, rt::Picture::text(50), rt::VarRef::of(data::LOG.JOB), 0},
  };
  t.computed = {MarkCol, 1, tagMark, 0};
  t.locator = {LocatorKind::Date, 8, 2, 67, rt::VarRef::of(data::LOG.DATE)};
  t.canAdd = t.canChange = t.canDelete = false;
  t.onEntry = [] { (void)TAG_(tags::op::ClearTable, tags::LogTable); };
  t.hotKeys = {
      {rt::key::ctrl('T'), onSelected(tags::op::Tag, false)},
      {rt::key::ctrl('U'), onSelected(tags::op::Untag, false)},
      {rt::key::ctrl('F'), onSelected(tags::op::Toggle, true)},
      {rt::key::alt('T'), onEveryEntry(tags::op::Tag, "Tagging All: ")},
      {rt::key::alt('U'), clearAll},
      {rt::key::alt('F'), onEveryEntry(tags::op::Toggle, "Toggling Tags: ")},
      {rt::key::CtrlD, runOverTags(DEL_TAG), true},
      {rt::key::CtrlR, runOverTags(CHG_TAG), true},
  };
  return t;
}

}  // namespace browse

void VIEW_LOG() {
  static const browse::Table table = browse::viewLogTable();
  static constexpr std::string_view InUse = "Tags In Use";
  // The tags are one set for every station: while one operator tags, another station's visit
  // would clear them on entry and tag entries of its own, and the first one's Ctrl-D would
  // delete entries nobody there chose. One station at a time tags; another is told so.
  rt::WorkClaim tagging;
  if (!tagging.take(data::TF_FILE, "tags", InUse)) {
    // Another station tagging is a refusal the operator is meant to meet, not a fault: a
    // notice says why, and ERROR.LOG is kept for the failures (a lock file that cannot be made).
    if (rt::errorCode() == rt::err::AccessDenied && rt::errorText().starts_with(InUse)) {
      rt::clearError();
      PAUSEMSG_("Tags In Use: Another Station Is Tagging Entries", "C", 1);
      return;
    }
    CHKERR("VIEW_LOG");
    return;
  }
  browse::runTable(table);
}
