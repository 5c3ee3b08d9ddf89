// "PRINTER SETUP": the printer codes form, settings of the form engine only. No save prompt
// (completing the last code saves) and no message line.
#include "forms/print_codes.h"

#include "data/files.h"
#include "forms/form_engine.h"
#include "runtime/ui/palette.h"

namespace {

using rt::palette::Frame;
using rt::palette::Title;

// 5 x 74 at screen row 19, column 4: a 4 x 72 frame with the title in a gap of its top line;
// the shadow from row 3 and column 4.
rt::Layout printCodesLayout() {
  rt::Layout l;
  l.rows = 5;
  l.cols = 74;
  l.row = 19;
  l.col = 4;
  l.help = "PRN_CODE";
  l.items = {
      rt::box(1, 1, 4, 72, Frame),  rt::gap(1, 31, 45, Title),          rt::text(1, 32, "PRINTER SETUP"),
      rt::text(2, 5, "Bold On  :"), rt::text(2, 27, "Compressed On :"), rt::text(2, 51, "Reset Printer :"),
      rt::text(3, 5, "Bold Off :"), rt::text(3, 27, "Compressed Off:"),
  };
  l.shadow = {3, 4};
  return l;
}

forms::FormSettings printCodesForm() {
  using rt::Picture;
  using rt::VarRef;
  data::PrinterRecord& pri = data::PRI;

  forms::FormSettings f;
  f.window = printCodesLayout();
  f.file = &data::PRI_FILE;
  f.firstField = {3, 42};
  // In cursor order: bold on, compressed on, reset, bold off, compressed off.
  f.dataFields = {
      forms::entryField(2, 15, Picture::bytes(2), VarRef::of(pri.BOLD1)),
      forms::entryField(2, 42, Picture::bytes(2), VarRef::of(pri.COMP1)),
      forms::entryField(2, 66, Picture::bytes(2), VarRef::of(pri.RESET1)),
      forms::entryField(3, 15, Picture::bytes(2), VarRef::of(pri.BOLD2)),
      forms::entryField(3, 42, Picture::bytes(2), VarRef::of(pri.COMP2)),
  };
  f.lastField = {3, 44};
  f.deletePrompt = {3, 44};
  f.singleRecord = true;
  f.alwaysRewrite = true;
  f.saveEnd = forms::SaveEnd::ReturnChanged;
  return f;
}

}  // namespace

void PRINT_CODES() {
  static const forms::FormSettings settings = printCodesForm();
  forms::runForm(settings);
}
