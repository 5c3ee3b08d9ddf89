// The tag set. Every operation works on the tag file's record buffer (data::TF), which
// doubles as the cache of operation 4: after any operation it holds either the tag last found
// or added, or blanks and zeros. Record number 0 is never a record and never answered from
// the buffer, so a cleared buffer (zeros) is never taken for a tag. A buffer that might not match the file (an add that
// failed) is cleared, so the cache never reports a tag the file does not hold.
#include "process/tag_set.h"

#include <optional>
#include <string>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/base/saved_error.h"
#include "shell/dos_services.h"
#include "shell/error_report.h"
#include "shell/message_window.h"
#include "shell/open_files.h"
#include "shell/progress.h"
#include "shell/prompts.h"

namespace {

using data::TF;
using data::TF_FILE;

// The batch spans and the clears wait this long for the tag file's lock; the result is not
// tested: without the lock they go on unlocked.
constexpr int LockSeconds = 1;

void setKeyFields(int table, int32_t record) {
  TF.USR.set(tags::UserNumber);
  TF.TBL.set(tags::storedTable(table));
  TF.PTR.set(record);
}

bool bufferHolds(int table, int32_t record) {
  return record != 0 && TF.USR.get() == tags::UserNumber && TF.TBL.get() == tags::storedTable(table) &&
         TF.PTR.get() == record;
}

void clearBuffer() { TF_FILE.clear(rt::Fill::Blank); }

// Clears the buffer after a failed write, keeping the write's error for the caller: a run that
// tags every entry stops at the first failure instead of reporting one for each entry.
void clearBufferAfterFailure() {
  const rt::SavedError failure;
  clearBuffer();
}

// Whether the tag (user, table, record) is in the file; the buffer holds it when it is.
bool found(int table, int32_t record) {
  setKeyFields(table, record);
  TF_FILE.get(data::TF_PTRKEY);
  return rt::errorCode() == rt::err::None;
}

// Reads the next tag of the scan. False at the end of the file, and after a read error
// (reported): a scan that cannot read on stops rather than repeat the failing read.
bool nextTag(std::string_view location) {
  TF_FILE.next();
  if (rt::errorCode() == rt::err::RecordNotAvailable) return false;
  CHKERR(location);
  return rt::errorCode() == rt::err::None;
}

std::string isTagged(int table, int32_t record) {
  if (bufferHolds(table, record)) return tags::Mark;
  if (found(table, record)) return tags::Mark;
  clearBuffer();
  return {};
}

// Adds the tag (user, table, record) with `value`; false when the file already holds it (the
// tag key refuses a second one, 40) or the add failed (reported, the buffer cleared). Asking
// the key to refuse a repeat costs one look-up in the key, where asking first (found) and then
// adding costs two, so an operation that usually adds (tagging every entry) adds first.
bool addedNew(int table, int32_t record, std::string_view value) {
  setKeyFields(table, record);
  TF.VAL.set(value);
  TF_FILE.add();
  if (rt::errorCode() == rt::err::DuplicateKey) return false;
  CHKERR("TAG_: add");
  if (rt::errorCode() == rt::err::None) return true;
  clearBufferAfterFailure();
  return false;
}

std::string tag(int table, int32_t record, std::string_view value) {
  if (addedNew(table, record, value)) return tags::Mark;
  if (rt::errorCode() != rt::err::DuplicateKey) return {};
  // Another station's delete between the refusal and the look-up: the tag is added after all.
  if (!found(table, record)) return addedNew(table, record, value) ? tags::Mark : std::string{};
  TF.VAL.set(value);
  TF_FILE.put();  // the tag takes the new value
  CHKERR("TAG_: rewrite");
  return {};
}

std::string untag(int table, int32_t record) {
  if (!found(table, record)) {
    clearBuffer();
    return {};
  }
  TF_FILE.remove();
  // A tag another station removed first is gone all the same; any other failure is reported
  // and left for the caller, since the tag is still in the file.
  if (rt::errorCode() == rt::err::RecordNotFound) rt::clearError();
  CHKERR("TAG_: untag");
  const bool removed = rt::errorCode() == rt::err::None;
  clearBufferAfterFailure();
  return removed ? tags::Mark : std::string{};
}

std::string toggle(int table, int32_t record, std::string_view value) {
  if (addedNew(table, record, value)) return tags::Mark;
  if (rt::errorCode() != rt::err::DuplicateKey) return {};
  if (!found(table, record)) {
    clearBuffer();
    return {};
  }
  TF_FILE.remove();
  CHKERR("TAG_: delete");
  clearBufferAfterFailure();
  return {};
}

// Whether the tag file is open; when it is not, that is reported once, for the whole clear or
// batch, instead of once for every step of it.
bool openOrReported(std::string_view location) {
  if (TF_FILE.isOpen()) return true;
  (void)TF_FILE.records();  // sets the file's own error
  CHKERR(location);
  return false;
}

// The span of a clear or a batch: the file locked and its writes buffered.
void beginSpan() {
  TF_FILE.lock(LockSeconds);
  rt::clearError();  // without the lock the span goes on unlocked
  TF_FILE.stream();
  CHKERR("TAG_: buffer");
}

void endSpan() {
  TF_FILE.flush();
  CHKERR("TAG_: flush");
  TF_FILE.unlock();
  rt::clearError();
}

// Operations 2 and 3: deletes the user's tags of one table (or of every table when `table`
// is empty), counting on the message window, which opens at the first deletion.
void clearTags(std::optional<int> table) {
  if (!openOrReported("TAG_: clear")) return;
  beginSpan();
  TF_FILE.clear(rt::Fill::Lowest);
  TF.USR.set(tags::UserNumber);
  if (table) TF.TBL.set(tags::storedTable(*table));
  TF_FILE.setKeyAtBuffer(data::TF_PTRKEY);
  CHKERR("TAG_: position");

  std::optional<shell::MessageWindow> window;
  int64_t tagCount = 0, tableCount = 0;
  int16_t lastTable = 0;
  shell::ProgressCounter counter([&](int64_t n) {
    const std::string text = table ? "Clearing Tags: " + std::to_string(n)
                                   : "Clearing Table " + std::to_string(tableCount) + ", Tags " + std::to_string(n);
    window->writeLine(text, 'C');
  });
  while (nextTag("TAG_: clear")) {
    if (TF.USR.get() != tags::UserNumber) break;
    if (table && TF.TBL.get() != tags::storedTable(*table)) break;
    if (!table && TF.TBL.get() != lastTable) {
      ++tableCount;
      lastTable = TF.TBL.get();
    }
    TF_FILE.remove();
    CHKERR("TAG_: clear delete");
    // The disk refuses: one report, not one for every tag left.
    if (rt::errorCode() != rt::err::None) break;
    if (!window) window.emplace();
    counter.count(++tagCount);
  }
  counter.finish();
  clearBuffer();
  endSpan();
}

// The stored table number that the last operation 8 started a scan of (operation 9 goes on).
int16_t scanTable = 0;

// Operations 8 and 9: the record number of the next tag of the scan on the value key.
std::string nextInTable() {
  if (!nextTag("TAG_: next")) return {};
  if (TF.USR.get() != tags::UserNumber || TF.TBL.get() != scanTable) return {};
  return std::to_string(TF.PTR.get());
}

}  // namespace

std::string TAG_(uint8_t operation, int table, int32_t record, std::optional<std::string_view> value) {
  // Blanks when left out ("" rather than an empty view: its characters are copied).
  const std::string_view val = value.value_or("");
  switch (operation) {
    case tags::op::Open: OPEN_(TF_FILE, &TF, std::nullopt, uint8_t{1}); return {};
    case tags::op::ClearAll: clearTags(std::nullopt); return {};
    case tags::op::ClearTable: clearTags(table); return {};
    case tags::op::IsTagged: return isTagged(table, record);
    case tags::op::Tag: return tag(table, record, val);
    case tags::op::Untag: return untag(table, record);
    case tags::op::Toggle: return toggle(table, record, val);
    case tags::op::First: {
      TF_FILE.clear(rt::Fill::Lowest);
      TF.USR.set(tags::UserNumber);
      TF.TBL.set(tags::storedTable(table));
      TF_FILE.setKeyAtBuffer(data::TF_VALKEY);
      CHKERR("TAG_: position");
      scanTable = tags::storedTable(table);
      return nextInTable();
    }
    case tags::op::Next: return nextInTable();
    case tags::op::BeginBatch:
      if (!openOrReported("TAG_: batch")) return {};
      beginSpan();
      TF_FILE.bufferKey(data::TF_VALKEY, 1);
      rt::clearError();
      return {};
    case tags::op::EndBatch:
      if (!TF_FILE.isOpen()) return {};  // reported when the batch began
      TF_FILE.unbufferKey(data::TF_VALKEY);
      rt::clearError();
      endSpan();
      return {};
    default: PAUSEMSG_("Invalid Call To Tag_()", "C", 1); GODOS(1);
  }
}
