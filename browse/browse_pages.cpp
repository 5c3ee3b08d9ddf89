// The page routines of the browse-table engine: reading rows into the page table, showing
// it, and the moves by a row, a page and to either end. Every record read goes through
// readNext, readPrevious or getSelected, which count it (Counters).
#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>

#include "browse/browse_engine.h"
#include "runtime/base/errors.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/ui/keyboard.h"
#include "shell/error_report.h"

namespace browse {
namespace {

// Reports a page-table failure; memory tables fail only on a position out of range.
void checkTable(std::string_view where) {
  if (rt::errorCode() != rt::err::None) CHKERR(where);
}

const rt::KeyDesc& keyOf(const rt::DataFile& file, int key) {
  assert(key >= 1 && static_cast<size_t>(key) <= file.layout().keys.size());
  return file.layout().keys[static_cast<size_t>(key - 1)];
}

}  // namespace

void Run::checkInvariants() const {
  assert(page_.count() <= static_cast<size_t>(t_.pageSize));
  assert(selected_ >= 1 && selected_ <= std::max<int>(1, static_cast<int>(page_.count())));
  assert(!typing_);  // the typing flag lives only while the locator runs
  assert(locLen_ >= 0 && locLen_ <= std::max(0, t_.locator.width));
  (void)this;
}

int Run::clampedRow(int row) const { return std::clamp(row, 1, std::max<int>(1, static_cast<int>(page_.count()))); }

// While the locator types, a character or Backspace in the type-ahead stops any page fill.
bool Run::keyWaiting() {
  if (!typing_) return false;
  const int k = rt::peekKey();
  return rt::key::isCharacter(k) || k == rt::key::Backspace;
}

bool Run::readNext() {
  for (;;) {
    file_.next();
    if (rt::errorCode() == rt::err::RecordNotAvailable) {
      rt::clearError();
      return false;
    }
    if (rt::errorCode() != rt::err::None) {
      CHKERR("browse: next record");
      return false;
    }
    ++counters_.reads;
    if (!inRange()) return false;  // past the range's end: nothing more to read this way
    if (!t_.filter || t_.filter()) return true;
  }
}

bool Run::readPrevious() {
  for (;;) {
    file_.previous();
    if (rt::errorCode() == rt::err::RecordNotAvailable) {
      rt::clearError();
      return false;
    }
    if (rt::errorCode() != rt::err::None) {
      CHKERR("browse: previous record");
      return false;
    }
    ++counters_.reads;
    if (!inRange()) return false;  // past the range's end: nothing more to read this way
    if (!t_.filter || t_.filter()) return true;
  }
}

void Run::skipBack(int n) {
  if (!rangeValue_.empty()) {
    // A skip would leave the range at its start; reading back stops there, and the next read
    // forward starts from the record read last (or from the range's first record).
    for (int i = 0; i < n; ++i)
      if (!readPrevious()) break;
    return;
  }
  file_.skip(-n);
  counters_.skipped += n;
  if (rt::errorCode() == rt::err::RecordNotAvailable) rt::clearError();
}

// The key components of the range, as `range.set` gives them; the record buffer is left as
// it was. Empty when the table has no range.
void Run::takeRange() {
  rangeValue_.clear();
  if (t_.range.components <= 0 || !t_.range.set) return;
  auto* record = static_cast<char*>(file_.record());
  const std::string kept(record, file_.layout().recordSize);
  t_.range.set();
  const rt::KeyDesc& k = keyOf(file_, t_.key);
  for (int i = 0; i < std::min<int>(t_.range.components, k.componentCount); ++i) {
    const rt::FieldDesc& f = file_.layout().fields[k.components[i]];
    rangeValue_.append(record + f.offset, f.size);
  }
  std::memcpy(record, kept.data(), kept.size());
}

// Whether the record in the buffer lies in the range (always, without one).
bool Run::inRange() const {
  if (rangeValue_.empty()) return true;
  const auto* record = static_cast<const unsigned char*>(file_.record());
  const rt::KeyDesc& k = keyOf(file_, t_.key);
  const bool noCase = (k.attributes & rt::keyattr::NoCase) != 0;
  size_t at = 0;
  for (int i = 0; i < k.componentCount && at < rangeValue_.size(); ++i) {
    const rt::FieldDesc& f = file_.layout().fields[k.components[i]];
    const bool foldCase = noCase && f.type == rt::VarType::String;
    for (size_t b = 0; b < f.size; ++b) {
      unsigned char x = record[f.offset + b];
      unsigned char y = static_cast<unsigned char>(rangeValue_[at + b]);
      if (foldCase) {
        x = static_cast<unsigned char>(std::toupper(x));
        y = static_cast<unsigned char>(std::toupper(y));
      }
      if (x != y) return false;
    }
    at += f.size;
  }
  return true;
}

// Before the first record of the table's order: the key's start, or the range's.
void Run::positionStart() {
  file_.clear(rt::Fill::Lowest);
  if (rangeValue_.empty()) {
    file_.setKey(t_.key);
    return;
  }
  PageEntry range;
  range.keyValue = rangeValue_;
  putKeyValue(range);
  file_.setKeyAtBuffer(t_.key);
}

// After the last record of the table's order: the key's end, or the range's.
void Run::positionEnd() {
  file_.clear(rt::Fill::Highest);
  if (rangeValue_.empty()) {
    file_.setKeyEnd(t_.key);
    return;
  }
  PageEntry range;
  range.keyValue = rangeValue_;
  putKeyValue(range);
  file_.setKeyAtBuffer(t_.key);
}

PageEntry Run::entryFromBuffer() {
  PageEntry e;
  e.recordNumber = file_.pointer();
  for (const Column& c : t_.columns) e.columns.append(reinterpret_cast<const char*>(c.field.ptr), c.field.size);
  const auto* record = static_cast<const char*>(file_.record());
  const rt::KeyDesc& k = keyOf(file_, t_.key);
  for (int i = 0; i < k.componentCount; ++i) {
    const rt::FieldDesc& f = file_.layout().fields[k.components[i]];
    e.keyValue.append(record + f.offset, f.size);
  }
  if (t_.computed.value) e.computed = t_.computed.value(e.recordNumber);
  return e;
}

void Run::putKeyValue(const PageEntry& e) {
  auto* record = static_cast<char*>(file_.record());
  const rt::KeyDesc& k = keyOf(file_, t_.key);
  size_t at = 0;
  for (int i = 0; i < k.componentCount; ++i) {
    const rt::FieldDesc& f = file_.layout().fields[k.components[i]];
    if (at + f.size > e.keyValue.size()) return;
    std::memcpy(record + f.offset, e.keyValue.data() + at, f.size);
    at += f.size;
  }
}

void Run::paintRow(int row, const PageEntry& e) {
  const int screenRow = t_.areaRow + row - 1;
  std::string bytes = e.columns;
  size_t at = 0;
  for (const Column& c : t_.columns) {
    if (at + c.field.size > bytes.size()) break;
    rt::VarRef value = c.field;
    value.ptr = reinterpret_cast<uint8_t*>(bytes.data()) + at;
    at += c.field.size;
    const std::string text = c.picture.format(value);
    window_->putChars(screenRow, c.col, text);
    if (c.colour != 0) window_->paint(screenRow, c.col, 1, static_cast<int>(text.size()), c.colour);
  }
  if (t_.computed.value) {
    std::string text = e.computed.substr(0, static_cast<size_t>(t_.computed.width));
    text.resize(static_cast<size_t>(t_.computed.width), ' ');
    window_->putChars(screenRow, t_.computed.col, text);
    if (t_.computed.colour != 0) window_->paint(screenRow, t_.computed.col, 1, t_.computed.width, t_.computed.colour);
  }
}

void Run::blankRow(int row) { window_->blankChars(t_.areaRow + row - 1, t_.areaCol, 1, t_.areaWidth); }

void Run::clearArea() { window_->blankChars(t_.areaRow, t_.areaCol, t_.pageSize, t_.areaWidth); }

bool Run::fillNext() {
  if (!readNext()) return false;
  page_.add(entryFromBuffer());
  checkTable("browse: page add");
  if (page_.count() > static_cast<size_t>(t_.pageSize)) {
    page_.remove(1);
    checkTable("browse: page delete");
  }
  return true;
}

bool Run::fillPrevious() {
  if (!readPrevious()) return false;
  page_.add(entryFromBuffer(), 1);
  checkTable("browse: page add");
  if (page_.count() > static_cast<size_t>(t_.pageSize)) {
    page_.remove(page_.count());
    checkTable("browse: page delete");
  }
  return true;
}

// Paints the page table; gives way (returns false) when the locator's next key is waiting.
bool Run::showPage() {
  int keep = selected_;
  for (size_t i = 1; i <= page_.count(); ++i) {
    if (keyWaiting()) return false;
    const PageEntry* e = page_.at(i);
    paintRow(static_cast<int>(i), *e);
    if (e->recordNumber == target_) keep = static_cast<int>(i);
  }
  for (int row = static_cast<int>(page_.count()) + 1; row <= t_.pageSize; ++row) blankRow(row);
  selected_ = clampedRow(keep);
  target_ = 0;
  file_.clear();
  typing_ = false;
  return true;
}

void Run::firstPage() {
  clearArea();
  page_.free();
  positionStart();
  file_.expectReads(t_.pageSize + 1);  // the page, and the read that finds where it ends
  for (int i = 0; i < t_.pageSize; ++i)
    if (!fillNext()) break;
  selected_ = 1;
  showPage();
  refreshEnds(PageFrom::Start);
}

void Run::lastPage() {
  const int keep = selected_;
  clearArea();
  page_.free();
  positionEnd();
  file_.expectReads(t_.pageSize + 1);
  for (int i = 0; i < t_.pageSize; ++i) {
    if (keyWaiting()) return;
    if (!fillPrevious()) break;
  }
  selected_ = clampedRow(keep);
  showPage();
  refreshEnds(PageFrom::End);
}

void Run::nextPage() {
  const size_t start = page_.count();
  file_.expectReads(t_.pageSize + 1);
  for (int i = 0; i < t_.pageSize; ++i) {
    if (keyWaiting()) return;
    if (!fillNext()) {
      if (start == 0) {
        lastPage();
        return;
      }
      selected_ = static_cast<int>(std::min<size_t>(page_.count(), static_cast<size_t>(t_.pageSize)));
      break;
    }
  }
  showPage();
}

void Run::previousPage() {
  file_.expectReads(t_.pageSize + 1);
  for (int i = 0; i < t_.pageSize; ++i) {
    if (!fillPrevious()) {
      selected_ = 1;
      break;
    }
  }
  showPage();
}

// Positions just after the page's last row: the next read gives the record after the page.
// (Positions are key value and record number, so no record is read again to get there.)
void Run::stepForward() {
  const PageEntry* e = page_.at(page_.count());
  if (e == nullptr) {
    positionStart();
    return;
  }
  putKeyValue(*e);
  file_.setKeyAt(t_.key, e->recordNumber + 1);
}

// Positions just before the page's first row: the next read back gives the record before it.
void Run::stepBack() {
  const PageEntry* e = page_.at(1);
  if (e == nullptr) {
    CHKERR("browse: page top");
    positionEnd();
    return;
  }
  putKeyValue(*e);
  file_.setKeyAt(t_.key, e->recordNumber - 1);
}

// Shows the page with the target record (or the first one at the buffer's key value) on the
// target row, or higher when fewer records come before it.
void Run::refind() {
  if (!rangeValue_.empty()) {
    // A record written out of the range (an entry given to another client) is looked for at
    // its place in the range: the page shows what follows it there.
    PageEntry range;
    range.keyValue = rangeValue_;
    putKeyValue(range);
  }
  file_.setKeyAt(t_.key, target_);
  if (readNext()) {
    if (target_ == 0) target_ = file_.pointer();
    skipBack(t_.targetRow);
  } else {
    positionEnd();  // nothing at or after it: the page comes from the end
  }
  page_.free();
  nextPage();
}

void Run::samePage() {
  const PageEntry* top = page_.at(1);
  if (top == nullptr) {
    firstPage();
    return;
  }
  const PageEntry e = *top;
  putKeyValue(e);
  file_.setKeyAt(t_.key, e.recordNumber);
  page_.free();
  nextPage();
}

void Run::refreshRow() {
  PageEntry e;
  if (!page_.get(static_cast<size_t>(selected_), e)) {
    CHKERR("browse: refresh row");
    return;
  }
  if (t_.computed.value) e.computed = t_.computed.value(e.recordNumber);
  page_.put(static_cast<size_t>(selected_), e);
  checkTable("browse: page put");
  paintRow(selected_, e);
}

// The first and last records for the scroll marks, and the record count they go with. The
// last record read and the record buffer are as they were afterwards.
void Run::refreshEnds(PageFrom from) {
  if (!t_.scrollMarks) return;
  ++counters_.endLookups;
  const int32_t remembered = file_.pointer();
  const auto* record = static_cast<const char*>(file_.record());
  const std::string buffer(record, file_.layout().recordSize);

  // A page just read from an end starts (or ends) with that end's record, and one that is not
  // full holds the other end too: those are not looked up again.
  const size_t rows = page_.count();
  const bool whole = from != PageFrom::Elsewhere && rows > 0 && rows < static_cast<size_t>(t_.pageSize);
  firstRec_ = -1;
  if (rows > 0 && (from == PageFrom::Start || whole)) {
    firstRec_ = page_.at(1)->recordNumber;
  } else {
    positionStart();
    if (readNext()) firstRec_ = file_.pointer();
  }
  lastRec_ = -1;
  if (rows > 0 && (from == PageFrom::End || whole)) {
    lastRec_ = page_.at(rows)->recordNumber;
  } else {
    positionEnd();
    if (readPrevious()) lastRec_ = file_.pointer();
  }
  ++counters_.countQueries;
  endsCount_ = file_.records();

  if (remembered != 0) {
    ++counters_.reads;
    file_.get(remembered);
    // A record another station has deleted meanwhile is no error here.
    if (rt::errorCode() == rt::err::RecordNotFound) {
      rt::clearError();
    } else if (rt::errorCode() != rt::err::None) {
      CHKERR("browse: file ends");
    }
  }
  std::memcpy(file_.record(), buffer.data(), buffer.size());
}

}  // namespace browse
