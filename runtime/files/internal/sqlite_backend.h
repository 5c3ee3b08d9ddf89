// The SQLite back end of a DataFile: one database per file, with the records table, its keys
// as indexes, the header, the free-number table and the kept count (sqlite_schema.h).
//
// States of a file (each operation asserts the invariants on entry, see checkInvariants()):
//
//   CLOSED ──open/share/create/buildKeys──► OPEN ──set…──► POSITIONED ──next/previous/get──┐
//     ▲                                      │  ▲              ▲                           │
//     └───────────────close──────────────────┘  │              └───────────────────────────┘
//                                               │
//   OPEN/POSITIONED ──hold──► HELD ──put/remove/release──► OPEN/POSITIONED
//   OPEN/POSITIONED ──lock──► LOCKED ──unlock──► OPEN/POSITIONED
//   OPEN/POSITIONED ──stream──► BUFFERED ──flush──► OPEN/POSITIONED
//   BUFFERED may be joint: streamJoint(other) makes the other file borrow this file's connection
//   (ATTACH) so that both commit together; flush (or close) on either ends it.
//
// Invariants:
//  1. CLOSED  <=> no connection; nothing held, locked or buffered; no joint.
//  2. A write transaction is open between operations only while HELD, LOCKED or BUFFERED;
//     every other write is committed before it returns (durable on return).
//  3. No read statement stays open between operations: each statement is reset before the
//     operation returns (sql::ResetOnExit).
//  4. The position is a key order (physical or a key) and an anchor: the start, the end, or key
//     values with the record numbers that bound the next and the previous read
//     (nextAfter < n for next, n < prevBefore for previous, among records of equal value).
//     Record numbers never change while a record exists, so a position survives any other
//     station's adds and deletes.
//  5. A joint guest uses its host's connection and transaction (tx()); its own connection
//     stays open but idle, without a lock.
//  6. Rows read ahead are exactly what the next reads in that direction would find: they are
//     dropped by every operation that could change that (see read_ahead.h).
//
// The states, their transactions and the owner key are kept by TransactingBackend
// (transacting_backend.h), for both back ends; this one gives it the primitives of SQLite.
// The pieces, each in a file of its own: the record codec (record_codec.*), the SQL text
// (key_sql.*), the read-ahead cursor (read_ahead.*), the transaction primitives and joint
// writing over ATTACH (sqlite_transactions.cpp), the record-number choice (record_numbers.cpp)
// and the owner key's header entries (owner_key.cpp); opening, reading and writing in
// sqlite_backend.cpp.
#pragma once
#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/files/internal/key_sql.h"
#include "runtime/files/internal/read_ahead.h"
#include "runtime/files/internal/sqlite_db.h"
#include "runtime/files/internal/station_lock.h"
#include "runtime/files/internal/transacting_backend.h"

namespace rt::storage {

// How long a shared file waits for another station's write lock before giving up.
constexpr int kSharedBusyMs = kWriteWaitMs;

class SqliteBackend final : public TransactingBackend {
 public:
  SqliteBackend(const FileLayout& l, void* rec, char* m) : TransactingBackend(l, rec, m), sqlText{l} {}
  ~SqliteBackend() override;

  // --- Backend ---------------------------------------------------------------------------
  void checkInvariants() override;
  void create() override;
  void buildKeys() override;
  bool inspect(DataFile::Inspection& out, const DataFile::RecordVisit& visit, bool fillBuffers) override;
  void move(bool forward) override { (void)moveOn(forward); }
  bool anyBeyond(bool forward) override;
  int64_t nextSkipping(const DataFile::NumberTest& passOver) override { return walkNumbers(passOver); }
  void expectReads(int n) override;
  void getByKey(int key) override;
  void getByNumber(int32_t recordNumber) override;
  int32_t records() override;
  bool duplicate(int key) override;
  bool othersWaitedSince(std::chrono::steady_clock::time_point since) const override {
    return station.waitedSince(since);
  }
  void bufferKey(int key, double factor) override;
  void unbufferKey(int key) override;

 private:
  KeySql sqlText;  // its schema: the database the file is in on the connection in use

  sqlite3* own = nullptr;  // this file's connection
  sqlite3* db = nullptr;   // the connection in use: own, or the joint host's
  std::unordered_map<std::string, std::unique_ptr<sql::Statement>> cache;

  // The station lock beside the file, held while it is open.
  StationLock station;

  // The busy wait of a shared connection: SQLite's own steps of sleep up to `ms`, and at each
  // of them a stamp in the lock file of every file on the connection (this one's, and the
  // joint guest's while it borrows the connection), so that the station holding the write
  // lock sees that someone waits (DataFile::othersWaitedSince).
  struct BusyWait {
    int ms = kSharedBusyMs;
    const StationLock* stamps[2] = {nullptr, nullptr};
  };
  BusyWait busyWait;
  static int waitBusy(void* wait, int tries);

  // The file's change counter when the count was last read. `countInFile`: the file keeps
  // its count (the tally table); else it is counted (a file that could not be given one, for
  // it cannot be written).
  uint32_t countVersion = 0;
  bool countInFile = false;

  // The page cache size of this file's own connection, in KiB, as last set (0: unknown), so
  // that a table entered again does not set it anew.
  int64_t cacheKib = 0;

  // The statements of the record operations, prepared at first use and kept as long as
  // `cache` keeps them (dropCache forgets both), so that a get, add or delete builds no SQL
  // text.
  struct Slots {
    std::vector<sql::Statement*> getByKey, duplicate;  // by key number - 1
    sql::Statement *byNumber = nullptr, *insert = nullptr, *lowestFreed = nullptr, *highest = nullptr,
                   *takeFreed = nullptr, *erase = nullptr, *keepFreed = nullptr, *savepoint = nullptr,
                   *releaseSavepoint = nullptr, *undoSavepoint = nullptr;
  } slots;
  // The seek statements, one set per order, prepared at first use: a read builds no SQL text.
  std::vector<sql::Statement*> seekSlots;                  // [order][kind][direction][width]
  std::unordered_map<uint64_t, sql::Statement*> putSlots;  // by the set of columns written

  ReadAhead ra;

  // Rewrites inside buffered writing that set the same fields, none of them in a key, to the
  // same values, kept to be made together by one statement (sqlite_grouped_puts.cpp): a pass
  // that marks the records it reads pays the statement once a group instead of once a record.
  struct PutGroup {
    uint64_t mask = 0;               // the fields set, a bit each
    std::vector<size_t> fields;      // the same, in the layout's order
    std::vector<sql::Value> values;  // what they are set to
    std::vector<int64_t> records;
  } grouped;
  std::vector<sql::Value> putValues;                         // a put's values, before they join the group
  std::unordered_map<uint64_t, sql::Statement*> groupSlots;  // by the set of columns written
  // The write transaction the record in hand was read in (0: none, or it was deleted since).
  uint64_t handTx = 0;
  // On the transaction's owner: why a group written before a read failed, which undid the
  // transaction; the next write or commit reports it (0: none).
  int groupFailureCode = 0;
  std::string groupFailureText;

  // --- Basics (sqlite_backend.cpp) -------------------------------------------------------
  SqliteBackend& tx() { return host ? static_cast<SqliteBackend&>(*host) : *this; }
  bool validKey(int key) const { return key >= 1 && static_cast<size_t>(key) <= layout.keys.size(); }
  bool sqlFail(int rc);
  void setCacheKib(int64_t kib);
  sql::Statement* stmt(const std::string& text);
  template <class Text>
  sql::Statement* cached(sql::Statement*& slot, const Text& text) {
    if (!slot) slot = stmt(text());
    return slot;
  }
  sql::Statement*& keySlot(std::vector<sql::Statement*>& slotsOfKeys, int key);
  sql::Statement* byNumberStmt();
  bool loadRow(const sql::Row& s);
  int bindRecord(sql::Statement& s, int first, int64_t rec);
  bool takeGot(sql::Statement& s);
  void dropCache();
  bool restoreUnfinished() const;
  bool openConnection(Mode m, bool checkKeys) override;
  bool findKeptCount();
  bool useRollbackJournal();
  void closeConnection() override;

  // --- Read-ahead (read_ahead.cpp) -------------------------------------------------------
  sql::Statement* seekStmt(SeekKind kind, bool forward, bool numbersOnly);
  bool collect(sql::Statement* s, sql::RowQueue& out);
  bool fetch(bool forward, int n, sql::RowQueue& out, bool numbersOnly = false);
  void positionOn(const sql::Row& row);
  void positionOnNumbers(const sql::Row& row);
  void dropNumbers() { ra.dropNumbers(); }
  void dropAhead() override { ra.dropAll(); }
  bool skipOver(bool forward, int n, int& got) override;
  bool changeCounter(uint32_t& out);
  bool unchangedSince(uint32_t seen);
  bool insideOwnWrite();
  bool aheadHolds(bool forward);
  bool keptRowsHold(uint32_t version, uint64_t txRead);
  bool moveOn(bool forward);
  bool fetchNumbers(bool& versioned);
  bool loadNumbered(int64_t rec);
  int64_t walkNumbers(const DataFile::NumberTest& passOver);
  void tookInHand();
  friend class SnapshotRead;

  // --- Grouped rewrites (sqlite_grouped_puts.cpp) -------------------------------------------
  bool groupable(const std::vector<size_t>& changed) const;
  bool groupPut(const std::vector<size_t>& changed);
  bool flushPuts();
  void flushBeforeRead();
  bool undoneBefore(int code, const std::string& text);
  bool flushJointPuts();
  void dropPuts();

  // --- Transactions (sqlite_transactions.cpp) --------------------------------------------
  bool begin(int ms, bool lockTable) override;
  bool commit() override;
  void rollback() override;
  bool runCached(sql::Statement*& slot, const char* text);
  bool beginWrite(bool steps) override;
  bool endWrite(bool ok, bool steps) override;
  bool rewriteRecord(const std::vector<size_t>& changed) override;
  bool removeRecord() override;
  bool removalSteps() const override { return true; }  // the number given back beside the delete
  bool txnLost() const override { return txn && db && sqlite3_get_autocommit(db) != 0; }
  bool canJoin(const TransactingBackend&) const override { return true; }
  bool lendConnection(TransactingBackend& guestFile) override;
  bool takeConnectionBack(TransactingBackend& guestFile) override;
  bool reclaimOwnLock();
  bool commitLeftOpen(bool ok) override;

  // --- Record numbers (record_numbers.cpp) -----------------------------------------------
  bool chooseNumber(bool& steps, int64_t& rec);
  bool insertNumbered(bool& steps, int64_t& rec) override;
  bool giveBackNumber(int32_t rec);
  bool withinLongs(int64_t rec, bool steps);

  // --- Owner key (owner_key.cpp) ---------------------------------------------------------
  bool readHeaderBlob(const char* kind, std::string& out, bool& found) override;
  bool storeCheck(const std::string& check) override;
};

}  // namespace rt::storage
