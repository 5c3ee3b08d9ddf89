// "EDIT STATUS": the status-code form, settings of the form engine and one field check.
#include "forms/status_form.h"

#include "data/files.h"
#include "forms/form_engine.h"
#include "runtime/ui/palette.h"
#include "shell/error_report.h"

namespace {

using rt::palette::Frame;
using rt::palette::Title;

// 8 x 38 at screen row 11, column 13: a 7 x 36 frame with a separator under the message line
// and the title in a gap of its top line; the shadow from row 3 and column 4.
rt::Layout statusFormLayout() {
  rt::Layout l;
  l.rows = 8;
  l.cols = 38;
  l.row = 11;
  l.col = 13;
  l.help = "STAT_FOR";
  l.items = {
      rt::box(1, 1, 7, 36, Frame),    rt::line(3, 1, 36, Frame),  rt::gap(1, 13, 25, Title),
      rt::text(1, 14, "EDIT STATUS"), rt::text(5, 12, "Status:"),
  };
  l.shadow = {3, 4};
  return l;
}

// The code may not repeat another record's code. The record being changed is the file's last
// record read, which the test leaves out, so saving it unaltered is no duplicate; the test
// runs on every completion, the select-all pass of Ctrl-Enter included.
void refuseDuplicateCode(forms::FormRun& form) {
  const bool repeated = data::STA_FILE.duplicate(data::STA_K1);
  CHKERR("STATUS_FORM code");
  if (repeated) form.refuse(form.firstDataField(), "Creates Duplicate Entry!");
}

forms::FormSettings statusForm() {
  forms::FormSettings f;
  f.window = statusFormLayout();
  f.file = &data::STA_FILE;
  f.messageLine = {2, 4};
  f.firstField = {2, 34};
  f.dataFields = {
      forms::entryField(5, 19, rt::Picture::text(8), rt::VarRef::of(data::STA.STATUS), refuseDuplicateCode)};
  f.lastField = {5, 27};
  f.deletePrompt = {5, 27};
  return f;
}

}  // namespace

void STATUS_FORM() {
  static const forms::FormSettings settings = statusForm();
  forms::runForm(settings);
}
