// The settings of one form: its window layout, its fields bound to record fields, its file,
// its prompts and the named hooks where a form departs from the common engine. A
// FormSettings is plain data built once by the form's procedure and read (never changed) by
// runForm(); it holds no resources and reports no errors.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/base/values.h"
#include "runtime/files/datafile.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/picture.h"

namespace forms {

class FormRun;

// --- The hook types ---
// A hook that acts on the running form (field checks, entry, after the save).
using FormHook = std::function<void(FormRun&)>;
// A hook that may stop the save: false means "do not write", and the hook has selected the
// field the operator goes back to (FormRun::refuse does both).
using SaveGate = std::function<bool(FormRun&)>;
// A table in lookup mode, which a field's check calls (F3) to let the operator pick a record
// of another file: it runs with the action code 4 and leaves 0 for a pick, the record picked
// in that file's buffer. The form's caller hands it over, so that a form needs nothing of the
// tables above it. Empty: there is nothing to pick from, as if nothing was picked.
using Lookup = std::function<void()>;

// A window position (row 0: the element is absent).
struct FormPlace {
  int row = 0;
  int col = 0;
  bool present() const { return row > 0; }
};

// One data field: an entry field bound to a record field, or a text box (the memo) when
// boxRows is set. `check` runs each time the field completes (Enter, Tab, a select pass or an
// extra alerted key), never when the operator backs out of it with Up or Shift-Tab.
struct FormDataField {
  int row = 1, col = 1;
  rt::Picture picture;
  rt::VarRef var;
  int boxRows = 0, boxCols = 0;
  FormHook check;
};

// An entry field bound to a record field, with its check (if any).
inline FormDataField entryField(int row, int col, rt::Picture picture, rt::VarRef var, FormHook check = {}) {
  FormDataField d;
  d.row = row;
  d.col = col;
  d.picture = picture;
  d.var = var;
  d.check = std::move(check);
  return d;
}

// The save prompt: a pause field that shows `text` and completes on any key.
struct FormPrompt {
  int row = 1, col = 1;
  std::string text;
  uint8_t colour = 0;  // 0: the window's colour
};

// How a save that is not a delete ends.
enum class SaveEnd : uint8_t {
  // The action code becomes 0, the form message blank, and the form leaves.
  Leave,
  // The action code becomes 2 (kept at 4 for a shown record), afterSave runs, the record is
  // rewritten when alwaysRewrite is set, and the form returns at once with its message
  // kept. A delete still ends as Leave does.
  ReturnChanged,
};

struct FormSettings {
  rt::Layout window;             // size, place, colour, help name, frames and texts
  rt::DataFile* file = nullptr;  // the file whose record buffer (and memo) the form edits

  FormPlace messageLine;      // absent: the form message is kept but never shown
  uint8_t messageColour = 0;  // 0: the colour the layout gives the message line
  FormPlace firstField;       // the hidden first field
  std::vector<FormDataField> dataFields;
  std::optional<FormPrompt> savePrompt;
  FormPlace lastField;     // the hidden last field
  FormPlace deletePrompt;  // usually the place of the hidden last field

  // Keys alerted on every turn besides Ctrl-Enter, Ctrl-Esc, Up, Tab and Shift-Tab; they end
  // the accept in the current field, whose check then runs (F3 lookups).
  std::vector<int> extraAlerts;
  // The change check compares the memo too (the memo is always copied with the record).
  bool compareMemo = false;
  // Entry first reads the file's first record in physical order (single-record files).
  bool readFirstOnEntry = false;
  // The file holds one record (read on entry as readFirstOnEntry does). A file without it
  // gives a blank record to fill in; every save that is not a delete writes under a hold, to
  // the record the file has then, after the change check against the record the form read
  // (on every save, whatever the action code), or, while the file still has none, as its one
  // record. A record that another station changed, or added after the form found none, is
  // shown as another station's change and nothing is written. No path leaves two records.
  bool singleRecord = false;
  // ReturnChanged saves rewrite the record once more after afterSave.
  bool alwaysRewrite = false;
  SaveEnd saveEnd = SaveEnd::Leave;

  FormHook onEntry;     // after the entry steps, before the first turn
  SaveGate beforeSave;  // when the hidden last field completes, before the change check
  FormHook afterSave;   // ReturnChanged: after the action code is set, before the rewrite
};

}  // namespace forms
