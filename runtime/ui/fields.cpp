// Fields: adding fields, steering with select, the exchange between variables and screen
// text (display, update) and drawing each kind of field. The accept loop is in accept.cpp.
#include <algorithm>
#include <utility>

#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/fields_state.h"

namespace rt {

// --- Drawing ---------------------------------------------------------------------------------

void Fields::State::draw(int n) {
  if (!valid(n)) return;
  InputField& f = at(n);
  const uint8_t normal = colourOf(f);
  // Only Entry and Pause use this colour. It depends on lit, so callers must change lit before
  // they draw.
  const uint8_t shown = (lit == n) ? f.def.highlight : normal;
  switch (f.def.kind) {
    case FieldKind::Entry:
      if (f.picture().width() > 0) window.show(f.def.row, f.def.col, f.text, shown);
      break;
    case FieldKind::Pause:
      if (!f.def.text.empty()) window.show(f.def.row, f.def.col, f.def.text, shown);
      break;
    case FieldKind::Menu:
    case FieldKind::Choice:
      for (size_t i = 0; i < f.def.items.size(); ++i) {
        const MenuItem& item = f.def.items[i];
        // Items count from 0 and choice from 1, so a choice of 0 highlights no item. The highlight
        // does not depend on lit: a menu keeps showing its choice after the operator leaves it.
        const bool chosen = static_cast<int>(i) + 1 == f.choice;
        window.show(item.row, item.col, item.text, chosen ? f.def.highlight : normal);
      }
      break;
    case FieldKind::TextBox: {
      const int width = std::max(1, f.def.width);
      const std::vector<WrapLine> lines = wrapText(f.text, width);
      for (int r = 0; r < f.def.height; ++r) {
        const int line = f.top + r;
        std::string row(static_cast<size_t>(width), ' ');
        if (line < static_cast<int>(lines.size())) {
          const WrapLine& l = lines[static_cast<size_t>(line)];
          // Cutting to the width keeps row exactly width characters long; a longer piece would
          // make replace grow it past the box.
          const size_t visible = static_cast<size_t>(std::min(l.length, width));
          row.replace(0, visible, f.text.substr(static_cast<size_t>(l.start), visible));
        }
        window.show(f.def.row + r, f.def.col, row, normal);
      }
      break;
    }
    case FieldKind::Hidden:
    case FieldKind::List: break;
  }
}

// Works in two steps: give back the colours under the old bar, then save and paint at listRow.
// Calling it again with on set is therefore how the bar moves, and repainting the same row never
// saves the bar's own colour as the one underneath.
void Fields::State::drawBar(int n, bool on) {
  InputField& f = at(n);
  if (f.def.width <= 0) return;
  // The bar keeps the characters and remembers the colours it covers, so a row painted in
  // colours of its own (a mark column, say) gets them back when the bar moves on.
  const int screenRow = window.top() + f.def.row - 1;
  // Window positions count from 1, so column 1 is the window's left edge: left 10 and column 3
  // give screen column 12.
  const int screenCol = window.left() + f.def.col - 1;
  // barRow is the row painted now, 0 for none. It is kept apart from listRow because listRow may
  // already have changed by the time the old bar has to be taken off.
  if (f.barRow != 0) {
    for (int i = 0; i < f.def.width && i < static_cast<int>(f.underBar.size()); ++i) {
      const int r = screenRow + f.barRow - 1, c = screenCol + i;
      if (Screen::inside(r, c)) screen().at(r, c).attr = f.underBar[static_cast<size_t>(i)];
    }
    f.barRow = 0;
  }
  if (!on) return;
  f.barRow = f.listRow;
  // Cells outside the screen have no colour to read and keep this filler.
  f.underBar.assign(static_cast<size_t>(f.def.width), colourOf(f));
  for (int i = 0; i < f.def.width; ++i) {
    const int r = screenRow + f.barRow - 1, c = screenCol + i;
    // Must run before the paint below, which overwrites these colours.
    if (Screen::inside(r, c)) f.underBar[static_cast<size_t>(i)] = screen().at(r, c).attr;
  }
  window.paint(f.def.row + f.barRow - 1, f.def.col, 1, f.def.width, f.def.highlight);
}

// At most one field is lit. Lighting another first redraws the old one in its normal colour;
// lighting the same one again just redraws it.
void Fields::State::light(int n) {
  if (lit == n) {
    draw(n);
    return;
  }
  unlight();
  lit = n;
  draw(n);
}

void Fields::State::unlight() {
  if (lit == 0) return;
  const int was = lit;
  // Cleared before drawing, because draw would otherwise still find the field lit and use the
  // highlight.
  lit = 0;
  draw(was);
}

// --- Variables <-> text ----------------------------------------------------------------------

void Fields::State::loadFromVariable(int n) {
  InputField& f = at(n);
  switch (f.def.kind) {
    case FieldKind::Entry: {
      const int width = std::max(0, f.picture().width());
      f.text = f.def.var.valid() ? f.picture().format(f.def.var) : std::string(static_cast<size_t>(width), ' ');
      // The text of an entry is kept exactly as long as its picture is wide. The key handling
      // counts on this: it overwrites by position, and pads with a blank after each deletion.
      f.text.resize(static_cast<size_t>(width), ' ');
      // A cursor equal to the width is legal and means the field is full.
      f.cursor = std::min(f.cursor, width);
      break;
    }
    case FieldKind::TextBox:
      f.text = f.def.var.valid() ? f.def.var.getText() : std::string();
      // Keeps the text within the size that typing is also held to.
      if (f.def.var.valid() && f.text.size() > f.def.var.size) f.text.resize(f.def.var.size);
      f.cursor = 0;  // a fresh text is shown from its start
      f.top = 0;
      break;
    case FieldKind::Choice:
      if (f.def.var.valid()) {
        // Both sides are clipped before comparing. Without a match the choice stays as it was; if
        // several items match, the last one wins.
        const std::string want = clip(f.def.var.getText());
        for (size_t i = 0; i < f.def.items.size(); ++i) {
          if (clip(f.def.items[i].text) == want) f.choice = static_cast<int>(i) + 1;
        }
      }
      break;
    default: break;
  }
}

// False means that an entry's picture refused the text, and the accept loop then keeps the
// operator in the field. Everything else returns true, including fields without a variable, so
// they can complete.
bool Fields::State::storeToVariable(int n) {
  InputField& f = at(n);
  if (!f.def.var.valid()) return true;
  switch (f.def.kind) {
    case FieldKind::Entry:
      if (f.picture().width() <= 0) return true;
      if (!f.picture().deformat(f.text, f.def.var)) return false;
      // Shown as stored, so the screen never claims a value the variable does not hold.
      loadFromVariable(n);
      return true;
    case FieldKind::TextBox: f.def.var.setText(f.text); return true;
    case FieldKind::Choice:
      // With no items the choice is 0 and the variable is left alone.
      if (f.choice >= 1 && f.choice <= static_cast<int>(f.def.items.size())) {
        f.def.var.setText(clip(f.def.items[static_cast<size_t>(f.choice - 1)].text));
      }
      return true;
    default: return true;
  }
}

// --- Fields ----------------------------------------------------------------------------------

Fields::Fields(Window& window) : s_(std::make_unique<State>(window)) {}
// Defined here, where State is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
Fields::~Fields() = default;

int Fields::add(FieldSpec def) {
  InputField f;
  f.def = std::move(def);
  f.def.height = std::max(1, f.def.height);
  f.listRows = f.def.height;
  f.choice = f.def.items.empty() ? 0 : 1;
  s_->fields.push_back(std::move(f));
  const int n = s_->count();
  s_->loadFromVariable(n);
  // Prompts and menus are part of the window's face from the start; entry fields show
  // their variables when the procedure displays them.
  const FieldKind kind = s_->at(n).def.kind;
  if (kind == FieldKind::Pause || kind == FieldKind::Menu || kind == FieldKind::Choice) { s_->draw(n); }
  return n;
}

int Fields::addHidden(int row, int col) {
  FieldSpec def;
  def.kind = FieldKind::Hidden;
  def.row = row;
  def.col = col;
  return add(std::move(def));
}

int Fields::addEntry(int row, int col, Picture picture, VarRef var) {
  FieldSpec def;
  def.kind = FieldKind::Entry;
  def.row = row;
  def.col = col;
  def.width = picture.width();
  def.picture = picture;
  def.var = var;
  return add(std::move(def));
}

int Fields::addPause(int row, int col, std::string text) {
  FieldSpec def;
  def.kind = FieldKind::Pause;
  def.row = row;
  def.col = col;
  def.width = static_cast<int>(text.size());
  def.text = std::move(text);
  return add(std::move(def));
}

int Fields::addMenu(std::vector<MenuItem> items) {
  FieldSpec def;
  def.kind = FieldKind::Menu;
  // Takes the first item's position as the field's own, before the items are moved away. Drawing
  // uses each item's own position; this one serves fieldRow and fieldCol.
  if (!items.empty()) {
    def.row = items.front().row;
    def.col = items.front().col;
  }
  def.items = std::move(items);
  return add(std::move(def));
}

int Fields::addList(int row, int col, int height, int width) {
  FieldSpec def;
  def.kind = FieldKind::List;
  def.row = row;
  def.col = col;
  def.height = height;
  def.width = width;
  return add(std::move(def));
}

int Fields::addTextBox(int row, int col, int height, int width, VarRef var) {
  FieldSpec def;
  def.kind = FieldKind::TextBox;
  def.row = row;
  def.col = col;
  def.height = height;
  def.width = width;
  def.var = var;
  return add(std::move(def));
}

// Kept in a list of its own, so it does not shift field numbers and accept never stops on it.
void Fields::addDisplay(int row, int col, Picture picture, VarRef var, uint8_t colour) {
  s_->displays.push_back({row, col, picture, var, colour});
}

int Fields::count() const { return s_->count(); }
int Fields::field() const { return s_->completed; }
bool Fields::altered() const { return s_->altered; }
bool Fields::endedOnAlert() const { return s_->alertEnded; }
int Fields::currentField() const { return s_->current; }

void Fields::select(int n) {
  if (s_->count() == 0) return;
  // Out-of-range numbers go to the nearest field: with 5 fields, 0 selects 1 and 9 selects 5.
  n = std::clamp(n, 1, s_->count());
  s_->passRunning = false;
  s_->current = n;
  s_->target = n;
}

// Counts from the current field, not the completed one. After field 3 of 5 completes, 4 is current
// and this returns to 3; after field 5 completes, 5 stays current and this goes to 4. On field 1
// it stays there.
void Fields::selectPrevious() { select(s_->current - 1); }

void Fields::selectAll() {
  if (s_->count() == 0) return;
  s_->passRunning = true;
  // accept asserts that the target equals the field count while a pass runs, so the two must be
  // set together and no field added during the pass.
  s_->target = s_->count();
}

int Fields::selectTarget() const { return s_->target; }

// Stores in field order, so if two fields share a variable the later one has the last word. The
// redraw is needed either way, as storing an entry reformats its text and a refusal reloads it.
void Fields::update() {
  for (int n = 1; n <= s_->count(); ++n) {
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

bool Fields::refuses(int n) const {
  if (!s_->valid(n)) return false;
  const InputField& f = s_->at(n);
  if (f.def.kind != FieldKind::Entry || !f.def.var.valid() || f.picture().width() <= 0) return false;
  // Tried on a copy of the variable: asking stores nothing.
  std::vector<uint8_t> copy(f.def.var.ptr, f.def.var.ptr + f.def.var.size);
  // The probe keeps the rest of the reference and changes just the pointer, so the conversion runs
  // under the same terms as a real store.
  VarRef probe = f.def.var;
  probe.ptr = copy.data();
  return !f.picture().deformat(f.text, probe);
}

// Replaces the text of Entry and TextBox fields, so typing not yet stored by update or a
// completion is lost.
void Fields::display() {
  for (int n = 1; n <= s_->count(); ++n) {
    s_->loadFromVariable(n);
    s_->draw(n);
  }
  for (const DisplayField& d : s_->displays) {
    if (!d.var.valid()) continue;
    s_->window.show(d.row, d.col, d.picture.format(d.var), d.colour != 0 ? d.colour : s_->window.colour());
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
  // Without items the clamp below would have an upper bound of 0 under a lower bound of 1, which
  // is undefined.
  if (f.def.items.empty()) return;
  // Changes the highlight but not a Choice field's variable; that follows when the field is
  // stored.
  f.choice = std::clamp(item, 1, static_cast<int>(f.def.items.size()));
  s_->draw(n);
}

void Fields::setItemText(int n, int item, std::string text) {
  if (!s_->valid(n)) return;
  InputField& f = s_->at(n);
  if (item < 1 || item > static_cast<int>(f.def.items.size())) return;
  // The choice number stays the same and is not matched against the variable again.
  f.def.items[static_cast<size_t>(item - 1)].text = std::move(text);
  s_->draw(n);
}

void Fields::setListRows(int n, int rows) {
  if (!s_->valid(n)) return;
  InputField& f = s_->at(n);
  // In a 10-row area, 12 becomes 10 and 0 becomes 1, so the bar has a row even when the table is
  // empty.
  f.listRows = std::clamp(rows, 1, f.def.height);
  f.listRow = std::min(f.listRow, f.listRows);
}

int Fields::listRow(int n) const { return s_->valid(n) ? s_->at(n).listRow : 0; }

void Fields::setListRow(int n, int row) {
  if (!s_->valid(n)) return;
  InputField& f = s_->at(n);
  // Just records the row; the bar is painted there when accept arrives at the field.
  f.listRow = std::clamp(row, 1, f.listRows);
}

// These three give 0 for a number that is not a field.
int Fields::fieldRow(int n) const { return s_->valid(n) ? s_->at(n).def.row : 0; }
int Fields::fieldCol(int n) const { return s_->valid(n) ? s_->at(n).def.col : 0; }
int Fields::fieldHeight(int n) const { return s_->valid(n) ? s_->at(n).def.height : 0; }

}  // namespace rt
