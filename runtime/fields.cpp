// Fields: adding fields, steering with select, the exchange between variables and screen
// text (display, update) and drawing each kind of field. The accept loop is in accept.cpp.
#include <algorithm>
#include <utility>

#include "runtime/fields_state.h"
#include "runtime/screen.h"
#include "runtime/terminal.h"

namespace rt {

// --- Drawing ---------------------------------------------------------------------------------

void Fields::State::draw(int n) {
  if (!valid(n)) return;
  InputField& f = at(n);
  const uint8_t normal = colourOf(f);
  // Only entries and pauses use this colour. Menus and choices highlight their chosen item whether
  // lit or not, and a text box stays in its normal colour.
  const uint8_t shown = (lit == n) ? f.spec.highlight : normal;
  switch (f.spec.kind) {
    case FieldKind::Entry:
      if (f.picture().width() > 0) window.show(f.spec.row, f.spec.col, f.text, shown);
      break;
    case FieldKind::Pause:
      if (!f.spec.text.empty()) window.show(f.spec.row, f.spec.col, f.spec.text, shown);
      break;
    case FieldKind::Menu:
    case FieldKind::Choice:
      for (size_t i = 0; i < f.spec.items.size(); ++i) {
        const MenuItem& item = f.spec.items[i];
        // Choices count from 1, so item index 0 is choice 1 and a choice of 0 highlights nothing.
        const bool chosen = static_cast<int>(i) + 1 == f.choice;
        window.show(item.row, item.col, item.text, chosen ? f.spec.highlight : normal);
      }
      break;
    case FieldKind::TextBox: {
      const int width = std::max(1, f.spec.width);
      const std::vector<WrapLine> lines = wrapText(f.text, width);
      for (int r = 0; r < f.spec.height; ++r) {
        const int line = f.top + r;
        // Starting from blanks, rows past the end of the text are shown too and erase what stood
        // there before.
        std::string row(static_cast<size_t>(width), ' ');
        if (line < static_cast<int>(lines.size())) {
          const WrapLine& l = lines[static_cast<size_t>(line)];
          // A wrapped line can be longer than the box is wide; the excess is not shown.
          const size_t visible = static_cast<size_t>(std::min(l.length, width));
          row.replace(0, visible, f.text.substr(static_cast<size_t>(l.start), visible));
        }
        window.show(f.spec.row + r, f.spec.col, row, normal);
      }
      break;
    }
    // Nothing is drawn for these here; a list's bar is painted by drawBar().
    case FieldKind::Hidden:
    case FieldKind::List:
      break;
  }
}

void Fields::State::drawBar(int n, bool on) {
  InputField& f = at(n);
  if (f.spec.width <= 0) return;
  // The bar keeps the characters and remembers the colours it covers, so a row painted in
  // colours of its own (a mark column, say) gets them back when the bar moves on.
  const int screenRow = window.top() + f.spec.row - 1;
  // Both positions count from 1, hence the -1: column 3 of a window whose left is 5 is screen
  // column 7.
  const int screenCol = window.left() + f.spec.col - 1;
  // The old bar is taken off first, even when a new one follows. Otherwise, redrawing on the same
  // row would save the highlight as the colour underneath, and the original colours would be lost.
  // A barRow of 0 means no bar is showing.
  if (f.barRow != 0) {
    for (int i = 0; i < f.spec.width && i < static_cast<int>(f.underBar.size()); ++i) {
      const int r = screenRow + f.barRow - 1, c = screenCol + i;
      if (Screen::inside(r, c)) screen().at(r, c).attr = f.underBar[static_cast<size_t>(i)];
    }
    f.barRow = 0;
  }
  if (!on) return;
  // The painted row is remembered apart from listRow, which setListRow() can change before the
  // next call; the restore needs the row where the bar really is.
  f.barRow = f.listRow;
  // Columns outside the screen keep this filler, so index i stays column i; the restore skips them
  // as well.
  f.underBar.assign(static_cast<size_t>(f.spec.width), colourOf(f));
  for (int i = 0; i < f.spec.width; ++i) {
    const int r = screenRow + f.barRow - 1, c = screenCol + i;
    if (Screen::inside(r, c)) f.underBar[static_cast<size_t>(i)] = screen().at(r, c).attr;
  }
  // paint() takes window positions, unlike the screen positions used for saving the colours, so
  // the row is worked out again from the field's own.
  window.paint(f.spec.row + f.barRow - 1, f.spec.col, 1, f.spec.width, f.spec.highlight);
}

void Fields::State::light(int n) {
  // Already lit: only its contents may have changed, so it is redrawn without going through the
  // normal colour.
  if (lit == n) {
    draw(n);
    return;
  }
  unlight();
  // Set before drawing, because draw() compares the field number with `lit` to pick the colour.
  lit = n;
  draw(n);
}

void Fields::State::unlight() {
  if (lit == 0) return;
  const int was = lit;
  // Cleared before the redraw, or draw() would paint the field highlighted again.
  lit = 0;
  draw(was);
}

// --- Variables <-> text ----------------------------------------------------------------------

void Fields::State::loadFromVariable(int n) {
  InputField& f = at(n);
  switch (f.spec.kind) {
    case FieldKind::Entry: {
      const int width = std::max(0, f.picture().width());
      // An entry without a variable is blanked, so whatever text it held is gone.
      f.text = f.spec.var.valid() ? f.picture().format(f.spec.var)
                                  : std::string(static_cast<size_t>(width), ' ');
      // The text is kept exactly as wide as the picture, so showing it overwrites the entire
      // field.
      f.text.resize(static_cast<size_t>(width), ' ');
      // The cursor may equal the width, one place after the last character.
      f.cursor = std::min(f.cursor, width);
      break;
    }
    case FieldKind::TextBox:
      f.text = f.spec.var.valid() ? f.spec.var.getText() : std::string();
      if (f.spec.var.valid() && f.text.size() > f.spec.var.size) f.text.resize(f.spec.var.size);
      f.cursor = 0;  // a fresh text is shown from its start
      f.top = 0;
      break;
    case FieldKind::Choice:
      if (f.spec.var.valid()) {
        const std::string want = clip(f.spec.var.getText());
        for (size_t i = 0; i < f.spec.items.size(); ++i) {
          // The search runs on after a match, so the last of several equal items wins. When no
          // item matches, the earlier choice stands.
          if (clip(f.spec.items[i].text) == want) f.choice = static_cast<int>(i) + 1;
        }
      }
      break;
    default:
      break;
  }
}

// False means that the picture refused the text of an entry; update() and updateCurrent() then
// load the variable back over it. A field with nothing to store counts as stored.
bool Fields::State::storeToVariable(int n) {
  InputField& f = at(n);
  if (!f.spec.var.valid()) return true;
  switch (f.spec.kind) {
    case FieldKind::Entry:
      if (f.picture().width() <= 0) return true;
      if (!f.picture().deformat(f.text, f.spec.var)) return false;
      // Shown as stored, so the screen never claims a value the variable does not hold.
      loadFromVariable(n);
      return true;
    case FieldKind::TextBox:
      f.spec.var.setText(f.text);
      return true;
    case FieldKind::Choice:
      // With no items the choice is 0, and the variable keeps its value.
      if (f.choice >= 1 && f.choice <= static_cast<int>(f.spec.items.size())) {
        f.spec.var.setText(clip(f.spec.items[static_cast<size_t>(f.choice - 1)].text));
      }
      return true;
    default:
      return true;
  }
}

// --- Fields ----------------------------------------------------------------------------------

Fields::Fields(Window& window) : s_(std::make_unique<State>(window)) {}
// Defined here, where State is a complete type, as std::unique_ptr needs to delete it.
Fields::~Fields() = default;

// All the add functions end here. Fields are numbered from 1 in the order of adding, and the
// number returned is what the other methods take.
int Fields::add(FieldSpec spec) {
  InputField f;
  f.spec = std::move(spec);
  // setListRows() clamps between 1 and the height, which needs a height of at least 1.
  f.spec.height = std::max(1, f.spec.height);
  f.listRows = f.spec.height;
  f.choice = f.spec.items.empty() ? 0 : 1;
  // The field must be in the list before the calls below, which find it by its number.
  s_->fields.push_back(std::move(f));
  const int n = s_->count();
  // Lets a choice start on the item its variable names instead of the first.
  s_->loadFromVariable(n);
  // Prompts and menus are part of the window's face from the start; entry fields show
  // their variables when the procedure displays them.
  const FieldKind kind = s_->at(n).spec.kind;
  if (kind == FieldKind::Pause || kind == FieldKind::Menu || kind == FieldKind::Choice) {
    s_->draw(n);
  }
  return n;
}

int Fields::addHidden(int row, int col) {
  FieldSpec spec;
  spec.kind = FieldKind::Hidden;
  spec.row = row;
  spec.col = col;
  return add(std::move(spec));
}

int Fields::addEntry(int row, int col, Picture picture, VarRef var) {
  FieldSpec spec;
  spec.kind = FieldKind::Entry;
  spec.row = row;
  spec.col = col;
  spec.width = picture.width();
  spec.picture = picture;
  spec.var = var;
  return add(std::move(spec));
}

int Fields::addPause(int row, int col, std::string text) {
  FieldSpec spec;
  spec.kind = FieldKind::Pause;
  spec.row = row;
  spec.col = col;
  // Taken before the text is moved away below, after which its size is unspecified.
  spec.width = static_cast<int>(text.size());
  spec.text = std::move(text);
  return add(std::move(spec));
}

int Fields::addMenu(std::vector<MenuItem> items) {
  FieldSpec spec;
  spec.kind = FieldKind::Menu;
  // The menu takes the position of its first item. This has to happen before the items are moved,
  // and front() is not allowed on an empty list.
  if (!items.empty()) {
    spec.row = items.front().row;
    spec.col = items.front().col;
  }
  spec.items = std::move(items);
  return add(std::move(spec));
}

int Fields::addList(int row, int col, int height, int width) {
  FieldSpec spec;
  spec.kind = FieldKind::List;
  spec.row = row;
  spec.col = col;
  // add() also takes this height as the initial number of rows the bar may reach.
  spec.height = height;
  spec.width = width;
  return add(std::move(spec));
}

int Fields::addTextBox(int row, int col, int height, int width, VarRef var) {
  FieldSpec spec;
  spec.kind = FieldKind::TextBox;
  spec.row = row;
  spec.col = col;
  spec.height = height;
  spec.width = width;
  spec.var = var;
  return add(std::move(spec));
}

// Displays are not fields: they have no number, and only display() shows them. A colour of 0 means
// the window's colour at the time of showing.
void Fields::addDisplay(int row, int col, Picture picture, VarRef var, uint8_t colour) {
  s_->displays.push_back({row, col, picture, var, colour});
}

int Fields::count() const { return s_->count(); }
int Fields::field() const { return s_->completed; }
bool Fields::altered() const { return s_->altered; }
int Fields::currentField() const { return s_->current; }

void Fields::select(int n) {
  if (s_->count() == 0) return;
  // Out-of-range numbers go to the nearest field: with 5 fields, 0 selects 1 and 9 selects 5.
  n = std::clamp(n, 1, s_->count());
  // Selecting one field ends a pass begun by selectAll().
  s_->passRunning = false;
  s_->current = n;
  s_->target = n;
}

// On the first field this selects the first again, through the clamp in select().
void Fields::selectPrevious() { select(s_->current - 1); }

void Fields::selectAll() {
  if (s_->count() == 0) return;
  // The current field stays where it is; only the target moves, to the last field.
  s_->passRunning = true;
  s_->target = s_->count();
}

int Fields::selectTarget() const { return s_->target; }

void Fields::update() {
  for (int n = 1; n <= s_->count(); ++n) {
    // A refused text is replaced by the variable's value, so the screen does not keep showing it.
    if (!s_->storeToVariable(n)) s_->loadFromVariable(n);
    s_->draw(n);
  }
}

void Fields::updateCurrent() {
  const int n = s_->current;
  if (!s_->valid(n)) return;
  if (!s_->storeToVariable(n)) s_->loadFromVariable(n);
  s_->draw(n);
}

// Overwrites edited text with the variables' values; text that is to be kept must go through
// update() first.
void Fields::display() {
  for (int n = 1; n <= s_->count(); ++n) {
    s_->loadFromVariable(n);
    s_->draw(n);
  }
  for (const DisplayField& d : s_->displays) {
    if (!d.var.valid()) continue;
    s_->window.show(d.row, d.col, d.picture.format(d.var),
                    d.colour != 0 ? d.colour : s_->window.colour());
  }
}

void Fields::displayCurrent() {
  const int n = s_->current;
  if (!s_->valid(n)) return;
  s_->loadFromVariable(n);
  s_->draw(n);
}

int Fields::choice(int n) const { return s_->valid(n) ? s_->at(n).choice : 0; }

void Fields::setChoice(int n, int item) {
  if (!s_->valid(n)) return;
  InputField& f = s_->at(n);
  // Besides having nothing to choose, an empty list would give clamp() an upper limit below its
  // lower one.
  if (f.spec.items.empty()) return;
  f.choice = std::clamp(item, 1, static_cast<int>(f.spec.items.size()));
  // Only the screen follows at once; the variable gets the new choice at the next update.
  s_->draw(n);
}

void Fields::setItemText(int n, int item, std::string text) {
  if (!s_->valid(n)) return;
  InputField& f = s_->at(n);
  if (item < 1 || item > static_cast<int>(f.spec.items.size())) return;
  // A variable that held the old text is not changed, and the choice keeps its number.
  f.spec.items[static_cast<size_t>(item - 1)].text = std::move(text);
  s_->draw(n);
}

void Fields::setListRows(int n, int rows) {
  if (!s_->valid(n)) return;
  InputField& f = s_->at(n);
  f.listRows = std::clamp(rows, 1, f.spec.height);
  // Pulls the bar's row up when the list shrinks: row 8 becomes 3 when only 3 rows remain. Nothing
  // is repainted here.
  f.listRow = std::min(f.listRow, f.listRows);
}

int Fields::listRow(int n) const { return s_->valid(n) ? s_->at(n).listRow : 0; }

void Fields::setListRow(int n, int row) {
  if (!s_->valid(n)) return;
  InputField& f = s_->at(n);
  // Only records the row; the bar on the screen moves at the next drawBar().
  f.listRow = std::clamp(row, 1, f.listRows);
}

// Positions are relative to the window, and 0 stands for a field number that does not exist.
int Fields::fieldRow(int n) const { return s_->valid(n) ? s_->at(n).spec.row : 0; }
int Fields::fieldCol(int n) const { return s_->valid(n) ? s_->at(n).spec.col : 0; }
int Fields::fieldHeight(int n) const { return s_->valid(n) ? s_->at(n).spec.height : 0; }

}  // namespace rt
