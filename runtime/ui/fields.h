// Screen fields and accept. A Fields object belongs to the procedure that owns its window
// and holds the input fields of that window, numbered from 1 in the order added. accept()
// lets the operator work in the current field until a field completes or an alerted key
// (keyboard.h) is pressed; the procedure then reads field(), keyCode() and altered() and
// steers with select(). Nothing here reads or writes files.
//
// How fields complete (accept returns after each completion):
//   Entry    Enter, Tab or Down (when not alerted); the text is converted through the picture into
//            the variable; a text the picture refuses beeps and keeps the cursor there.
//   Hidden   no width: completes the moment it becomes current, with the current key code.
//   Pause    shows its text; completes on any key, Esc included.
//   Menu     arrows, Home and End move the highlight; Enter or Tab completes; choice() is
//            the item (1-based); the highlight stays on the last choice.
//   Choice   as Menu, and the chosen item's text is stored in the variable.
//   List     the selection bar of a table: Up and Down move it over rows 1..listRows(); every
//            other key completes it, and so do Up on row 1 and Down on the last row.
//   TextBox  rows x columns of wrapped text (the memo); Enter or Tab completes.
// Esc in an Entry, Menu, Choice, List or TextBox field backs up: the field before becomes
// current (a Hidden one then completes at once with key code Esc). Shift-Tab and Up (when
// not alerted) in an Entry field also move to the field before, without completing.
// After field k completes the current field is k+1, or stays k when k is the last field.
// select(n) makes n current; selectAll() starts a select-all pass: from the current field
// each field completes in turn, with key code 0, without waiting for keys, until the last
// field has completed or select(n) is called. F1 shows the help of the current screen.
//
// Typing: in an Entry field the first character replaces the whole text unless the operator
// moved or edited first; Left, Right, Home, End move; Backspace and Del delete; Ins toggles
// insert (it starts in overwrite); a character the picture refuses, or one that would push a
// character out of the field, beeps. A TextBox inserts (Ins toggles overwrite), wraps at
// blanks, scrolls to the cursor, and beeps at a character beyond its variable's size.
// Showing: the Entry or Pause field the operator is in shows in its highlight colour, a
// menu's chosen item always does, and a List's bar is painted only while it is accepted,
// keeping the characters under it and giving back their colours as it moves on. The cursor
// shows on Entry and TextBox fields, stays where the procedure put it on a List (a table's
// locator), and is hidden on all others.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/values.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/picture.h"
#include "runtime/ui/window.h"

namespace rt {

enum class FieldKind : uint8_t { Entry, Hidden, Pause, Menu, Choice, List, TextBox };

struct MenuItem {
  std::string text;  // code page 437
  int row = 0, col = 0;
};

// Default highlight: the edited entry field, the menu item, the selection bar.
constexpr uint8_t HighlightColour = palette::Frame;

struct FieldSpec {
  FieldKind kind = FieldKind::Hidden;
  int row = 1, col = 1;         // window position
  int width = 0;                // List: bar width; TextBox: columns (Entry: the picture's)
  int height = 1;               // List: rows of the table area; TextBox: rows
  Picture picture;              // Entry
  VarRef var;                   // Entry, Choice, TextBox
  std::string text;             // Pause: the text shown
  std::vector<MenuItem> items;  // Menu, Choice
  uint8_t colour = 0;           // 0: the window's colour
  uint8_t highlight = HighlightColour;
};

class Fields {
 public:
  explicit Fields(Window& window);
  ~Fields();
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  // Adds an input field; returns its number.
  int add(FieldSpec def);
  // Convenience forms of add().
  int addHidden(int row, int col);
  int addEntry(int row, int col, Picture picture, VarRef var);
  int addPause(int row, int col, std::string text);
  int addMenu(std::vector<MenuItem> items);
  int addList(int row, int col, int height, int width);
  int addTextBox(int row, int col, int height, int width, VarRef var);
  // Adds a display field: shown by display(), never current, not numbered.
  void addDisplay(int row, int col, Picture picture, VarRef var, uint8_t colour = 0);

  int count() const;

  // Runs until a field completes or an alerted key is pressed (see the top of this file).
  void accept();
  // The field that completed, or the current field when an alerted key ended the accept.
  int field() const;
  // Whether the operator changed the text of that field during the accept. Typing in a
  // field that was then left with Esc, Up or Shift-Tab on the way to this one counts too,
  // so text typed and backed out of is never dropped without the procedure knowing.
  // Choice fields count a changed choice.
  bool altered() const;
  // Whether the last accept ended on an alerted key (nothing completed) rather than by a
  // completion. A hidden field completes with whatever key code stands, an alerted one too.
  bool endedOnAlert() const;
  // The field the operator is in (the one the next accept starts with).
  int currentField() const;

  void select(int n);
  void selectPrevious();  // the field before the current one
  void selectAll();       // a select-all pass from the current field
  // The field a select heads for: the last field during a select-all pass, n after
  // select(n) until that field is reached, otherwise 0.
  int selectTarget() const;

  // Screen text -> variables (Entry, TextBox, Choice), all fields or the current one.
  // A text the picture refuses leaves the variable as it was and shows it again.
  void update();
  void updateCurrent();
  // Whether field n holds text the operator typed that its picture refuses, so that an
  // update would put the stored value back (a date or number that cannot be read).
  bool refuses(int n) const;
  // Variables -> screen, all fields (and display fields) or the current one.
  void display();
  void displayCurrent();

  // Menu and Choice fields: the chosen item (1-based, 0 when the field has no items), and
  // setting it (clamped to the items). Both redraw the items.
  int choice(int n) const;
  void setChoice(int n, int item);
  // Replaces the text of one item of a Menu or Choice field and redraws the items (a
  // choice whose items appear only after another choice was made).
  void setItemText(int n, int item, std::string text);

  // List fields: how many rows the bar may use (at least 1), and the bar's row.
  void setListRows(int n, int rows);
  int listRow(int n) const;
  void setListRow(int n, int row);

  // Position and height of a field (window row and column).
  int fieldRow(int n) const;
  int fieldCol(int n) const;
  int fieldHeight(int n) const;

  struct State;  // implementation

 private:
  std::unique_ptr<State> s_;
};

}  // namespace rt
