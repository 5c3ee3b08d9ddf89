// The form engine: one run of a form over the record buffer of one data file, configured by
// a FormSettings. A FormRun owns the window, the fields and the snapshot store for the run and
// closes them on every way out. Orders come in through g::ActionCode and the record buffer,
// the result goes back in g::ActionCode (0: written, deleted or confirmed). File errors are
// reported through CHKERR; nothing is thrown.
#pragma once
#include <cstdint>
#include <string_view>

#include "forms/form_settings.h"
#include "forms/snapshot_store.h"
#include "runtime/ui/dialog.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/window.h"

namespace forms {

// Runs the form until it leaves. After an add or a change the file's pointer() is the number
// of the record written.
void runForm(const FormSettings& settings);

// The running form, as the hooks of a FormSettings see it.
class FormRun {
 public:
  explicit FormRun(const FormSettings& settings);
  ~FormRun();
  FormRun(const FormRun&) = delete;
  FormRun& operator=(const FormRun&) = delete;

  // Entry, turns and leaving (runForm calls it once).
  void run();

  // --- For hooks ---
  const FormSettings& settings() const { return settings_; }
  rt::DataFile& file() { return file_; }
  rt::Fields& fields() { return fields_; }
  rt::Window& window() { return window_; }
  // The field whose completion (or extra alerted key) is being handled.
  int field() const { return fields_.field(); }
  // Field numbers: data field `index` (0-based), the first data field, the prompts.
  int dataField(size_t index) const { return FirstData + static_cast<int>(index); }
  int firstDataField() const { return FirstData; }
  int savePromptField() const { return savePrompt_; }  // 0 when the form has none
  int lastField() const { return last_; }
  int deletePromptField() const { return deletePrompt_; }
  // The changes-made flag (a lookup that fills a field marks the form changed).
  bool changed() const { return changed_; }
  void markChanged() { changed_ = true; }
  // The record number taken on entry (0 for an add).
  int32_t recordNumber() const { return recordNumber_; }
  // Makes `n` the next field of the operator. Hooks select through here (not through
  // fields().select) so that the engine knows the cursor has been sent somewhere.
  void select(int n);
  // An error branch: `message` on the message line, the cursor to `n`, a beep.
  void refuse(int n, std::string_view message);

 private:
  enum class State : uint8_t { Editing, Confirming, Saving, Left };
  enum class Check : uint8_t { Write, NewTurn, Done };
  static constexpr int FirstData = 2;

  void moveTo(State next);
  void enter();
  void turn();
  rt::DialogSettings dialogSettings();
  void showMessageLine();
  void handleCompleted(int key);
  void leaveCheck();
  void startSelectAll();
  void backToTurns();
  int retryField() const;
  void release();
  void releaseKeepingError();
  void save();
  Check checkOtherStations();
  bool saveSingleRecord();
  void showOtherStationsVersion();
  bool keepOperatorVersionAndHold();
  void restoreOperatorVersion();
  void writeByMode();
  void reportAndRetry();
  void stayAfterFailedWrite();
  void leaveDone();
  void finishSave();
  void leave();

  const FormSettings& settings_;
  rt::DataFile& file_;
  rt::Window window_;
  rt::Fields fields_;
  rt::Dialog dialog_;
  SnapshotStore store_;
  int savePrompt_ = 0, last_ = 0, deletePrompt_ = 0;
  uint8_t messageColour_ = 0;

  State state_ = State::Editing;
  int16_t writeMode_ = 0;
  int32_t recordNumber_ = 0;
  bool changed_ = false;
  bool held_ = false;         // between hold() and the write or release()
  int selectedField_ = 0;     // the field selected last
  bool keepMessage_ = false;  // a ReturnChanged save keeps the form message
  bool noRecord_ = false;     // a single-record file had no record when the form read it
};

}  // namespace forms
