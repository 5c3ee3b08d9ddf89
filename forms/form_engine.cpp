// The form engine's turn loop, leave check and save.
//
// Field numbers: 1 hidden first field, 2.. the data fields, then the save prompt (when the
// form has one), the hidden last field and the delete prompt (the last field). Both hidden
// fields complete the moment the cursor reaches them, which hands control back here.
//
// States of one run:
//
//                     entry
//                       |
//                       v      field 1 done with action 3 or 4
//   +------------> EDITING -------------------------------> CONFIRMING
//   |               |    |                                   |     |
//   |               |    | leave check: nothing changed/"Y"  |     | Ctrl-Esc
//   |               |    +-----------------> LEFT <----------------+
//   |               |                                        |
//   |               | hidden last field      Enter/Ctrl-Enter on the delete prompt
//   |               v completes                              |
//   |             SAVING <-----------------------------------+
//   |               |
//   |               +-- written, or a delete whose record is already gone --> LEFT
//   |               |
//   +---------------+-- another station's change, duplicate key, a failed hold or write:
//                       a new turn (CONFIRMING again when the cursor goes back to the
//                       delete prompt)
//
// Invariants, asserted:
//   1. A turn starts in EDITING or CONFIRMING, with no hold and exactly one snapshot (the
//      baseline) in the store.
//   2. SAVING is entered only by completing the hidden last field; it always ends by leaving
//      or by selecting a field, so a select-all pass never runs on into the delete prompt.
//   3. Data fields are handled only in EDITING; in CONFIRMING the delete prompt is current,
//      or the hidden last field once the delete is confirmed.
#include "forms/form_engine.h"

#include <cassert>
#include <string>

#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "runtime/base/values.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/keyboard.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/key_code_service.h"
#include "shell/prompts.h"

namespace forms {

namespace {

constexpr size_t MessageWidth = 30;
constexpr const char* ChangedByAnother = "Changed By Another Station!";

rt::DataFile& fileOf(const FormSettings& settings) {
  assert(settings.file != nullptr);
  return *settings.file;
}

bool isDeleteOrShow(int16_t action) { return action == g::action::Delete || action == g::action::Show; }

}  // namespace

void runForm(const FormSettings& settings) {
  FormRun form(settings);
  form.run();
}

FormRun::FormRun(const FormSettings& settings)
    : settings_(settings),
      file_(fileOf(settings)),
      window_(settings.window),
      fields_(window_),
      dialog_(fields_, dialogSettings()),
      store_(file_) {
  if (settings.messageLine.present()) {
    messageColour_ = settings.messageColour != 0
                         ? settings.messageColour
                         : settings.window.colourAt(settings.messageLine.row, settings.messageLine.col);
  }

  [[maybe_unused]] const int first = fields_.addHidden(settings.firstField.row, settings.firstField.col);
  assert(first == 1);
  for (const FormDataField& d : settings.dataFields) {
    if (d.boxRows > 0) {
      fields_.addTextBox(d.row, d.col, d.boxRows, d.boxCols, d.var);
    } else {
      fields_.addEntry(d.row, d.col, d.picture, d.var);
    }
  }
  if (settings.savePrompt) {
    rt::FieldSpec prompt;
    prompt.kind = rt::FieldKind::Pause;
    prompt.row = settings.savePrompt->row;
    prompt.col = settings.savePrompt->col;
    prompt.text = settings.savePrompt->text;
    prompt.colour = settings.savePrompt->colour;
    savePrompt_ = fields_.add(prompt);
  }
  last_ = fields_.addHidden(settings.lastField.row, settings.lastField.col);
  const FormPlace del = settings.deletePrompt.present() ? settings.deletePrompt : settings.lastField;
  deletePrompt_ = fields_.addPause(del.row, del.col, "");
  assert(deletePrompt_ == fields_.count());
}

FormRun::~FormRun() = default;

void FormRun::moveTo(State next) {
  [[maybe_unused]] bool allowed = false;
  switch (state_) {
    case State::Editing: allowed = next != State::Editing; break;
    case State::Confirming: allowed = next == State::Saving || next == State::Left; break;
    case State::Saving: allowed = next != State::Saving; break;
    case State::Left: allowed = false; break;
  }
  assert(allowed);
  state_ = next;
}

void FormRun::select(int n) {
  dialog_.select(n);
  selectedField_ = n;
}

void FormRun::refuse(int n, std::string_view message) {
  g::FormMessage.set(message);
  select(n);
  rt::beep();
}

void FormRun::run() {
  enter();
  while (state_ != State::Left) turn();
  leave();
}

void FormRun::enter() {
  // A single-record form reads its record itself; an empty file leaves the buffer as it was.
  if (settings_.readFirstOnEntry || settings_.singleRecord) {
    file_.setPhysical();
    file_.next();
    // A single-record file without its record starts the operator on a blank one. (Whether
    // the file really is empty is asked again under the hold of the save.)
    noRecord_ = settings_.singleRecord && rt::errorCode() != rt::err::None;
    if (noRecord_) file_.clear();
  }
  rt::screen().hideCursor();
  // The key that called the form (Enter, Ctrl-Enter, Ins, Del on a table) has been dealt
  // with: the hidden first field completes at once and must not act on it again.
  CLRKCD();
  changed_ = false;
  store_.takeBuffers();
  store_.add();
  CHKERR();
  writeMode_ = g::ActionCode;
  fields_.display();
  recordNumber_ = writeMode_ == g::action::Add || noRecord_ ? 0 : file_.pointer();
  if (settings_.onEntry) settings_.onEntry(*this);
}

void FormRun::showMessageLine() {
  g::FormMessage.set(rt::centre(g::FormMessage.view(), MessageWidth));
  if (!settings_.messageLine.present()) return;
  // While a select-all pass runs forward the line keeps its text, so it does not flicker
  // through the action message on the way to the save.
  const int done = fields_.field();
  if (done > 1 && rt::keyCode() == rt::key::None && fields_.selectTarget() > done) return;
  window_.show(settings_.messageLine.row, settings_.messageLine.col, g::FormMessage.raw(), messageColour_);
}

// The form's turn is the dialog engine's with the form's keys; before the delete prompt lies
// the hidden last field, which would write, so Up and Shift-Tab stay on it (only Enter and
// Ctrl-Enter confirm a delete).
rt::DialogSettings FormRun::dialogSettings() {
  rt::DialogSettings d;
  d.alerts.insert(d.alerts.end(), settings_.extraAlerts.begin(), settings_.extraAlerts.end());
  d.fieldBefore = [this](int n) { return n == deletePrompt_ ? 0 : n - 1; };
  d.afterAccept = [this] {
    if (fields_.altered()) changed_ = true;
  };
  d.completed = [this](rt::Dialog&, int, int key) {
    g::FormMessage.set(ACTIONMSG_());
    handleCompleted(key);
  };
  return d;
}

void FormRun::turn() {
  assert(state_ == State::Editing || state_ == State::Confirming);
  assert(!held_ && store_.count() == 1);
  // Confirming: on the delete prompt, or on the hidden last field that the confirmation
  // selected and that completes at once into the save.
  assert(state_ != State::Confirming || fields_.currentField() == deletePrompt_ || fields_.currentField() == last_);

  showMessageLine();
  if (dialog_.turn() == rt::TurnEnd::Leave) {
    // Esc out of the hidden first field shows the action's message again, should the
    // operator stay.
    if (rt::keyCode() == rt::key::Esc) g::FormMessage.set(ACTIONMSG_());
    leaveCheck();
  }
}

void FormRun::handleCompleted(int key) {
  const int done = fields_.field();
  if (done == 1) {
    if (isDeleteOrShow(g::ActionCode)) {
      select(deletePrompt_);
      moveTo(State::Confirming);
    }
    return;
  }
  if (done == savePrompt_) {
    if (!rt::confirmsPause(key)) {
      rt::beep();
      select(savePrompt_);
    }
    return;
  }
  if (done == last_) {
    save();
    return;
  }
  if (done == deletePrompt_) {
    if (key == rt::key::Enter || key == rt::key::CtrlEnter) {
      select(last_);
    } else if (key == rt::key::Esc) {
      // The operator thought better of it: Esc leaves as Ctrl-Esc does, never deleting.
      leaveCheck();
    } else {
      rt::beep();
      select(deletePrompt_);
    }
    return;
  }
  assert(state_ == State::Editing);
  assert(done >= FirstData && done < FirstData + static_cast<int>(settings_.dataFields.size()));
  const FormDataField& data = settings_.dataFields[static_cast<size_t>(done - FirstData)];
  if (data.check) data.check(*this);
}

void FormRun::leaveCheck() {
  if (!changed_) {
    moveTo(State::Left);
    return;
  }
  const std::string answer = ABORTEDITYN_();
  if (answer == "Y") {
    moveTo(State::Left);
  } else if (answer == "S") {
    startSelectAll();
  } else {
    select(fields_.currentField());
  }
}

void FormRun::startSelectAll() {
  const int current = fields_.currentField();
  if (current == deletePrompt_) {
    fields_.update();
    select(last_);  // a pass from the delete prompt would only complete it without a key
    return;
  }
  select(current);
  dialog_.startPass();
}

// After a save that did not leave: back to the turns, with the cursor where the save sent
// it (the first data field when nothing else was chosen).
void FormRun::backToTurns() {
  if (!dialog_.selected()) select(FirstData);
  moveTo(selectedField_ == deletePrompt_ ? State::Confirming : State::Editing);
}

// Where the operator retries a save that failed: the delete prompt for a delete or a show,
// else the save prompt, else the first data field.
int FormRun::retryField() const {
  if (isDeleteOrShow(g::ActionCode)) return deletePrompt_;
  return savePrompt_ != 0 ? savePrompt_ : FirstData;
}

void FormRun::release() {
  file_.release();
  held_ = false;
}

// Ends the hold before a failure is reported: the warning waits for the operator, and no
// other station may be kept from the record meanwhile. The failure stays the error to report.
void FormRun::releaseKeepingError() {
  const rt::SavedError failure;
  release();
}

void FormRun::save() {
  moveTo(State::Saving);
  if (settings_.beforeSave && !settings_.beforeSave(*this)) {
    backToTurns();
    return;
  }
  const int16_t action = g::ActionCode;
  if (settings_.singleRecord && action != g::action::Delete && action != g::action::Show) {
    if (!saveSingleRecord()) {
      backToTurns();
      return;
    }
    finishSave();
    return;
  }
  if (settings_.singleRecord && action == g::action::Delete && noRecord_) {
    leaveDone();  // nothing to delete
    return;
  }
  if (action == g::action::Change || action == g::action::Delete) {
    switch (checkOtherStations()) {
      case Check::Write: break;
      case Check::NewTurn: backToTurns(); return;
      case Check::Done: leaveDone(); return;
    }
  }

  writeByMode();
  if (rt::errorCode() == rt::err::DuplicateKey) {
    // The operator corrects the entry and saves again; nothing was written.
    g::FormMessage.set(rt::errorText());
    select(FirstData);
    if (held_) release();
    backToTurns();
    return;
  }
  if (rt::errorCode() != rt::err::None) {
    stayAfterFailedWrite();
    return;
  }
  finishSave();
}

// Rereads the record under a hold and compares it with the baseline. Write: the operator's
// version is back in the buffers (held for a put or delete, or to be added again). NewTurn:
// nothing is held and nothing will be written. Done: a delete whose record is gone.
FormRun::Check FormRun::checkOtherStations() {
  if (!keepOperatorVersionAndHold()) return Check::NewTurn;
  file_.get(recordNumber_);
  const int code = rt::errorCode();

  if (code == rt::err::RecordNotFound) {
    release();
    if (g::ActionCode == g::action::Change) {
      writeMode_ = g::action::Add;  // another station deleted it: the operator's version returns
      restoreOperatorVersion();
      return Check::Write;
    }
    // Another station deleted it first: the delete is done, and nothing else is removed.
    return Check::Done;
  }
  if (code != rt::err::None) {
    // The buffers may not hold the record read; no comparison can be trusted.
    releaseKeepingError();
    reportAndRetry();
    restoreOperatorVersion();
    return Check::NewTurn;
  }
  if (store_.buffersDiffer(settings_.compareMemo)) {
    showOtherStationsVersion();
    return Check::NewTurn;
  }
  restoreOperatorVersion();
  return Check::Write;
}

// The record just read under the hold is another station's version: it is shown and becomes
// the baseline, the hold ends, and the operator's version is dropped.
void FormRun::showOtherStationsVersion() {
  refuse(FirstData, ChangedByAnother);
  store_.takeBuffers();
  release();
  fields_.display();
  store_.put(1);  // the other station's version is the baseline from now on
  CHKERR();
  store_.remove(2);
  CHKERR();
}

// The save of a single-record file, under one hold from the read to the write, so that two
// stations saving at once cannot both add. True when written (nothing held); false for a new
// turn, the reason shown.
bool FormRun::saveSingleRecord() {
  if (!keepOperatorVersionAndHold()) return false;
  file_.setPhysical();
  file_.next();
  const int code = rt::errorCode();
  if (code == rt::err::None) {
    // A record the form did not find on entry is another station's new one, and a record
    // that is no longer the one the form read is another station's save. Every save checks,
    // whatever the action code: the first of a run (0, or an add order) would otherwise
    // write over a save made since the form read the record, and nobody would know.
    if (noRecord_ || store_.buffersDiffer(settings_.compareMemo)) {
      recordNumber_ = file_.pointer();
      noRecord_ = false;
      showOtherStationsVersion();
      return false;
    }
    restoreOperatorVersion();
    file_.put();
    if (rt::errorCode() == rt::err::None) held_ = false;
  } else if (code == rt::err::RecordNotAvailable) {
    restoreOperatorVersion();
    file_.add();
  } else {
    reportAndRetry();
    release();
    restoreOperatorVersion();
    return false;
  }
  if (rt::errorCode() != rt::err::None) {
    reportAndRetry();
    if (held_) release();
    return false;
  }
  if (held_) release();  // an add leaves the hold standing
  noRecord_ = false;
  recordNumber_ = file_.pointer();
  return true;
}

// The operator's version is set aside as snapshot 2 beside the baseline read on entry
// (snapshot 1), and the record is held for the save. False when the hold failed: reported,
// the operator's version back in the buffers, nothing held.
bool FormRun::keepOperatorVersionAndHold() {
  store_.takeBuffers();
  store_.insert(2);
  CHKERR();
  store_.get(1);
  CHKERR();

  file_.hold();
  if (rt::errorCode() != rt::err::None) {
    reportAndRetry();
    restoreOperatorVersion();
    return false;
  }
  held_ = true;
  return true;
}

void FormRun::restoreOperatorVersion() {
  store_.get(2);
  CHKERR();
  store_.restoreBuffers();
  store_.remove(2);
  CHKERR();
}

void FormRun::writeByMode() {
  switch (writeMode_) {
    case g::action::Add: file_.add(); break;
    case g::action::Change:
      file_.put();
      if (rt::errorCode() == rt::err::None) held_ = false;
      break;
    case g::action::Delete:
      file_.remove();
      if (rt::errorCode() == rt::err::None) held_ = false;
      break;
    default:
      rt::clearError();  // nothing to write (a shown record, or no action given)
      break;
  }
}

// A failure the operator should see and may retry: reported through CHKERR, its text on the
// message line, the cursor back where the save can be asked for again.
void FormRun::reportAndRetry() {
  const std::string text = rt::errorText();
  CHKERR();
  g::FormMessage.set(text);
  select(retryField());
}

// The write failed with an error other than a duplicate key: the record is not written, so
// the form stays open with the operator's version and the changes-made flag as they are,
// and the action code keeps telling the caller that nothing changed.
void FormRun::stayAfterFailedWrite() {
  if (held_) releaseKeepingError();
  reportAndRetry();
  backToTurns();
}

void FormRun::leaveDone() {
  changed_ = false;
  g::ActionCode = g::action::None;
  moveTo(State::Left);
}

void FormRun::finishSave() {
  if (settings_.saveEnd == SaveEnd::Leave || g::ActionCode == g::action::Delete) {
    leaveDone();
    return;
  }
  changed_ = false;
  if (g::ActionCode != g::action::Show) g::ActionCode = g::action::Change;
  if (settings_.afterSave) settings_.afterSave(*this);
  if (settings_.alwaysRewrite && !noRecord_) {  // (a shown empty file has nothing to rewrite)
    file_.put();
    CHKERR();
  }
  keepMessage_ = true;
  moveTo(State::Left);
}

void FormRun::leave() {
  assert(state_ == State::Left && !held_);
  if (!keepMessage_) g::FormMessage.set("");
  store_.free();
}

}  // namespace forms
