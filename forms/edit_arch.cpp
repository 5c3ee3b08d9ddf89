// " EDIT ARCHIVED DATA ": the archived-entry form, settings of the form engine only.
#include "forms/edit_arch.h"

#include "data/files.h"
#include "forms/form_engine.h"
#include "runtime/ui/palette.h"

namespace {

using rt::palette::Frame;
using rt::palette::Title;

// 15 x 66 at screen row 3, column 3: a 14 x 64 frame with a separator under the message
// line and the title in a gap of its top line; the shadow from row 3 and column 5.
rt::Layout archivedEntryLayout() {
  rt::Layout l;
  l.rows = 15;
  l.cols = 66;
  l.row = 3;
  l.col = 3;
  l.help = "ED_ARCH";
  l.items = {
      rt::box(1, 1, 14, 64, Frame),
      rt::line(3, 1, 64, Frame),
      rt::gap(1, 23, 42, Title),
      rt::text(1, 23, " EDIT ARCHIVED DATA "),
      rt::text(5, 4, "Project:"),
      rt::text(6, 4, "Client :"),
      rt::text(7, 4, "Date   :"),
      rt::text(8, 4, "Hours  :"),
      rt::text(9, 4, "Job    :"),
      rt::text(10, 4, "Status :"),
      rt::text(11, 4, "Rate   :"),
      rt::text(12, 4, "Total  :"),
  };
  l.shadow = {3, 5};
  return l;
}

forms::FormSettings archivedEntryForm() {
  using rt::Picture;
  using rt::VarRef;
  data::ArchiveRecord& arc = data::ARC;

  forms::FormSettings f;
  f.window = archivedEntryLayout();
  f.file = &data::ARC_FILE;
  f.messageLine = {2, 18};
  f.firstField = {2, 48};
  f.dataFields = {
      forms::entryField(5, 12, Picture::text(6), VarRef::of(arc.PROJECT)),
      forms::entryField(6, 12, Picture::text(6), VarRef::of(arc.CLIENT)),
      forms::entryField(7, 12, Picture::date(), VarRef::of(arc.DATE)),
      forms::entryField(8, 12, Picture::number(5, 2).withoutSign(), VarRef::of(arc.HOURS)),
      forms::entryField(9, 12, Picture::text(50), VarRef::of(arc.JOB)),
      forms::entryField(10, 12, Picture::text(1), VarRef::of(arc.STATUS)),
      forms::entryField(11, 12, Picture::number(8, 2, true), VarRef::of(arc.RATE)),
      forms::entryField(12, 12, Picture::number(8, 2, true), VarRef::of(arc.TOTAL)),
  };
  // No save prompt: completing the total reaches the hidden last field, which saves.
  f.lastField = {12, 20};
  f.deletePrompt = {12, 20};
  return f;
}

}  // namespace

void EDIT_ARCH() {
  static const forms::FormSettings settings = archivedEntryForm();
  forms::runForm(settings);
}
