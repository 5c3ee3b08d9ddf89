// The PostgreSQL back end of a DataFile: the file is a table of the data set's schema
// (pg_schema.h), reached through a connection of its own (one per open DataFile, so two
// DataFiles are two stations, as two SQLite connections are).
//
// It keeps the states and invariants of the SQLite back end (sqlite_backend.h), on the same
// TransactingBackend (transacting_backend.h), with these means:
//  - station modes: a session-level advisory lock on the file's connection, keyed on the
//    schema and the table, taken without waiting (exclusive, or shared for share());
//  - a write transaction is open between operations only while HELD, LOCKED or BUFFERED; a
//    hold or a lock takes the table in SHARE ROW EXCLUSIVE mode (others read, none write), a
//    single write of another station waits for it at most the 5 s of lock_timeout;
//  - each write inside an open transaction is a savepoint of its own, so that a failed write
//    undoes only itself, as a failed SQLite statement does; a failure that ends the
//    transaction (a lost connection) undoes it whole and is reported as SQLite's undone writes
//    are;
//  - joint writing: the guest borrows the host's connection and transaction (both tables are
//    in databases of one conninfo); its own connection stays open, with its station lock;
//  - read-ahead: rows kept are what the next reads would find only where no other station
//    can commit meanwhile: in exclusive use, or inside this file's own write transaction. In
//    shared use outside one, each read is a statement of its own (a row a round trip), which
//    sees every commit that ended before it began, except the reads of a hinted page
//    (expectReads): they come from one statement, the page as the server held it at one
//    instant, and the rows left over are dropped when the page's reads are done, at any other
//    operation on the file and at a new hint;
//  - record numbers and the count: the tally row of the file, whose row lock orders the
//    writers, so numbers are given once. A single write changes it in its own statement.
//    Inside a write transaction the first add or delete takes the row (SELECT ... FOR UPDATE)
//    and the writes after it change only the copy kept here, which is written back once, just
//    before the commit; every rewrite of the row would leave a version that stays until the
//    commit and slows each later write of the row. The copy is the transaction's: kept on the
//    connection's owner (a joint guest's too), read by records(), dropped with the
//    transaction, and with the savepoint of a failed write that took it, for the row's lock
//    goes with that savepoint. While the row is taken no other station gives or frees a number
//    of the file, so the copy also keeps the freed numbers when they are few (none, often);
//  - a run in shared use: its buffered transaction takes the table (and a joint guest's) in
//    SHARE UPDATE EXCLUSIVE mode, which keeps out other stations' holds, locks and runs until
//    its commit but not their single writes, and its reads lock the rows they read (FOR NO KEY
//    UPDATE), so no other station changes or deletes them until the commit;
//  - queued writes: inside a write transaction a write that cannot be refused (a rewrite that
//    changes no field of a unique key, a delete, an add whose number the copy gives to a file
//    without a unique key; each in a file in exclusive use, where no other station can have
//    deleted the record or lock a row; a rewrite or delete of a record a shared run read and
//    locked in the same transaction) is sent on the pipeline without a savepoint
//    and not waited for (pg::Connection::queue). Whatever fails of it undoes the transaction
//    whole, and is reported at the next statement as an undone transaction is.
#pragma once
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "runtime/files/data_set.h"
#include "runtime/files/internal/pg_conn.h"
#include "runtime/files/internal/pg_schema.h"
#include "runtime/files/internal/transacting_backend.h"

namespace rt::storage {

// How long a write waits for another station's hold or lock, as a busy SQLite file waits.
constexpr int kPgBusyMs = kWriteWaitMs;

class PgBackend final : public TransactingBackend {
 public:
  PgBackend(const FileLayout& l, void* rec, char* m, DatabasePlace where)
      : TransactingBackend(l, rec, m), place(std::move(where)) {}
  ~PgBackend() override;

  const DatabasePlace* database() const override { return &place; }

  void checkInvariants() override;
  void create() override;
  void buildKeys() override;
  bool inspect(DataFile::Inspection& out, const DataFile::RecordVisit& visit, bool fillBuffers) override;
  void move(bool forward) override { (void)moveOn(forward); }
  bool anyBeyond(bool forward) override;
  int64_t nextSkipping(const DataFile::NumberTest& passOver) override;
  void expectReads(int n) override;
  void getByKey(int key) override;
  void getByNumber(int32_t recordNumber) override;
  int32_t records() override;
  int64_t roundTrips() const override { return own.roundTrips(); }
  bool duplicate(int key) override;
  void bufferKey(int, double) override;
  void unbufferKey(int) override;

 private:
  const DatabasePlace place;
  pg::Connection own;
  pgschema::Names names;

  // Rows read ahead, and the numbers of nextSkipping's walk, with the transaction they were
  // read in (0: exclusive use outside one).
  std::deque<sql::Row> ahead, numbers;
  bool aheadForward = true;
  uint64_t aheadTx = 0, numbersTx = 0;
  int streak = 0, expected = 0, numbersRun = 0;
  // A hinted page read in shared use outside a write transaction: the reads of the page it
  // still serves, and the transaction serial when it was read (any transaction since ends it).
  int pageLeft = 0;
  uint64_t pageSerial = 0;

  // --- Basics (pg_backend.cpp) --------------------------------------------------------------
  PgBackend& tx() { return host ? static_cast<PgBackend&>(*host) : *this; }
  const pg::Connection& conn() const { return host ? static_cast<const PgBackend*>(host)->own : own; }
  bool dbFail(const pg::Result& r);
  pg::Result exec(const std::string& text, const pg::Params& params = {}) { return conn().exec(text, params); }
  bool run(const std::string& text, const pg::Params& params = {});
  bool restoreUnfinished() const;
  bool connectOwn();
  bool openConnection(Mode m, bool checkKeys) override;
  void closeConnection() override;
  std::string selectList() const;
  std::string where(int key, const std::string& cond) const;
  std::string orderBy(int key, bool forward) const;
  std::string keyEquals(int key, int firstParam) const;
  void bindKey(pg::Params& p, int key, const std::vector<sql::Value>& v) const;
  bool loadRow(const sql::Row& row);
  void bindRecord(pg::Params& p, int64_t rec);
  bool takeGot(const pg::Result& r, bool locking);

  // --- Reading (pg_reading.cpp) -------------------------------------------------------------
  bool fetch(bool forward, int n, std::deque<sql::Row>& out, bool numbersOnly = false, bool lock = false);
  bool fetchLocked(bool forward, int n);
  pg::Result readNumbered(int64_t rec, bool& locking);
  // Reads in a run's transaction in shared use lock the rows read (FOR NO KEY UPDATE, which
  // keeps out another station's rewrite and delete), so that the run's rewrite or delete of
  // one cannot be refused; the numbers of the rows read ahead that were locked; the record in
  // hand, and the transaction it was read and locked in (0: not locked).
  bool locksReads();
  static std::string lockClause(bool locking);
  void noteRead(bool locking);
  std::set<int64_t> aheadLocks;
  int32_t lockedRec = 0;
  uint64_t lockedTx = 0;
  void positionOn(const sql::Row& row, bool numbersOnly);
  bool keptHold(uint64_t readIn);
  bool pageHolds();
  uint64_t readTag();
  void dropAhead() override;
  bool skipOver(bool forward, int n, int& got) override;
  bool moveOn(bool forward);
  bool loadNumbered(int64_t rec);

  // --- Writing and transactions (pg_transactions.cpp) ---------------------------------------
  bool begin(int ms, bool lockTable) override;
  bool commit() override;
  void rollback() override;
  // The transaction this file began is gone: undone by the server, or with the connection.
  // Queued writes owe their answers: the transaction's fate is known at the next statement.
  bool txnLost() const override {
    return txn && conn().queued() == 0 && PQtransactionStatus(conn().get()) != PQTRANS_INTRANS;
  }
  bool beginWrite(bool multi) override;
  bool endWrite(bool ok, bool steps) override;
  bool rewriteRecord(const std::vector<size_t>& changed) override;
  bool removeRecord() override;
  bool removalSteps() const override { return false; }  // one statement does all
  bool stepped = false, singleTxn = false;              // the write in hand: a savepoint, or a transaction of its own
  bool queuedWrite = false;                             // the write in hand went without its savepoint
  bool alone() const;
  bool unrefusable();
  // This transaction is a run's in shared use: the table taken against others' holds, locks
  // and runs, and its reads lock their rows (on the connection's owner, tx()).
  bool rowsLocked = false;
  bool touchesUniqueKey(const std::vector<size_t>& changed) const;
  void queueWrite(const std::string& text, const pg::Params& p);
  bool canJoin(const TransactingBackend& guestFile) const override;
  bool lendConnection(TransactingBackend& guestFile) override;
  bool takeConnectionBack(TransactingBackend& guestFile) override;
  bool commitLeftOpen(bool ok) override;
  bool insertNumbered(bool& steps, int64_t& rec) override;
  // A tally row taken in the write transaction: the file's count and highest number as this
  // transaction's writes left them.
  struct Tally {
    std::string table, file;
    int64_t records = 0, highest = 0;
    bool changed = false;
    // The file's freed numbers, when `freedKnown`; the numbers this transaction deleted.
    std::set<int64_t> freed, gone;
    bool freedKnown = false;
  };
  std::vector<Tally> tallies;  // on the connection's owner, tx()
  Tally* tallyOf(const pgschema::Names& n);
  bool takeTally(Tally*& out);
  void dropTallyTakenSince(size_t before);
  bool writeTallies();
  bool addAs(Tally& tally, size_t before, int64_t& rec);
  bool numberedInsert(const std::string& numbered, pg::Params& p, int64_t& rec);
  bool readHeaderBlob(const char* kind, std::string& out, bool& found) override;
  bool storeCheck(const std::string& check) override;
};

}  // namespace rt::storage
