// A window 66 columns wide: a frame two columns narrower with a separator under the message
// line and the title in a gap of its top line, the labels in column 4, the fields in column
// 12; the shadow from column 5.
#include "forms/entry_form.h"

#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"

namespace forms {
namespace {

using rt::palette::Frame;
using rt::palette::Title;

rt::Layout entryLayout(const EntryFormShape& shape) {
  rt::Layout l;
  l.rows = shape.rows;
  l.cols = 66;
  l.row = shape.row;
  l.col = shape.col;
  l.help = shape.help;
  l.items = {
      rt::box(1, 1, shape.rows - 1, 64, Frame),
      rt::line(3, 1, 64, Frame),
      rt::gap(1, 23, shape.titleWidth, Title),
      rt::text(1, shape.titleCol, shape.title),
      rt::text(5, 4, "Project:"),
      rt::text(6, 4, "Client :"),
      rt::text(7, 4, "Date   :"),
      rt::text(8, 4, "Hours  :"),
      rt::text(9, 4, "Job    :"),
      rt::text(10, 4, "Status :"),
  };
  if (!shape.statusNote.empty()) l.items.push_back(rt::text(10, 15, shape.statusNote));
  l.items.push_back(rt::text(11, 4, "Rate   :"));
  l.items.push_back(rt::text(12, 4, "Total  :"));
  l.shadow = {shape.shadowFromRow, 5};
  return l;
}

}  // namespace

FormSettings entryForm(const EntryFormShape& shape, rt::DataFile& file, const EntryFields& fields) {
  using rt::Picture;
  FormSettings f;
  f.window = entryLayout(shape);
  f.file = &file;
  f.messageLine = {2, 18};
  f.firstField = {2, 48};
  f.dataFields = {
      entryField(5, 12, Picture::text(6), fields.project),
      entryField(6, 12, Picture::text(6), fields.client),
      entryField(7, 12, Picture::date(), fields.date),
      entryField(8, 12, Picture::number(5, 2).withoutSign(), fields.hours),
      entryField(9, 12, Picture::text(50), fields.job),
      entryField(10, 12, Picture::text(1), fields.status),
      entryField(11, 12, Picture::number(8, 2, true), fields.rate),
      entryField(12, 12, Picture::number(8, 2, true), fields.total),
  };
  f.savePrompt = shape.savePrompt;
  f.lastField = shape.lastField;
  f.deletePrompt = shape.lastField;
  return f;
}

}  // namespace forms
