#include "forms/ed_view.h"

#include "data/files.h"
#include "forms/form_engine.h"

namespace {

forms::FormSettings logEntryForm() {
  using rt::Picture;
  using rt::VarRef;
  data::LogRecord& log = data::LOG;

  forms::FormSettings f;
  f.window.rows = 16;
  f.window.cols = 66;
  f.window.row = 6;
  f.window.col = 9;
  f.window.frameRows = 15;
  f.window.frameCols = 64;
  f.window.separators = {3};
  f.window.gaps = {{1, 23, 43, 0x0E}};
  f.window.shadows = {{4, 65, 13, 2}, {16, 5, 1, 60}};
  f.window.texts = {
      {1, 24, "EDIT LOG ENTRY DATA"},
      {5, 4, "Project:"},
      {6, 4, "Client :"},
      {7, 4, "Date   :"},
      {8, 4, "Hours  :"},
      {9, 4, "Job    :"},
      {10, 4, "Status :"},
      {10, 15, "('N' To Reprint)"},
      {11, 4, "Rate   :"},
      {12, 4, "Total  :"},
  };
  f.help = "ED_VIEW";
  f.file = &data::LOG_FILE;

  f.messageLine = {2, 18};
  f.firstField = {2, 48};
  f.dataFields = {
      forms::entryField(5, 12, Picture::text(6), VarRef::of(log.PROJECT)),
      forms::entryField(6, 12, Picture::text(6), VarRef::of(log.CLIENT)),
      forms::entryField(7, 12, Picture::date(), VarRef::of(log.DATE)),
      forms::entryField(8, 12, Picture::number(5, 2), VarRef::of(log.HOURS)),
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
  const forms::FormSettings settings = logEntryForm();
  forms::runForm(settings);
}
