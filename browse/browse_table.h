// The settings of one browse table: its file and key, layout, page, columns, locator,
// switches and the named hooks where a table departs from the common behaviour. A Table is
// a constant of the table's procedure; the engine (browse_engine.h) only reads it.
//
// Every default below is the setting of the full-screen log table ("PROJECT LOG", VIEW_ALL):
// a table states only where it differs from that one. Hooks are std::function objects named
// once here; an empty hook means "the common behaviour".
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/values.h"
#include "runtime/files/datafile.h"
#include "runtime/term/keys.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/picture.h"
#include "shell/procedure.h"

namespace browse {

class Run;  // one run of a table, handed to the hooks (browse_engine.h)

// What the main loop does after a hook has handled a key.
enum class Reaction : uint8_t { NextPass, Leave };

// --- The hook types ---
// A procedure the table calls: the form, the process in place of the form, the steps before
// every form call and on entry (shell::Procedure).
using shell::Procedure;
// Runs with the table at every pass of the main loop (a header field kept current).
using PassHook = std::function<void(Run&)>;
// Handles an extra key of the table; says whether the table goes on or leaves.
using KeyHandler = std::function<Reaction(Run&)>;
// Whether the record just read into the buffer is one the table shows.
using RecordFilter = std::function<bool()>;
// The text of a computed column for a record number (the tag mark).
using ComputedValue = std::function<std::string(int32_t recordNumber)>;

// One column of the table: a record field shown through a picture at a window column.
// `field` is bound to the file's record buffer; the page table keeps a copy of its bytes.
struct Column {
  int col = 0;
  rt::Picture picture;
  rt::VarRef field;
  uint8_t colour = 0;  // 0: the colour already on the screen cell is kept
};

// A column the table computes rather than copies: `value` is asked for each record as it is
// read into the page table, and again when a hook refreshes the row.
struct ComputedColumn {
  int col = 0;
  int width = 0;
  ComputedValue value;  // empty: no such column
  uint8_t colour = 0;
};

enum class LocatorKind : uint8_t {
  None,  // field 2 only leads to the table; every key goes straight to the key actions
  Date,  // the typed text converts through the date picture into `field`
  Text,  // the typed text, clipped of trailing blanks, goes into `field`
};

struct Locator {
  LocatorKind kind = LocatorKind::None;
  int width = 0;         // characters that may be typed (8 for a date)
  int row = 0, col = 0;  // window position of the locator field
  rt::VarRef field;      // key field of the record buffer it positions by
};

// A further key alerted by the table, with its handler. Keys handled before the locator act
// the moment the accept ends, on any field; the others act like the engine's own key actions
// (table field only, after the locator has blanked its text).
struct HotKey {
  int key = 0;
  KeyHandler handler;
  bool beforeLocator = false;
};

// A range of the key: the records whose first `components` key components equal the values
// `set` puts into the record buffer (one client's entries, on a key that starts with the
// client). The table positions at the range's ends and stops reading where it ends, so a page
// reads in proportion to the page, however many records lie outside the range. String
// components compare as the key does (without case on a case-insensitive key).
struct KeyRange {
  int components = 0;  // 0: the whole key
  Procedure set;       // puts the range's values into the key fields of the record buffer
};

struct Table {
  // --- File ---
  rt::DataFile* file = nullptr;
  int key = 0;  // the key whose order the table shows
  // Only records for which this answers true are shown (one client's archive).
  RecordFilter filter;
  // Only records in this range of the key are read (the filter still applies within it).
  KeyRange range;

  // --- Window --- size, place, colour, help name, frames and texts (layout.h); the
  // default is a blank full screen, white on blue.
  rt::Layout layout;

  // --- Page ---
  int pageSize = 19;
  int areaRow = 6, areaCol = 4;  // window cell of the bar's top-left position on row 1
  int areaWidth = 74;
  int markColLeft = 3, markColRight = 78;  // the scroll marks, on the first and last rows
  uint8_t markColour = rt::palette::Note;  // light cyan on blue
  int hiddenRow = 24, hiddenCol = 79;      // the two hidden entry fields
  uint8_t barColour = rt::palette::Frame;
  std::vector<Column> columns;
  ComputedColumn computed;

  // --- Locator ---
  Locator locator;

  // --- Switches ---
  bool canAdd = true, canChange = true, canDelete = true;
  bool tabEndsAccept = true;  // Tab and Shift-Tab are alerted
  bool scrollMarks = true;
  int targetRow = 3;  // the row a re-found record is shown on
  int copyKey = rt::key::CtrlC;
  int repeatKey = rt::key::CtrlM;

  // --- What the table calls ---
  // The form, with the action code set and the record in the buffer. It sets the action
  // code to 0 when it wrote or deleted the record, and after an add or a change the file's
  // pointer() is the written record's number.
  Procedure form;
  // Run before every call of the form (the call list sets the saved client code).
  Procedure beforeForm;
  // Run in place of the form by Enter, Ctrl-Enter (and Del when deleting is on), with the
  // action code 2 (or 3) and the selected record in the buffer; the table then returns.
  Procedure process;
  // Run once on entry, before the first page is read (clearing tags, blanking codes).
  Procedure onEntry;
  // Run at every pass of the main loop, before the accept.
  PassHook eachPass;
  std::vector<HotKey> hotKeys;
};

}  // namespace browse
