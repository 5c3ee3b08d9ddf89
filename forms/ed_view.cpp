// "EDIT LOG ENTRY DATA": the log-entry form, the entry form over LOG.DAT.
#include "forms/ed_view.h"

#include "data/files.h"
#include "forms/entry_form.h"
#include "forms/form_engine.h"

namespace {

// 16 x 66 at screen row 6, column 9: a 15 x 64 frame; the shadow from row 4.
forms::FormSettings logEntryForm() {
  forms::EntryFormShape shape;
  shape.rows = 16;
  shape.row = 6;
  shape.col = 9;
  shape.help = "ED_VIEW";
  shape.titleWidth = 43;
  shape.titleCol = 24;
  shape.title = "EDIT LOG ENTRY DATA";
  shape.statusNote = "('N' To Reprint)";
  shape.shadowFromRow = 4;
  shape.savePrompt = forms::FormPrompt{14, 27, "Enter To Save"};
  shape.lastField = {14, 40};
  return forms::entryForm(shape, data::LOG_FILE, forms::entryFieldsOf(data::LOG));
}

}  // namespace

void ED_VIEW() {
  static const forms::FormSettings settings = logEntryForm();
  forms::runForm(settings);
}
