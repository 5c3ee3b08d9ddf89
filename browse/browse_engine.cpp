// The browse-table engine: entry, the main loop and the key actions. The page routines are in
// browse_pages.cpp, the locator in browse_locator.cpp.
//
// What the page table holds, and when the bar may move:
//
//   page table = the rows on screen, top row first, in key order; never more than pageSize
//                entries; entry i is painted on row i; rows below the last entry are blank.
//   selected   = the bar's row, 1 .. max(1, entries); the accept lets the bar move only over
//                rows that show an entry (setListRows), so a command always has an entry,
//                except on an empty page, where only the empty-table step runs.
//   target     = a record number the next shown page puts the bar on; 0 once a page is shown.
//   ends       = first and last record numbers in key order (-1: none) and the record count
//                they were taken at; retaken when the count changes or a page is rebuilt
//                from an end (first page, last page) or after a write.
//
//   entry ─► first page (browse) / re-find (lookup) ─► main loop ─┬─► accept field 1/2/3
//                                                                 ├─► key action ─► pass
//                                                                 └─► leave (Ctrl-Esc, Esc
//                                        through field 2 to 1, empty file, pick, process)
//
// Page moves touch the file only through the page routines, which count what they read.
#include "browse/browse_engine.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "runtime/base/errors.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/keyboard.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/prompts.h"

namespace browse {
namespace {

std::function<void(const Run&)>& passObserver() {
  static std::function<void(const Run&)> observer;
  return observer;
}

constexpr int HiddenFirst = 1;
constexpr int HiddenSecond = 2;

// Switches the key's buffered updating on for the run and off on every way out.
class KeyBuffering {
 public:
  KeyBuffering(rt::DataFile& file, int key) : file_(file), key_(key) { file_.bufferKey(key_, 0.25); }
  ~KeyBuffering() { file_.unbufferKey(key_); }
  KeyBuffering(const KeyBuffering&) = delete;
  KeyBuffering& operator=(const KeyBuffering&) = delete;

 private:
  rt::DataFile& file_;
  int key_;
};

}  // namespace

void setPassObserver(std::function<void(const Run&)> observer) { passObserver() = std::move(observer); }

void runTable(const Table& table) {
  assert(table.file != nullptr && table.pageSize >= 1 && table.pageSize <= table.layout.rows);
  Run run(table);
  run.execute();
}

Run::Run(const Table& table) : t_(table), file_(*table.file) {}

Run::~Run() = default;

int32_t Run::rowRecord(size_t row) const {
  const PageEntry* e = page_.at(row);
  return e ? e->recordNumber : 0;
}

void Run::execute() {
  entryAction_ = g::ActionCode;
  window_ = std::make_unique<rt::Window>(t_.layout);
  rt::screen().hideCursor();

  fields_ = std::make_unique<rt::Fields>(*window_);
  fields_->addHidden(t_.hiddenRow, t_.hiddenCol);
  fields_->addHidden(t_.hiddenRow, t_.hiddenCol);
  rt::FieldSpec bar;
  bar.kind = rt::FieldKind::List;
  bar.row = t_.areaRow;
  bar.col = t_.areaCol;
  bar.height = t_.pageSize;
  bar.width = t_.areaWidth;
  bar.highlight = t_.barColour;
  [[maybe_unused]] const int tableField = fields_->add(bar);
  assert(tableField == TableField);

  locText_.assign(static_cast<size_t>(std::max(t_.locator.width, 0)), ' ');
  // A file that did not open has nothing to show: its failure is reported once, and the
  // table leaves as it does from an empty file it cannot fill.
  if (!file_.isOpen()) {
    (void)file_.records();
    CHKERR("browse: file");
    g::ActionCode = entryAction_;
    return;
  }
  KeyBuffering buffering(file_, t_.key);
  entry();
  while (pass()) {}
  page_.free();
  if (!picked_) g::ActionCode = entryAction_;
}

void Run::entry() {
  typing_ = false;
  recordsPresent_ = true;
  selected_ = 1;
  endsCount_ = 0;
  // The key that opened the table (Enter on a menu, say) must not act on its first field.
  rt::setKeyCode(rt::key::None);
  if (t_.onEntry) t_.onEntry();
  takeRange();
  if (lookupMode()) {
    target_ = file_.pointer();
    if (target_ == 0) {
      file_.setKeyAtBuffer(t_.key);
      if (readNext()) target_ = file_.pointer();
    }
    refind();
  } else {
    selected_ = 1;
    firstPage();
  }
}

void Run::alertKeys() {
  rt::clearAlerts();
  rt::alertKey(rt::key::CtrlEsc);
  rt::alertKey(rt::key::CtrlEnter);
  if (!rt::key::isCharacter(t_.copyKey)) rt::alertKey(t_.copyKey);
  if (!rt::key::isCharacter(t_.repeatKey)) rt::alertKey(t_.repeatKey);
  if (t_.tabEndsAccept) {
    rt::alertKey(rt::key::Tab);
    rt::alertKey(rt::key::ShiftTab);
  }
  for (const HotKey& h : t_.hotKeys) rt::alertKey(h.key);
}

void Run::showMarks() {
  const PageEntry* top = page_.at(1);
  const PageEntry* bottom = page_.at(static_cast<size_t>(t_.pageSize));
  const bool up = top != nullptr && top->recordNumber != firstRec_;
  const bool down = bottom != nullptr && bottom->recordNumber != lastRec_;
  const std::string upMark(1, static_cast<char>(up ? rt::glyph::UpArrow : ' '));
  const std::string downMark(1, static_cast<char>(down ? rt::glyph::DownArrow : ' '));
  const int bottomRow = t_.areaRow + t_.pageSize - 1;
  window_->show(t_.areaRow, t_.markColLeft, upMark, t_.markColour);
  window_->show(t_.areaRow, t_.markColRight, upMark, t_.markColour);
  window_->show(bottomRow, t_.markColLeft, downMark, t_.markColour);
  window_->show(bottomRow, t_.markColRight, downMark, t_.markColour);
}

// One pass of the main loop. Returns false when the table is to be left.
bool Run::pass() {
  checkInvariants();
  if (t_.scrollMarks) {
    ++counters_.countQueries;
    if (file_.records() != endsCount_) refreshEnds();
    showMarks();
  }
  g::ActionCode = entryAction_;
  g::FormMessage.set(rt::centre(g::FormMessage.view(), 30));
  alertKeys();
  if (t_.eachPass) t_.eachPass(*this);

  fields_->setListRows(TableField, std::max<int>(1, static_cast<int>(page_.count())));
  fields_->setListRow(TableField, clampedRow(selected_));
  if (passObserver() && fields_->currentField() == TableField) passObserver()(*this);

  int key = 0;
  // An empty page met on the way in acts at once (the add form, or the notice); later, as
  // after deleting the last record, the table waits for a key first.
  if (fields_->currentField() == TableField && page_.count() == 0 && !tableReached_) {
    field_ = TableField;
    rt::setKeyCode(rt::key::None);
  } else {
    fields_->accept();
    field_ = fields_->field();
    key = rt::keyCode();
  }
  lastKey_ = key;
  if (field_ == TableField) {
    tableReached_ = true;
    if (page_.count() > 0) selected_ = clampedRow(fields_->listRow(TableField));
  }

  bool leave = false;
  if (hotKey(key, true, leave)) return !leave;
  if (key == rt::key::CtrlEsc) return false;
  // The field before the one that ended the accept (after a completion the current field
  // is already the next one, so the field is named rather than taken as "previous").
  if (key == rt::key::ShiftTab && (field_ == HiddenSecond || field_ == TableField)) { fields_->select(field_ - 1); }
  if (key == rt::key::CtrlEnter && field_ != TableField) {
    fields_->selectAll();
    return true;
  }

  switch (field_) {
    case HiddenFirst: return key != rt::key::Esc && recordsPresent_;
    case HiddenSecond:
      if (key == rt::key::Esc) {
        fields_->select(HiddenFirst);
        locLen_ = 0;
        std::fill(locText_.begin(), locText_.end(), ' ');
        if (t_.locator.kind != LocatorKind::None) showLocator();
        rt::screen().hideCursor();
      } else {
        fields_->select(TableField);
        locLen_ = 0;
        if (t_.locator.kind != LocatorKind::None) window_->setCursor(t_.locator.row, t_.locator.col);
      }
      return true;
    case TableField: return tableField(key);
    default: return true;
  }
}

bool Run::tableField(int key) {
  if (page_.count() == 0) {
    emptyTable();
    return true;
  }
  key = locator(key);
  if (rt::key::isCharacter(key) || key == rt::key::Backspace) return true;
  bool leave = false;
  if (hotKey(key, false, leave)) return !leave;
  return keyAction(key);
}

void Run::emptyTable() {
  if (t_.canAdd) {
    file_.clear();
    add();
    target_ = file_.pointer();
    firstPage();
    if (page_.count() == 0) {
      recordsPresent_ = false;
      fields_->select(HiddenFirst);
    }
  } else {
    NORECS();
    recordsPresent_ = false;
    fields_->select(HiddenFirst);
  }
}

bool Run::hotKey(int key, bool beforeLocator, bool& leave) {
  for (const HotKey& h : t_.hotKeys) {
    if (h.key != key || h.beforeLocator != beforeLocator || !h.handler) continue;
    leave = h.handler(*this) == Reaction::Leave;
    return true;
  }
  return false;
}

void Run::notAllowed(std::string_view text) {
  g::FormMessage.set(text);
  rt::beep();
}

void Run::callForm() {
  if (t_.beforeForm) t_.beforeForm();
  if (t_.form) t_.form();
}

// Add: the form starts from a cleared record, or from the saved copy after the copy key.
void Run::add() {
  g::ActionCode = g::action::Add;
  file_.get(int32_t{0});  // leaves no record current: the form adds a new one
  rt::clearError();
  if (lastKey_ == t_.copyKey && savedRecord_.size() == file_.layout().recordSize) {
    std::memcpy(file_.record(), savedRecord_.data(), savedRecord_.size());
  }
  callForm();
  if (g::ActionCode == g::action::None) refreshEnds();
}

// The key actions of the table field, one row a key. The copy and the repeat key are
// settings of the table and are looked at first. Each action returns false when the table
// is to be left.
struct Run::Command {
  int key;
  bool (Run::*act)(int key);
};

const Run::Command Run::Commands[] = {
    {rt::key::Ins, &Run::insertAction},        {rt::key::Enter, &Run::changeAction},
    {rt::key::CtrlEnter, &Run::changeAction},  {rt::key::Del, &Run::deleteAction},
    {rt::key::Down, &Run::downAction},         {rt::key::PgDn, &Run::pageDownAction},
    {rt::key::CtrlPgDn, &Run::lastPageAction}, {rt::key::Up, &Run::upAction},
    {rt::key::PgUp, &Run::pageUpAction},       {rt::key::CtrlPgUp, &Run::firstPageAction},
};

bool Run::keyAction(int key) {
  if (key == t_.copyKey) return copyAction(key);
  if (key == t_.repeatKey) return repeatAction(key);
  for (const Command& c : Commands)
    if (c.key == key) return (this->*c.act)(key);
  return true;  // any other key: nothing
}

bool Run::insertAction(int) {
  if (!t_.canAdd) {
    notAllowed("You may not add records!");
    return true;
  }
  file_.clear();
  add();
  if (g::ActionCode == g::action::None) {
    target_ = file_.pointer();
    refind();
  }
  return true;
}

bool Run::changeAction(int key) {
  if (!getSelectedOrShowDeleted()) return true;
  if (lookupMode() && key == rt::key::Enter) {
    g::ActionCode = g::action::None;
    picked_ = true;
    return false;
  }
  if (t_.process) {
    g::ActionCode = g::action::Change;
    t_.process();
    return false;
  }
  if (t_.canChange) {
    g::ActionCode = g::action::Change;
    callForm();
    if (g::ActionCode == g::action::None) {
      target_ = file_.pointer();
      refind();
      refreshEnds();
    }
  } else {
    g::ActionCode = g::action::Show;
    callForm();
  }
  return true;
}

bool Run::deleteAction(int) {
  if (!t_.canDelete) {
    notAllowed("You may not delete records!");
    return true;
  }
  if (!getSelectedOrShowDeleted()) return true;
  g::ActionCode = g::action::Delete;
  if (t_.process) {
    t_.process();
    return false;
  }
  callForm();
  if (g::ActionCode == g::action::None) {
    const int keep = selected_;
    samePage();
    selected_ = clampedRow(keep);
    refreshEnds();
  }
  return true;
}

bool Run::copyAction(int key) {
  if (!t_.canAdd) return insertAction(key);  // the same refusal as Ins
  if (!getSelectedOrShowDeleted()) return true;
  const auto* bytes = static_cast<const char*>(file_.record());
  savedRecord_.assign(bytes, file_.layout().recordSize);
  add();
  if (g::ActionCode == g::action::None) {
    target_ = file_.pointer();
    refind();
  }
  return true;
}

bool Run::repeatAction(int key) {
  if (!t_.canAdd) return insertAction(key);
  // One form follows another until the operator leaves one without saving.
  for (;;) {
    file_.clear();
    add();
    if (g::ActionCode != g::action::None) break;
    target_ = file_.pointer();
    refind();
  }
  return true;
}

bool Run::downAction(int) {
  stepForward();
  const size_t before = page_.count();
  if (fillNext()) {
    if (page_.count() > before) {
      // A short page grows by the new row below its last one.
      selected_ = static_cast<int>(page_.count());
    } else {
      window_->scrollChars(t_.areaRow, t_.areaCol, t_.pageSize, t_.areaWidth, 1);
    }
    PageEntry e;
    if (page_.get(page_.count(), e)) paintRow(selected_, e);
  }
  return true;
}

bool Run::pageDownAction(int) {
  stepForward();
  nextPage();
  return true;
}

bool Run::lastPageAction(int) {
  lastPage();
  selected_ = clampedRow(static_cast<int>(page_.count()));
  return true;
}

bool Run::upAction(int) {
  stepBack();
  if (fillPrevious()) {
    window_->scrollChars(t_.areaRow, t_.areaCol, t_.pageSize, t_.areaWidth, -1);
    PageEntry e;
    if (page_.get(1, e)) paintRow(1, e);
    selected_ = 1;
  }
  return true;
}

bool Run::pageUpAction(int) {
  stepBack();
  previousPage();
  return true;
}

bool Run::firstPageAction(int) {
  firstPage();
  selected_ = 1;
  return true;
}

Run::Got Run::getSelected() {
  PageEntry e;
  if (!page_.get(static_cast<size_t>(selected_), e)) {
    CHKERR("browse: selected row");
    return Got::Failed;
  }
  ++counters_.reads;
  file_.get(e.recordNumber);
  if (rt::errorCode() == rt::err::None) return Got::Ok;
  if (rt::errorCode() == rt::err::RecordNotFound) return Got::Vanished;
  CHKERR("browse: get record");
  return Got::Failed;
}

bool Run::getSelectedOrShowDeleted() {
  const Got got = getSelected();
  if (got == Got::Ok) return true;
  // A real file error has been reported already; only a record that is gone is "deleted".
  const bool rowExists = page_.at(static_cast<size_t>(selected_)) != nullptr;
  if (got == Got::Vanished || !rowExists) PAUSEMSG_("Record was Deleted!", "C", 1);
  firstPage();
  return false;
}

}  // namespace browse
