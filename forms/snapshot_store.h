// The snapshot store of one form run: whole copies of the file's record buffer (and memo) in
// a memory table, with one record-sized snapshot buffer between the table and the file's
// buffers. Entry 1 is the baseline the save compares with. It lives for one run of a form;
// every table operation sets the runtime's error state, so callers report it with CHKERR.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/base/memtable.h"
#include "runtime/files/datafile.h"

namespace forms {

class SnapshotStore {
 public:
  // Copies of `file`'s record buffer and, when the file has one, its memo buffer.
  explicit SnapshotStore(rt::DataFile& file);

  // Snapshot buffer <- the file's buffers, and back.
  void takeBuffers();
  void restoreBuffers() const;
  // Whether the file's buffers differ from the snapshot buffer in any byte of the record,
  // or of the memo too when `withMemo` is set.
  bool buffersDiffer(bool withMemo) const;

  // Table operations on the snapshot buffer (1-based entries, as rt::MemoryTable).
  void add() { table_.add(buffer_); }
  void insert(size_t pos) { table_.add(buffer_, pos); }
  // On failure the snapshot buffer is left as it was.
  void get(size_t pos) { (void)table_.get(pos, buffer_); }
  void put(size_t pos) { table_.put(pos, buffer_); }
  void remove(size_t pos) { table_.remove(pos); }
  void free() { table_.free(); }
  size_t count() const { return table_.count(); }

 private:
  rt::DataFile& file_;
  size_t recordSize_;
  size_t memoSize_;
  std::vector<uint8_t> buffer_;
  rt::MemoryTable<std::vector<uint8_t>> table_;
};

}  // namespace forms
