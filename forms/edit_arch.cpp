// " EDIT ARCHIVED DATA ": the archived-entry form, the entry form over ARCHIVE.DAT.
#include "forms/edit_arch.h"

#include "data/files.h"
#include "forms/entry_form.h"
#include "forms/form_engine.h"

namespace {

// 15 x 66 at screen row 3, column 3: a 14 x 64 frame; the shadow from row 3.
forms::FormSettings archivedEntryForm() {
  forms::EntryFormShape shape;
  shape.rows = 15;
  shape.row = 3;
  shape.col = 3;
  shape.help = "ED_ARCH";
  shape.titleWidth = 42;
  shape.titleCol = 23;
  shape.title = " EDIT ARCHIVED DATA ";
  shape.shadowFromRow = 3;
  // No save prompt: completing the total reaches the hidden last field, which saves.
  shape.lastField = {12, 20};
  return forms::entryForm(shape, data::ARC_FILE, forms::entryFieldsOf(data::ARC));
}

}  // namespace

void EDIT_ARCH() {
  static const forms::FormSettings settings = archivedEntryForm();
  forms::runForm(settings);
}
