// Inside of Fields, shared by its source files (fields.cpp: adding, selecting, display and
// update; accept.cpp: the accept loop and the keys of each kind; fields_wrap.cpp: the text
// box's line layout). Not for procedures: they use fields.h only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/fields.h"

namespace rt {

// One input field and what the operator has done to it so far.
struct InputField {
  FieldSpec def;
  std::string text;               // Entry: the screen text, picture width; TextBox: the text, no padding
  int cursor = 0;                 // Entry: 0..width (width = after a full field); TextBox: 0..size()
  int top = 0;                    // TextBox: first wrapped line shown
  int choice = 1;                 // Menu, Choice: 1-based, 0 without items
  int listRow = 1;                // List: the bar's row in the table area
  int listRows = 1;               // List: rows the bar may use
  int barRow = 0;                 // List: the row the bar is painted on (0: not painted)
  std::vector<uint8_t> underBar;  // List: the colours the bar covers, given back as it leaves

  const Picture& picture() const { return def.picture; }

  // An Entry without width takes no typing: it completes on arrival like a Hidden field.
  bool completesOnArrival() const {
    return def.kind == FieldKind::Hidden || (def.kind == FieldKind::Entry && def.picture.width() <= 0);
  }
};

struct DisplayField {
  int row = 1, col = 1;
  Picture picture;
  VarRef var;
  uint8_t colour = 0;
};

// Invariants, checked on entry to accept():
//   1 <= current <= fields.size() whenever there are fields;
//   passRunning implies target == fields.size();
//   lit is 0 or the number of the Entry or Pause field drawn in its highlight colour.
struct Fields::State {
  explicit State(Window& w) : window(w) {}

  Window& window;
  std::vector<InputField> fields;  // field n is fields[n - 1]
  std::vector<DisplayField> displays;
  int current = 1;          // the field the operator is in
  int completed = 0;        // field(): completed, or current at an alerted key
  bool altered = false;     // altered() of the last accept
  bool alertEnded = false;  // endedOnAlert() of the last accept
  bool passRunning = false;
  int target = 0;                 // selectTarget()
  bool insertMode = false;        // Entry: Ins toggles; starts in overwrite
  bool textBoxOverwrite = false;  // TextBox: Ins toggles; starts inserting
  bool fresh = false;             // Entry: the first character typed replaces the whole text
  int lit = 0;

  InputField& at(int n) { return fields[static_cast<size_t>(n - 1)]; }
  const InputField& at(int n) const { return fields[static_cast<size_t>(n - 1)]; }
  bool valid(int n) const { return n >= 1 && n <= static_cast<int>(fields.size()); }
  int count() const { return static_cast<int>(fields.size()); }

  uint8_t colourOf(const InputField& f) const { return f.def.colour != 0 ? f.def.colour : window.colour(); }

  // Drawing (fields.cpp).
  void draw(int n);              // the field as it stands (highlighted when lit)
  void drawBar(int n, bool on);  // List: the bar over listRow, or the row's own colours back
  void light(int n);             // makes n the lit field, redrawing the one lit before
  void unlight();
  void loadFromVariable(int n);               // variable -> text or choice, without drawing
  [[nodiscard]] bool storeToVariable(int n);  // text or choice -> variable; false when the picture refuses
};

// What a key did to the current field (accept_keys.cpp).
enum class KeyStep {
  Stay,      // handled (or refused with a beep); the operator stays in the field
  Complete,  // the field completes with this key
  Back,      // the field before becomes current, nothing completes
};
// Applies a key that is not alerted to field n, the current field. `changed` is set when
// the key changed the field's text (or a Choice field's choice).
KeyStep applyKey(Fields::State& s, int n, int key, bool& changed);
// Puts the cursor for field n: on the typing position of an entry field or text box,
// hidden for every other kind.
void placeCursor(Fields::State& s, int n);

// One line of a text box: text[start, start + length). Lines follow each other without
// gaps; a blank where a line breaks stays at the end of that line, so a full line followed
// by its blank is width + 1 long (the blank is not shown).
struct WrapLine {
  int start = 0;
  int length = 0;
};

// Lays text out in lines of at most `width` characters, breaking after the last blank that
// fits and cutting words longer than a line. There is always one line; when the last line
// is full an empty line follows it, so a cursor after the last character has a place.
std::vector<WrapLine> wrapText(std::string_view text, int width);
// The line that holds cursor position pos (0..text size).
int wrapLineOf(const std::vector<WrapLine>& lines, int pos);

}  // namespace rt
