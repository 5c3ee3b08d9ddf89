/*
 * Holds one byte buffer, the record followed directly by the memo, and copies or compares it with
 * the file's live buffers.
 */
#include "forms/snapshot_store.h"

#include <cstring>

namespace forms {

// Members initialise in declaration order, so both sizes must stay declared before buffer_. A memo
// size of 0 makes every method skip the memo.
SnapshotStore::SnapshotStore(rt::DataFile& file)
    : file_(file),
      recordSize_(file.layout().recordSize),
      memoSize_(file.memo() != nullptr ? file.layout().memoSize : 0),
      buffer_(recordSize_ + memoSize_, 0) {}

void SnapshotStore::takeBuffers() {
  std::memcpy(buffer_.data(), file_.record(), recordSize_);
  if (memoSize_ > 0) std::memcpy(buffer_.data() + recordSize_, file_.memo(), memoSize_);
}

void SnapshotStore::restoreBuffers() const {
  std::memcpy(file_.record(), buffer_.data(), recordSize_);
  if (memoSize_ > 0) std::memcpy(file_.memo(), buffer_.data() + recordSize_, memoSize_);
}

// Without withMemo, a change in the memo alone returns false.
bool SnapshotStore::buffersDiffer(bool withMemo) const {
  if (std::memcmp(file_.record(), buffer_.data(), recordSize_) != 0) return true;
  return withMemo && memoSize_ > 0 && std::memcmp(file_.memo(), buffer_.data() + recordSize_, memoSize_) != 0;
}

}  // namespace forms
