// "EDIT LOG ENTRY DATA": the log-entry form, settings of the form engine only.
#include "forms/ed_view.h"

#include "data/files.h"
#include "forms/form_engine.h"
#include "runtime/ui/palette.h"

namespace {

using rt::palette::Frame;
using rt::palette::Title;

// 16 x 66 at screen row 6, column 9: a 15 x 64 frame with a separator under the message
// line and the title in a gap of its top line; the shadow from row 4 and column 5.
rt::Layout logEntryLayout() {
  rt::Layout l;
  l.rows = 16;
  l.cols = 66;
  l.row = 6;
  l.col = 9;
  l.help = "ED_VIEW";
  l.items = {
      rt::box(1, 1, 15, 64, Frame),
      rt::line(3, 1, 64, Frame),
      rt::gap(1, 23, 43, Title),
      rt::text(1, 24, "EDIT LOG ENTRY DATA"),
      rt::text(5, 4, "Project:"),
      rt::text(6, 4, "Client :"),
      rt::text(7, 4, "Date   :"),
      rt::text(8, 4, "Hours  :"),
      rt::text(9, 4, "Job    :"),
      rt::text(10, 4, "Status :"),
      rt::text(10, 15, "('N' To Reprint)"),
      rt::text(11, 4, "Rate   :"),
      rt::text(12, 4, "Total  :"),
  };
  l.shadow = {4, 5};
  return l;
}

forms::FormSettings logEntryForm() {
  using rt::Picture;
  using rt::VarRef;
  data::LogRecord& log = data::LOG;

  forms::FormSettings f;
  f.window = logEntryLayout();
  f.file = &data::LOG_FILE;
  f.messageLine = {2, 18};
  f.firstField = {2, 48};
  f.dataFields = {
      forms::entryField(5, 12, Picture::text(6), VarRef::of(log.PROJECT)),
      forms::entryField(6, 12, Picture::text(6), VarRef::of(log.CLIENT)),
      forms::entryField(7, 12, Picture::date(), VarRef::of(log.DATE)),
      forms::entryField(8, 12, Picture::number(5, 2).withoutSign(), VarRef::of(log.HOURS)),
      forms::entryField(9, 12, Picture::text(50), VarRef::of(log.JOB)),
      forms::entryField(10, 12, Picture::text(1), VarRef::of(log.STATUS)),
      forms::entryField(11, 12, Picture::number(8, 2, true), VarRef::of(log.RATE)),
      forms::entryField(12, 12, Picture::number(8, 2, true), VarRef::of(log.TOTAL)),
  };
  f.savePrompt = forms::FormPrompt{14, 27, "Enter To Save"};
  f.lastField = {14, 40};
  f.deletePrompt = {14, 40};
  return f;
}

}  // namespace

void ED_VIEW() {
  static const forms::FormSettings settings = logEntryForm();
  forms::runForm(settings);
}
