// " MESSAGES ": the report messages form, settings of the form engine only. The form message
// is kept but has no line on this window.
#include "forms/messages_form.h"

#include "data/files.h"
#include "forms/form_engine.h"
#include "runtime/ui/palette.h"

namespace {

using rt::palette::Frame;
using rt::palette::Title;

// 12 x 50 at screen row 8, column 19: an 11 x 48 frame with a separator across row 6 and
// the title in a gap of its top line; the shadow from row 3 and column 4.
rt::Layout messagesLayout() {
  rt::Layout l;
  l.rows = 12;
  l.cols = 50;
  l.row = 8;
  l.col = 19;
  l.help = "MESSAGES";
  l.items = {
      rt::box(1, 1, 11, 48, Frame),
      rt::line(6, 1, 48, Frame),
      rt::gap(1, 20, 29, Title),
      rt::text(1, 20, " MESSAGES "),
      rt::text(3, 5, "Remit To  :"),
      rt::text(4, 5, "Thank You :"),
      rt::text(8, 4, "These messages will appear on your reports"),
  };
  l.shadow = {3, 4};
  return l;
}

forms::FormSettings messagesForm() {
  using rt::Picture;
  using rt::VarRef;

  forms::FormSettings f;
  f.window = messagesLayout();
  f.file = &data::MES_FILE;
  f.firstField = {8, 46};
  f.dataFields = {
      forms::entryField(3, 16, Picture::text(20), VarRef::of(data::MES.REMIT)),
      forms::entryField(4, 16, Picture::text(30), VarRef::of(data::MES.THANKS)),
  };
  f.savePrompt = forms::FormPrompt{10, 19, "Enter to Save"};
  f.lastField = {10, 32};
  f.deletePrompt = {10, 32};
  f.singleRecord = true;
  f.alwaysRewrite = true;
  f.saveEnd = forms::SaveEnd::ReturnChanged;
  return f;
}

}  // namespace

void MESSAGES() {
  static const forms::FormSettings settings = messagesForm();
  forms::runForm(settings);
}
