// The seam between a DataFile's public operations and the store that holds its records. A
// DataFile holds one Backend; each public operation is one call on it, so a store of another
// kind (a database server) can stand beside the SQLite one. A back end keeps the contract of
// runtime/files/datafile.h: it sets the runtime's error code and text for every operation it
// runs (0 on success) and never throws. The buffers and the layout belong to the DataFile:
// the back end fills and reads them.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/files/datafile.h"

namespace rt {
struct DatabasePlace;
}

namespace rt::storage {

// Where a positioning puts the position in its order.
enum class Place {
  Start,     // before the first record
  End,       // after the last record
  AtValue,   // at the buffer's key value: next from its first record, previous from its last
  AtRecord,  // at the buffer's key value and a record number, inclusive both ways
};

class Backend {
 public:
  Backend(const FileLayout& fileLayout, void* recordBuffer, char* memoBuffer)
      : layout(fileLayout), record(static_cast<uint8_t*>(recordBuffer)), memo(memoBuffer) {}
  virtual ~Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  const FileLayout& layout;
  uint8_t* const record;
  char* const memo;
  std::string directory;  // empty: the current directory

  std::string path() const {
    return directory.empty() ? std::string(layout.fileName) : directory + "/" + layout.fileName;
  }

  // Checks the back end's own invariants, then whether the file is open; a closed file is
  // reported (false, 37) before anything is touched.
  // The database the file is a table of; nullptr for a back end of files.
  virtual const DatabasePlace* database() const { return nullptr; }

  virtual bool enter() = 0;
  virtual void checkInvariants() = 0;
  virtual bool isOpen() const = 0;

  // Opening: the file's layout is checked (46 with `checkKeys` when its keys must be
  // rebuilt). Each closes the file first; create makes it whole or not at all.
  virtual void open(bool exclusive) = 0;
  virtual void create() = 0;
  virtual void buildKeys() = 0;
  // False (error recorded) when the writes still open could not be committed.
  virtual bool close() = 0;
  virtual bool inspect(DataFile::Inspection& out, const DataFile::RecordVisit& visit, bool fillBuffers) = 0;

  // The operations given a key are called only on an open file (enter()) with a key of the
  // layout: the caller checks both. The others check for themselves.
  // Positioning and scans; `key` 0 is the physical order.
  virtual void position(int key, Place place, int32_t recordNumber) = 0;
  virtual void move(bool forward) = 0;
  virtual bool anyBeyond(bool forward) = 0;
  virtual void skip(int32_t n) = 0;
  virtual int64_t nextSkipping(const DataFile::NumberTest& passOver) = 0;
  virtual void expectReads(int n) = 0;

  // Reading.
  virtual void getByKey(int key) = 0;
  virtual void getByNumber(int32_t recordNumber) = 0;
  virtual int32_t pointer() const = 0;
  virtual int32_t records() = 0;
  virtual int64_t recordsRead() const = 0;
  // Exchanges with a database server (DataFile::roundTrips); none for a store of files.
  virtual int64_t roundTrips() const { return 0; }
  // DataFile::othersWaitedSince; a back end that cannot tell answers yes.
  virtual bool othersWaitedSince(std::chrono::steady_clock::time_point) const { return true; }

  // Writing, with the record numbers of the contract.
  virtual void add() = 0;
  virtual void put() = 0;
  virtual void remove() = 0;
  virtual bool duplicate(int key) = 0;

  // Holds, locks and buffered or joint writing. `other` is a back end of the same kind.
  virtual void hold(int seconds) = 0;
  virtual void release() = 0;
  virtual void lock(int seconds) = 0;
  virtual void unlock() = 0;
  virtual void stream() = 0;
  virtual void flush() = 0;
  virtual void discard() = 0;
  virtual void streamJoint(Backend& other) = 0;
  virtual void setStreamGroup(int writes) = 0;
  virtual int streamGroup() const = 0;
  virtual void bufferKey(int key, double factor) = 0;
  virtual void unbufferKey(int key) = 0;

  virtual void setOwnerPassword(std::string_view password) = 0;
};

using BackendFactory = std::unique_ptr<Backend> (*)(const FileLayout& layout, void* record, char* memo);

// The SQLite back end: one database file per DataFile.
std::unique_ptr<Backend> makeSqliteBackend(const FileLayout& layout, void* record, char* memo);

// The PostgreSQL back end: the file is a table of `place`'s schema.
std::unique_ptr<Backend> makePgBackend(const FileLayout& layout, void* record, char* memo, const DatabasePlace& place);

// Before a closed file is opened, created, rebuilt or inspected: when the data set of its
// directory is kept in a database and `b` is not on it (or the other way round), `b` is made
// again on the right back end, its directory and group size carried over. Costs nothing while
// no directory keeps its data set in a database.
void fitBackend(std::unique_ptr<Backend>& b);

// The back end of every DataFile made from now on: SQLite unless a BackendChoice says other.
std::unique_ptr<Backend> makeBackend(const FileLayout& layout, void* record, char* memo);

// While it lives, DataFiles are made on `factory`'s back end: for the contract tests, which
// run against each kind of back end.
class BackendChoice {
 public:
  explicit BackendChoice(BackendFactory factory);
  ~BackendChoice();
  BackendChoice(const BackendChoice&) = delete;
  BackendChoice& operator=(const BackendChoice&) = delete;

 private:
  BackendFactory previous_;
};

}  // namespace rt::storage
