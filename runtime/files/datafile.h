// Keyed data files. A DataFile is one file of a fixed layout in one store (its back end, a
// SQLite database, or a table of a PostgreSQL schema where the directory's data set is kept in
// one: runtime/files/internal/backend.h, runtime/files/data_set.h), with one record buffer (and memo
// buffer) that the program owns and shares. It lives for the run; open/close may repeat.
// Every operation sets the runtime's error code and text (errors.h): 0 on success, else a
// code of rt::err; nothing throws. Buffers are left as they were when an operation fails,
// unless the operation says otherwise.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/values.h"

namespace rt {

namespace storage {
class Backend;
}

// Key attribute bits. DO NOT CHANGE: written in file headers.
namespace keyattr {
constexpr uint8_t Duplicates = 0x10;
constexpr uint8_t NoCase = 0x20;
constexpr uint8_t Optional = 0x40;
}  // namespace keyattr

// File attribute bits. DO NOT CHANGE: written in file headers.
namespace fileattr {
constexpr uint8_t Create = 0x80;
constexpr uint8_t Reuse = 0x20;
constexpr uint8_t Memo = 0x08;
constexpr uint8_t Encrypted = 0x04;
constexpr uint8_t Owned = 0x02;
}  // namespace fileattr

struct FieldDesc {
  const char* name;  // with prefix, e.g. "LOG:PROJECT"
  VarType type;
  uint16_t offset;
  uint16_t size;
  uint8_t digits;     // DECIMAL only
  uint8_t decimals;   // DECIMAL only
  bool date = false;  // a LONG that holds a date (a day number), shown as mm/dd/yy
};

struct KeyDesc {
  const char* name;    // e.g. "LOG:LOG_KEY"
  uint8_t attributes;  // keyattr bits
  uint8_t componentCount;
  uint8_t components[4];  // indexes into the layout's fields
  // A key this program keeps for its own reading, beside the keys of the shared layout: it is
  // not written in the file's header (which the system's other programs read), and a file
  // made without it has its keys rebuilt at open (46). Local keys come after the others, so
  // the numbers of the shared keys do not move.
  bool local = false;

  // Whether the key is made of field `field` (an index into the layout's fields), among others.
  [[nodiscard]] bool uses(size_t field) const {
    for (int c = 0; c < componentCount; ++c)
      if (components[c] == field) return true;
    return false;
  }
};

struct FileLayout {
  const char* fileName;  // e.g. "LOG.DAT", in the current directory
  const char* prefix;    // e.g. "LOG"
  uint16_t recordSize;
  uint8_t attributes;    // fileattr bits as the header gives them
  const char* memoName;  // header's memo name ("MEMO" or "")
  uint16_t memoSize;     // 0 when the file has no memo
  std::span<const FieldDesc> fields;
  std::span<const KeyDesc> keys;
};

enum class Fill { Blank, Lowest, Highest };

// A key number: 1 for the first key of the layout, 2 for the next... A type of its own so that
// get(key) and get(recordNumber) cannot be mistaken for each other; it converts to int for the
// operations that take `int key`.
struct Key {
  int number;
  constexpr operator int() const { return number; }
};

class DataFile {
 public:
  // `record` is the file's record buffer (layout.recordSize bytes), `memo` its memo buffer
  // (layout.memoSize bytes) or nullptr. Both outlive the DataFile.
  DataFile(const FileLayout& layout, void* record, char* memo = nullptr);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  [[nodiscard]] const FileLayout& layout() const;

  // The directory that holds the file; the current directory when empty (the default).
  void setDirectory(std::string directory);
  // The file's path: its name in that directory.
  [[nodiscard]] std::string path() const;

  // --- Opening ---
  // A failed open leaves the file closed. Codes: 2 missing; 5 in use by another station in a
  // way that excludes this open (or not readable); 46 its keys must be rebuilt (buildKeys); 47
  // not a data file of this layout (a foreign or damaged database, another file's layout),
  // never changed by the attempt; 5 also while a replacement of the directory's files is
  // unfinished (runtime/files/set_claim.h), for open, share and create alike. Opening reads only the file's schema and
  // header: its time does not grow with the records (a file made before files kept their record count is counted once,
  // at its first open). After an open the order is physical, before the first record, and pointer() is 0. While a
  // DataFile has the file open it holds the file's station lock (the companion file
  // "<name>-lock", locked with flock and dropped by the kernel with the process; on a database an
  // advisory lock of the file's own session, dropped with it): exclusive use is refused (5, at
  // once) while any other station, in this process or another, has the file open in either
  // mode, and sharing is refused (5) while one has it exclusively.
  void open();   // exclusive
  void share();  // shared with other stations (busy time-out of 5 s)
  // Harmless when not open; commits buffered writes, releases a hold. Closed either way; when
  // that last commit fails, its error is left (the writes it held are lost).
  void close();
  // Makes an empty file and leaves it open exclusively; an existing file is never replaced
  // (5). The file appears whole or not at all.
  void create();
  void buildKeys();  // rebuilds every key; leaves the file open exclusively
  [[nodiscard]] bool isOpen() const;

  // --- Positioning ---
  // Positions in a key order are (key value, record number) pairs. After a set, next() reads
  // the first record at or after the position and previous() the last one at or before it;
  // after a read, next() and previous() read the records after and before that record.
  // Reading continues from the key position of the last record read, so records added or
  // deleted meanwhile (by any station) never derail a scan; no read stays open between calls.
  // A run of reads in one direction fetches ahead in growing batches (up to 64 records, each
  // statement run to its end, in a read transaction of its own). The rows kept are what the
  // next reads would find: they are dropped when this file changes them, and, in a shared
  // file, before any read that finds another station's commit since the fetch (the database
  // header's change counter, read at every read without a lock; inside this file's own write
  // transaction, a hold, lock or buffered pass, no other station can commit, so the rows read
  // in it are kept while it lasts; a group commit ends it). So a read sees every commit
  // that ended before it began, as a read of its own would, while a pass over the file costs
  // about one read transaction per batch.
  // Keys are numbered from 1 in the layout's order (44 for a number that is no key).
  // setKeyAtBuffer: next reads the first record of the buffer's value (or the first beyond),
  // previous the last one of it (or the last before). setKeyAt is inclusive both ways: next
  // and previous both read the record at that value and number when it exists. After next
  // or previous fails at an end (33), reading the other way starts from that end.
  void setKey(int key);                          // key order, before its first record
  void setKeyEnd(int key);                       // key order, after its last record
  void setKeyAtBuffer(int key);                  // at the key value in the record buffer
  void setKeyAt(int key, int32_t recordNumber);  // at the buffer's key value and that number
  void setPhysical();                            // record-number order, before the first
  void next();                                   // 33 at the end
  void previous();                               // 33 at the beginning
  [[nodiscard]] bool eof();                      // no record after the position
  [[nodiscard]] bool bof();                      // no record before the position
  void skip(int32_t n);                          // moves n records (back when negative), stops at an end
  // next() for a run that wants few of the records it passes over: reads on in the current
  // order past every record whose number `passOver` accepts, reading only record numbers and
  // key values (which the key's index holds: no record is read or converted), and reads the
  // first record it refuses into the buffers as next() reads it. Returns the number of records
  // passed over. Afterwards the position, pointer() and recordsRead() are as after a next()
  // that read that record: a following next() or nextSkipping() reads on after it, and put()
  // or remove() act on it. 33 when no record is left to stop on: the position is then at the
  // end (as after next() fails there), and the buffers and pointer() are as they were.
  // `passOver` is asked once about each record the walk comes to, in order; it may use other
  // files, never this one (an empty test passes over nothing: nextSkipping is then next()). The numbers are read ahead
  // in batches (growing to 1024, each statement run to its end) under the rules of next()'s read-ahead; the records
  // passed over are those a fetch found, and the record stopped on is read as next() reads it: in a shared file it sees
  // every commit that ended before the walk came to it (a record another station deleted meanwhile is not stopped on,
  // nor counted; the walk goes on after it).
  using NumberTest = std::function<bool(int32_t recordNumber)>;
  int64_t nextSkipping(const NumberTest& passOver);
  // A hint for the run of reads that fills a page: the next read that fetches ahead fetches at
  // least `n` records (at most 256) in one statement, instead of growing from one. Kept until
  // that read. On a database in shared use outside this file's own write transaction, where
  // each other read is a statement of its own, the next `n` reads in one direction (and eof()
  // or bof() among them) are that one statement's rows: the page is what the server held at
  // one instant, so a commit that ends while the page is read is seen on the next page or the
  // next re-read, never on half of it; any other operation on the file, a transaction of its
  // own or a new hint ends the page, and the reads after it see every commit that ended before
  // them. Elsewhere it changes what is fetched at once, never what the reads give.
  void expectReads(int n);

  // --- Reading ---
  // A get is a read: it fills the buffers, sets pointer() and puts the position of the
  // current order on the record read. get(0) leaves no record current (pointer() 0) and
  // reads nothing.
  void get(Key key);               // the first record whose key equals the buffer's (35)
  void get(int32_t recordNumber);  // by record number (35 when there is none)
  // The number of the last record read or added (0: none).
  [[nodiscard]] int32_t pointer() const;
  // Number of records: kept in the file, changed in the same transaction as every add and
  // delete, so asking costs the same on any size of file (and nothing while the file is
  // unchanged). 0 with the error set when the file cannot be read.
  [[nodiscard]] int32_t records();
  // Records this DataFile has read into its buffers (next, previous, get) since it was made:
  // the measure of what a procedure reads, for tests and benchmarks.
  [[nodiscard]] int64_t recordsRead() const;
  // Exchanges with the database server this DataFile has made since it was made (a connect or
  // a statement each; while joint, the guest's statements go over the host's connection and
  // count there): what a procedure costs over a network, for tests and benchmarks. 0 on files.
  [[nodiscard]] int64_t roundTrips() const;

  // --- Writing ---
  // Each add, put and remove is committed when it returns, unless buffered (stream). Record
  // numbers never change; a file that reuses deleted space gives the lowest deleted number
  // to the next add, files without that attribute never give a number twice. A put
  // writes the fields that differ from the record as this file last read or wrote it (all
  // of them when it holds no such image) and leaves the read position where it was, so a
  // scan that rewrites key fields does not skip.
  // duplicate() is false for keys that allow duplicates and for records an optional key
  // leaves out; the last record read (pointer()) is not compared with itself.
  void add();     // adds the buffer as a new record; pointer() is its number (40 duplicate)
  void put();     // rewrites the last record read (40 duplicate, 35 gone); ends a hold
  void remove();  // deletes the last record read; ends a hold
  // Whether the buffer's value would repeat a unique key's value.
  [[nodiscard]] bool duplicate(int key);

  // --- Stations ---
  // A hold is a write transaction (BEGIN IMMEDIATE) from hold() to put, remove or release:
  // other stations can read but not write the file meanwhile. 43 when another station's
  // write did not end within the time-out. lock() is the same for a whole run (32 on
  // time-out); writes under a lock are still committed when they return.
  void hold(int seconds = -1);  // from now to put, remove or release: the record read next
                                // is held; waits at most `seconds` (-1: the 5 s default)
  void release();
  void lock(int seconds);  // whole file, waits at most `seconds` (32 on time-out)
  void unlock();
  // Whether a station has waited for a write lock on the file at or after `since` (a station's
  // wait is seen whichever DataFile, process or thread it waits in, this one's own included):
  // so a long run in shared files pauses for other stations only when one waited. True when
  // the file cannot tell: closed, in a place without its lock file, or a back end that keeps
  // no such sign. Sets no error and leaves the error state as it was.
  [[nodiscard]] bool othersWaitedSince(std::chrono::steady_clock::time_point since) const;

  // --- Buffering ---
  // While buffered, writes are grouped into atomic commits of about setStreamGroup() writes
  // (10000 by default). A group commit falls just before a read (next, previous, get), never
  // between two writes, so the writes made for one record read are committed together; a
  // process killed at any instant leaves each commit wholly done or not at all. A write that
  // fails with an I/O error, a full disk or lack of memory may undo the writes not yet
  // committed (its error text says so); buffering, like a lock, then goes on in a new commit.
  // A read that fails so may undo them too: the next write, group commit, flush or close then
  // fails and says so ("Writes Undone"), and the count and the rows read ahead no longer show
  // them. A hold or a lock undone with nothing in it (every write under it commits when it
  // returns) ends quietly; its next write fails and takes it again.
  void stream();  // buffered writing: writes are grouped into a few atomic commits
  void flush();   // ends buffered writing; everything written is committed
  // Ends buffered writing and undoes every write not yet committed (on both files of a joint
  // run): for a run that must leave nothing of itself when it cannot finish, such as a load
  // that writes no group commit. Group commits made before stay. pointer() is 0 afterwards.
  void discard();
  // Buffered writing over this file and `other` together: `other` borrows this file's
  // connection (the file is attached to it), so each group commit, and the final flush,
  // commits both files atomically (the files use rollback journals, which make a commit over
  // attached files atomic; a write-ahead log would not). A run that moves records from one
  // file to the other thus never loses or doubles one. Both must be open in the same mode and
  // neither held, locked or buffered; flush() or close() on either ends it.
  void streamJoint(DataFile& other);
  static constexpr int DefaultStreamGroup = 10000;  // the group size until setStreamGroup
  void setStreamGroup(int writes);
  [[nodiscard]] int streamGroup() const;  // the group size as last set
  // Buffered key updating, a hint: the page cache grows to `factor` of the file (16-64 MiB).
  void bufferKey(int key, double factor);
  void unbufferKey(int key);

  // --- Buffers ---
  void clear(Fill fill = Fill::Blank);  // blanks and zeros, lowest or highest values
  [[nodiscard]] void* record() const;
  [[nodiscard]] char* memo() const;

  // --- Inspection ---
  // What inspect() found in the file as it lies on disk.
  struct Inspection {
    // The verdict an open would give: 0 a file of this layout; 2 missing; 5 in use in a way
    // that excludes reading, or not readable; 46 its keys must be rebuilt; 47 not a data
    // file of this layout (foreign, damaged, another layout or format); 90 another failure.
    int code = 0;
    std::string reason;                  // the open's text when code is not 0
    std::vector<std::string> damage;     // SQLite's integrity check, one problem a line: the
                                         // pages, and every key against the records
    bool countKept = false;              // the file keeps its record count (see records())
    int64_t keptCount = 0, counted = 0;  // the count kept, and the records counted
  };
  // Called for each record in record-number order; with `fillBuffers` the record (and memo)
  // is in the buffers, else only its number is given.
  using RecordVisit = std::function<void(int32_t recordNumber)>;
  // Checks the file on disk and changes nothing, whatever its state: on a DataFile that is
  // closed (and stays closed), through a read-only connection of its own and without the
  // station lock, so stations sharing the file are not disturbed; everything is read in one
  // read transaction, waiting for another station's write as a shared file waits. The
  // integrity check and the visit run only on a file of this layout (code 0 or 46); `visit`
  // is given no records of an owned file. Returns false with the error set when the check
  // could not be finished (the file closed to it, an I/O error): `out` then holds what was
  // found until then. A missing, foreign or damaged file is a verdict in `out`, not a failure.
  [[nodiscard]] bool inspect(Inspection& out, const RecordVisit& visit = {}, bool fillBuffers = false);

  // --- Owned and encrypted files ---
  // The owner password for reading and writing the records of an owned file (48 without it
  // or when it is wrong). Give it after opening: it is kept only in locked memory and wiped
  // when the file closes (or reopens). The record key is derived from it (Argon2id, about
  // 0.1 s) at the first record read or written, never at open; the first password that
  // writes a record to a new file becomes the file's password.
  void setOwnerPassword(std::string_view password);

 private:
  // The store behind the file (runtime/files/internal/backend.h): a SQLite file or a table.
  std::unique_ptr<storage::Backend> backend_;
};

}  // namespace rt
