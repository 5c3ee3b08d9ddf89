// Memory tables: an ordered list of entries kept by one procedure, freed by it. Every
// operation sets the runtime's error state (entry not found for a position out of range),
// as file operations do, so procedures check them the same way.
#pragma once
#include <cstddef>
#include <vector>

#include "runtime/base/errors.h"

namespace rt {

template <typename Entry>
class MemoryTable {
 public:
  size_t count() const { return entries_.size(); }
  // Adds at the end, or before 1-based position `pos` (pos = count()+1 is the end).
  void add(const Entry& e) {
    entries_.push_back(e);
    clearError();
  }
  void add(const Entry& e, size_t pos) {
    if (pos < 1 || pos > entries_.size() + 1) {
      fail(err::TableEntryNotFound, "Entry Not Found");
      return;
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos - 1), e);
    clearError();
  }
  // Copies entry `pos` out; false (and error) when there is none.
  [[nodiscard]] bool get(size_t pos, Entry& out) {
    if (pos < 1 || pos > entries_.size()) return fail(err::TableEntryNotFound, "Entry Not Found");
    out = entries_[pos - 1];
    clearError();
    return true;
  }
  void put(size_t pos, const Entry& e) {
    if (pos < 1 || pos > entries_.size()) {
      fail(err::TableEntryNotFound, "Entry Not Found");
      return;
    }
    entries_[pos - 1] = e;
    clearError();
  }
  void remove(size_t pos) {
    if (pos < 1 || pos > entries_.size()) {
      fail(err::TableEntryNotFound, "Entry Not Found");
      return;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos - 1));
    clearError();
  }
  void free() {
    entries_.clear();
    entries_.shrink_to_fit();
    clearError();
  }
  const Entry* at(size_t pos) const { return pos >= 1 && pos <= entries_.size() ? &entries_[pos - 1] : nullptr; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace rt
