/*
 * Serves report lines from memory in blocks of 23, going to the line index only when no slot holds
 * the line. Slots are refilled in strict rotation, whatever their last use. The previous missed
 * line gives the direction of travel, which decides where the next block starts and what is
 * prefetched.
 */
#include "reports/viewer_cache.h"

#include <cstring>
#include <new>

namespace viewer {

struct PageCache::Slot {
  int64_t first = 0;  // number of the block's first line; 0 while the slot is empty
  uint8_t lines = 0;  // lines held
  uint8_t length[BlockLines] = {};
  char text[BlockLines][LineWidth];
};

PageCache::PageCache(LineIndex& index, int wanted) : index_(index) {
  // Fewer slots when memory is short; none at all when not even one fits.
  for (int n = wanted; n > 0; n /= 2) {
    // Halving from 255 tries 127, 63 and so on down to 1.
    slot_.reset(new (std::nothrow) Slot[static_cast<size_t>(n)]);
    if (slot_) {
      count_ = n;
      break;
    }
  }
}

PageCache::~PageCache() = default;

const PageCache::Slot* PageCache::holding(int64_t n) const {
  for (int i = 0; i < count_; ++i) {
    const Slot& s = slot_[i];
    if (s.first != 0 && n >= s.first && n < s.first + s.lines) return &s;
  }
  return nullptr;
}

PageCache::Slot* PageCache::fill(int64_t start) {
  if (count_ == 0) return nullptr;
  Slot& s = slot_[nextSlot_];
  nextSlot_ = (nextSlot_ + 1) % count_;
  // Emptied before the read, so that one yielding no lines cannot leave the old block to be found.
  s.first = 0;
  s.lines = 0;
  if (start < 1) return nullptr;
  if (onRead_) onRead_();
  index_.readLines(start, BlockLines, [&s](const Line& line) {
    const size_t n = line.text.size();
    std::memcpy(s.text[s.lines], line.text.data(), n);
    s.length[s.lines] = static_cast<uint8_t>(n);
    ++s.lines;
  });
  if (s.lines == 0) return nullptr;
  s.first = start;
  return &s;
}

bool PageCache::get(int64_t n, std::string& text) {
  auto take = [&](const Slot& s) {
    const size_t i = static_cast<size_t>(n - s.first);
    text.assign(s.text[i], s.length[i]);
    return true;
  };
  if (n < 1) return false;
  if (const Slot* s = holding(n)) return take(*s);
  if (n > index_.lines() && index_.endSeen()) return false;

  const bool forward = n > lastMissed_;
  // A backward block ends at n: for n = 100 it starts at 78, and the prefetch takes 55 to 77.
  const int64_t start = forward ? n : (n < BlockLines ? 1 : n - (BlockLines - 1));
  lastMissed_ = n;
  const Slot* filled = fill(start);
  if (filled == nullptr || n >= filled->first + filled->lines) return false;
  take(*filled);  // before the prefetch below may reuse the slot
  if (forward) {
    for (int64_t ahead = 1; ahead <= 3; ++ahead) (void)fill(start + ahead * BlockLines);
  } else if (start > BlockLines) {
    (void)fill(start - BlockLines);
  }
  return true;
}

}  // namespace viewer
