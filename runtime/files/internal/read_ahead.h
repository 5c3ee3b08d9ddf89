// The read-ahead cursor's rows. A run of reads in one direction fetches the records after the
// position in growing batches (1, 18, then 64; 256 inside the file's own write transaction)
// with one statement each, run to its end. The
// rows kept are exactly what the next reads would find as long as the file is unchanged: the
// batch is dropped at any other operation of this file that could change them (add, a put of
// a key field of the order, any positioning) and, when the file is shared, as soon as the
// database's change counter shows another connection's commit. The walk of nextSkipping keeps
// rows of numbers (the record number, then the order's key values) under the same rules; at
// most one of the two holds rows at a time. The fetching itself is the back end's
// (read_ahead.cpp), for it reads through the back end's statements and transactions.
#pragma once
#include <cstdint>

#include "runtime/files/internal/sqlite_db.h"

namespace rt::storage {

struct ReadAhead {
  sql::RowQueue ahead;
  bool aheadForward = true;
  uint32_t aheadVersion = 0;
  uint64_t aheadTx = 0;  // the write transaction the rows were read in (0: none)
  int streak = 0;
  int expected = 0;  // expectReads: the size of the next fetch, at least

  sql::RowQueue numbers;
  uint32_t numbersVersion = 0;
  uint64_t numbersTx = 0;
  int numbersRun = 0;  // fetches of numbers in a row, which sets the size of the next
  // A record the walk's test refused but the walk could not stop on yet: the numbers it came
  // in were outdated by another station's commit and are read again. It is not asked about
  // again when the walk comes to it (in this call or the next); any other read or positioning
  // forgets it.
  int64_t refused = 0;

  sql::Row loaded;  // the row a stop of the walk read, its storage kept for the next

  void dropNumbers() {
    numbers.clear();
    numbersRun = 0;
  }

  void dropAll() {
    ahead.clear();
    streak = 0;
    dropNumbers();
    refused = 0;
  }
};

}  // namespace rt::storage
