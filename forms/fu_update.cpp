// " CLIENT INFORMATION ": the client form, settings of the form engine; its field checks and
// lookups are in fu_update_fields.cpp.
#include "forms/fu_update.h"

#include "data/files.h"
#include "forms/form_engine.h"
#include "forms/fu_update_fields.h"
#include "runtime/term/keys.h"
#include "runtime/ui/palette.h"
#include "shell/globals.h"

namespace {

using rt::palette::Frame;
using rt::palette::Title;
constexpr uint8_t PromptRow = rt::palette::Hint;
constexpr uint8_t Mark = rt::palette::Marked;  // the fields with a lookup
constexpr uint8_t LookupNote = rt::palette::Note;

// 22 x 76 at screen row 3, column 3: a 21 x 74 frame with separators above the notes and
// above the prompt row, the title in a gap of the top line and the message line in a gap of
// the bottom one; the shadow from row 3 and column 4.
rt::Layout clientLayout() {
  rt::Layout l;
  l.rows = 22;
  l.cols = 76;
  l.row = 3;
  l.col = 3;
  l.help = "CLI_FRM";
  l.items = {
      rt::box(1, 1, 21, 74, Frame),
      rt::line(12, 1, 74, Frame),
      rt::line(19, 1, 74, Frame),
      rt::gap(1, 30, 49, Title),
      rt::text(1, 30, " CLIENT INFORMATION "),
      rt::gap(21, 24, 53, Title),
      rt::paint(20, 2, 1, 72, PromptRow),
      rt::text(3, 3, "Code      :"),
      rt::text(3, 48, "*", Mark),
      rt::text(3, 49, "Terms     :"),
      rt::text(4, 3, "Name      :"),
      rt::text(4, 49, "Tax ID #  :"),
      rt::text(5, 3, "Attention :"),
      rt::text(5, 49, "Phone     :"),
      rt::text(5, 60, "("),
      rt::text(5, 64, ")"),
      rt::text(6, 3, "Street    :"),
      rt::text(6, 48, "*", Mark),
      rt::text(6, 49, "Status    :"),
      rt::text(7, 3, "Address2  :"),
      rt::text(7, 49, "Last Date :"),
      rt::text(8, 3, "City      :"),
      rt::text(8, 49, "Callback  :"),
      rt::text(9, 3, "State     :"),
      rt::text(9, 24, "-"),
      rt::text(9, 49, "Rate      :"),
      rt::text(11, 28, "*", Mark),
      rt::text(11, 30, "F3 Lookup Available", LookupNote),
      rt::text(13, 36, "Notes"),
  };
  l.shadow = {3, 4};
  return l;
}

// The notes: the 300 characters of the memo as a text box of 5 rows by 60 columns.
forms::FormDataField notesField() {
  forms::FormDataField d;
  d.row = 14;
  d.col = 9;
  d.var = rt::VarRef{rt::VarType::String, reinterpret_cast<uint8_t*>(data::CLI_MEMO),
                     static_cast<uint16_t>(data::kClientMemoSize), 0, 0};
  d.boxRows = 5;
  d.boxCols = 60;
  return d;
}

forms::FormSettings clientForm(const forms::Lookup& statuses) {
  using forms::entryField;
  using rt::Picture;
  using rt::VarRef;
  data::ClientRecord& c = data::CLI;

  forms::FormSettings f;
  f.window = clientLayout();
  f.file = &data::CLI_FILE;
  f.messageLine = {21, 24};
  f.firstField = {21, 54};
  // In cursor order: the left and right columns row by row, then the notes.
  f.dataFields = {
      entryField(3, 14, Picture::text(6), VarRef::of(c.CODE), forms::client::checkCode),
      entryField(3, 60, Picture::text(2), VarRef::of(c.TERMS), forms::client::lookUpTerms),
      entryField(4, 14, Picture::text(30), VarRef::of(c.NAME), forms::client::keepCode),
      entryField(4, 60, Picture::number(10, 0), VarRef::of(c.TAX_ID)),
      entryField(5, 14, Picture::text(25), VarRef::of(c.ATTENTION)),
      entryField(5, 61, Picture::number(3, 0), VarRef::of(c.AC)),
      entryField(5, 65, Picture::phone(), VarRef::of(c.PHONE_NUMB)),
      entryField(6, 14, Picture::text(30), VarRef::of(c.STREET)),
      entryField(6, 60, Picture::text(6), VarRef::of(c.STATUS),
                 [statuses](forms::FormRun& form) { forms::client::lookUpStatus(form, statuses); }),
      entryField(7, 14, Picture::text(30), VarRef::of(c.ADDRESS2)),
      entryField(7, 60, Picture::date(), VarRef::of(c.LASTDTE)),
      entryField(8, 14, Picture::text(15), VarRef::of(c.CITY)),
      entryField(8, 60, Picture::date(), VarRef::of(c.CALLBACK)),
      entryField(9, 14, Picture::text(2), VarRef::of(c.STATE)),
      entryField(9, 19, Picture::digits(5), VarRef::of(c.ZIP)),
      entryField(9, 25, Picture::digits(4), VarRef::of(c.ZIP4)),
      entryField(9, 60, Picture::number(7, 2), VarRef::of(c.RATE)),
      notesField(),
  };
  f.savePrompt = forms::FormPrompt{20, 31, "ENTER TO ACCEPT", PromptRow};
  f.lastField = {20, 46};
  f.deletePrompt = {20, 46};
  f.extraAlerts = {rt::key::F3};
  f.compareMemo = true;
  f.saveEnd = forms::SaveEnd::ReturnChanged;
  f.onEntry = [](forms::FormRun&) { g::SavedClient.set(data::CLI.CODE.raw()); };
  f.afterSave = forms::client::stampLastContact;
  return f;
}

}  // namespace

void FU_UPDATE(const forms::Lookup& statuses) {
  // Built for each call around the lookup its caller hands over, where other forms keep
  // theirs built once.
  const forms::FormSettings settings = clientForm(statuses);
  forms::runForm(settings);
}
