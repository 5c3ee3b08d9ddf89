// The entry form: the log-entry form and the archived-entry form are one table of fields at
// the same places, over a log entry or an archived one. What differs (the window's size and
// place, its title and help, the note beside the status, how the save is asked for) is given
// by the form that builds it.
#pragma once
#include <optional>
#include <string>

#include "forms/form_settings.h"
#include "runtime/base/values.h"
#include "runtime/files/datafile.h"

namespace forms {

struct EntryFormShape {
  int rows = 16;         // the window, shadow included; the frame is one row less
  int row = 1, col = 1;  // screen place
  std::string help;      // its section of the help file
  int titleWidth = 0;    // the gap of the title in the top line, from column 23
  int titleCol = 23;     // where the title starts
  std::string title;
  std::string statusNote;  // beside the status ("" none)
  int shadowFromRow = 4;
  std::optional<FormPrompt> savePrompt;  // none: completing the total saves
  FormPlace lastField;                   // the hidden last field, also the place of the delete prompt
};

// The record fields the form edits, as the record layout names them.
struct EntryFields {
  rt::VarRef project, client, date, hours, job, status, rate, total;
};

template <class Record>
EntryFields entryFieldsOf(Record& r) {
  using rt::VarRef;
  return {VarRef::of(r.PROJECT), VarRef::of(r.CLIENT), VarRef::of(r.DATE), VarRef::of(r.HOURS),
          VarRef::of(r.JOB),     VarRef::of(r.STATUS), VarRef::of(r.RATE), VarRef::of(r.TOTAL)};
}

FormSettings entryForm(const EntryFormShape& shape, rt::DataFile& file, const EntryFields& fields);

}  // namespace forms
