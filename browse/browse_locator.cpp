// The locator: the operator types a key value and the table repositions there. Keystrokes
// are never lost and never applied twice: a key is taken from the type-ahead only by
// waitKey here or by the accept, and repositioning (and any page fill it starts) gives way
// as soon as the next character or Backspace is waiting.
#include <algorithm>
#include <cassert>

#include "browse/browse_engine.h"
#include "runtime/base/values.h"
#include "runtime/term/keys.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/picture.h"

namespace browse {

void Run::applyLocatorKey(int key) {
  const size_t width = static_cast<size_t>(t_.locator.width);
  if (rt::key::isCharacter(key)) {
    if (static_cast<size_t>(locLen_) < width) {
      locText_[static_cast<size_t>(locLen_)] = static_cast<char>(key);
      ++locLen_;
    }
  } else if (key == rt::key::Backspace) {
    if (locLen_ > 0) --locLen_;
  } else {
    locLen_ = 0;
  }
  std::fill(locText_.begin() + locLen_, locText_.end(), ' ');
}

// Characters only: a locator field that the layout painted (its first position marked, say)
// keeps its colours as the text changes.
void Run::showLocator() {
  window_->putChars(t_.locator.row, t_.locator.col, locText_);
  window_->setCursor(t_.locator.row, t_.locator.col + locLen_);
}

// The typed text into the key field: a date through the date picture, which reads a date
// typed partly as far as it goes (a text it refuses reads as no date, the lowest value); a
// text key as the clipped text.
void Run::convertLocator() {
  rt::VarRef field = t_.locator.field;
  const std::string typed = locText_.substr(0, static_cast<size_t>(locLen_));
  if (t_.locator.kind == LocatorKind::Date) {
    field.setScaled(0, 0);
    (void)rt::Picture::date().deformat(typed, field);
  } else {
    field.setText(rt::clip(typed));
  }
}

// Runs for every key that ends the accept on the table field; returns the last key taken.
int Run::locator(int key) {
  if (t_.locator.kind == LocatorKind::None) return key;
  for (;;) {
    if (typing_) key = rt::waitKey();  // already in the type-ahead
    typing_ = true;
    applyLocatorKey(key);
    showLocator();
    convertLocator();
    // Only typing waits for more typing: a navigation key is acted on at once, even when
    // a character follows it in the type-ahead (that character is the next pass's key).
    const bool typed = rt::key::isCharacter(key) || key == rt::key::Backspace;
    if (typed && keyWaiting()) continue;  // more typing: no repositioning yet
    if (locLen_ > 0 || key == rt::key::Backspace) {
      convertLocator();
      ++counters_.repositions;
      file_.setKeyAtBuffer(t_.key);
      if (keyWaiting()) continue;
      if (!readNext()) {
        // Past the last record: the last one.
        file_.setKeyEnd(t_.key);
        (void)readPrevious();
      }
      target_ = file_.pointer();
      selected_ = 1;
      paintRow(1, entryFromBuffer());
      skipBack(t_.targetRow);
      page_.free();
      if (keyWaiting()) continue;
      nextPage();
      if (keyWaiting()) continue;
    }
    typing_ = false;
    return key;
  }
}

}  // namespace browse
