// The viewer's page cache: up to 255 blocks of 23 consecutive lines kept in memory, refilled
// one after the other in turn, so that moving about near where the operator has been reads
// nothing. It owns its slots (about 1.5 MB at most, allocated once) and reads through the
// line index it is given, which outlives it. Reading forward fetches the three blocks ahead
// too, reading backward the block before.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "reports/viewer_index.h"

namespace viewer {

class PageCache {
 public:
  static constexpr int BlockLines = 23;
  static constexpr int MaxSlots = 255;

  // As many slots as memory allows, up to `wanted`; slots() is 0 when not even one fits.
  PageCache(LineIndex& index, int wanted = MaxSlots);
  ~PageCache();
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  int slots() const { return count_; }

  // Line n's text (at most 255 characters) into `text`; false when the line does not exist.
  bool get(int64_t n, std::string& text);
  // Called each time lines are read from the report (the screen says so).
  void onRead(std::function<void()> hook) { onRead_ = std::move(hook); }

 private:
  struct Slot;
  // Fills the next slot in turn with the block from line `start`; the slot, or nullptr when
  // the block is empty.
  Slot* fill(int64_t start);
  const Slot* holding(int64_t n) const;

  LineIndex& index_;
  std::unique_ptr<Slot[]> slot_;
  int count_ = 0;
  int nextSlot_ = 0;
  int64_t lastMissed_ = 0;
  std::function<void()> onRead_;
};

}  // namespace viewer
