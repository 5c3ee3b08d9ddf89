// The keyed data-file layer on SQLite.
//
// States of a DataFile (each operation asserts the invariants on entry, see invariants()):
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
//     dropped by every operation that could change that (see "Read-ahead" below).
#include "runtime/files/datafile.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/files/internal/owner_crypto.h"
#include "runtime/files/internal/sqlite_db.h"
#include "runtime/files/internal/sqlite_schema.h"
#include "runtime/files/internal/sqlite_text.h"
#include "runtime/files/internal/station_lock.h"
#include "runtime/files/set_claim.h"

namespace rt {
namespace {

// How long a shared file waits for another station's write lock before giving up.
constexpr int kSharedBusyMs = 5000;
// Writes grouped into one commit while buffered.
constexpr int kDefaultGroupWrites = DataFile::DefaultStreamGroup;

enum class Mode { Closed, Exclusive, Shared };
enum class Anchor { Start, End, At };

// Milliseconds of a time-out given in seconds (negative: the default).
int timeoutMs(int seconds, int fallbackMs) {
  if (seconds < 0) return fallbackMs;
  return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

template <class T>
T clampTo(int64_t v) {
  if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

int64_t decimalLimit(int digits) {
  int64_t v = 1;
  for (int i = 0; i < digits; ++i) v *= 10;
  return v - 1;
}

}  // namespace

struct DataFile::Impl {
  const FileLayout& layout;
  uint8_t* record;
  char* memo;
  std::string directory;

  sqlite3* own = nullptr;  // this file's connection
  sqlite3* db = nullptr;   // the connection in use: own, or the joint host's
  std::string schema = "main";
  Mode mode = Mode::Closed;
  std::unordered_map<std::string, std::unique_ptr<sql::Statement>> cache;

  int order = 0;  // 0 physical, k >= 1 the k-th key
  Anchor anchor = Anchor::Start;
  std::vector<sql::Value> at;  // key values of the position (Anchor::At)
  int64_t nextAfter = 0, prevBefore = 0;
  int32_t last = 0;

  // The transaction lives on the connection's owner (tx()): this file, or the joint host.
  bool txn = false, streaming = false;
  uint64_t txSerial = 0;  // counts the write transactions begun, so that each is told apart
  int pending = 0, group = kDefaultGroupWrites;
  bool held = false, locked = false;
  Impl* host = nullptr;   // on a joint guest: the file whose connection it uses
  Impl* guest = nullptr;  // on a joint host

  OwnerSecret secret;
  bool keyVerified = false;

  // The station lock beside the file, held while it is open.
  storage::StationLock station;

  // The record count as last read, and the file's change counter at that time. `countInFile`:
  // the file keeps its count (the tally table); else it is counted (a file that could not be
  // given one, for it cannot be written).
  int32_t count = 0;
  uint32_t countVersion = 0;
  bool countKnown = false, countInFile = false;

  // Records read into the buffers (next, previous, get) since the DataFile was made.
  int64_t recordsRead = 0;
  // The page cache size of this file's own connection, in KiB, as last set (0: unknown), so
  // that a table entered again does not set it anew.
  int64_t cacheKib = 0;

  // Sets the page cache of the file's schema; on its own connection only when it changes.
  void setCacheKib(int64_t kib) {
    const bool ownConnection = schema == "main";
    if (ownConnection && kib == cacheKib) return;
    sql::exec(db, ("PRAGMA " + sql::quoted(schema) + ".cache_size = -" + std::to_string(kib)).c_str());
    cacheKib = ownConnection ? kib : 0;
  }

  Impl(const FileLayout& l, void* rec, char* m) : layout(l), record(static_cast<uint8_t*>(rec)), memo(m) {}

  // --- Basics ------------------------------------------------------------------------------
  std::string path() const {
    return directory.empty() ? std::string(layout.fileName) : directory + "/" + layout.fileName;
  }
  std::string table() const { return sql::quoted(schema) + ".records"; }
  std::string freedTable() const { return sql::quoted(schema) + ".freed"; }
  std::string headerTable() const { return sql::quoted(schema) + ".header"; }
  bool isOpen() const { return mode != Mode::Closed; }
  Impl& tx() { return host ? *host : *this; }
  bool encrypted() const { return schema::encrypted(layout); }

  void invariants() {
    assert((mode == Mode::Closed) == (own == nullptr));
    assert(mode != Mode::Closed || (!txn && !held && !locked && !streaming && !host && !guest));
    assert(!(host && guest));
    assert(!host || (db == host->db && host->guest == this));
    assert(!streaming || txn);
    assert(!(held || locked) || tx().txn);
    assert(order >= 0 && static_cast<size_t>(order) <= layout.keys.size());
    (void)this;
  }

  bool notOpen() { return fail(err::FileNotOpen, std::string("File Not Open: ") + layout.fileName); }

  // Every operation on an open file starts here: the invariants hold, and a closed file is
  // reported (false) before anything is touched.
  bool enter() {
    invariants();
    return isOpen() || notOpen();
  }

  bool sqlFail(int rc) { return sql::failFrom(db, rc, layout.fileName); }

  // The cached statement for `text` on the connection in use; nullptr (error recorded) when
  // it cannot be prepared.
  sql::Statement* stmt(const std::string& text) {
    auto it = cache.find(text);
    if (it != cache.end()) return it->second.get();
    auto s = std::make_unique<sql::Statement>();
    const int rc = s->prepare(db, text);
    if (rc != SQLITE_OK) {
      sqlFail(rc);
      return nullptr;
    }
    return cache.emplace(text, std::move(s)).first->second.get();
  }

  // The statements of the record operations, prepared at first use and kept as long as
  // `cache` keeps them (dropCache forgets both), so that a get, add or delete builds no SQL
  // text.
  struct Slots {
    std::vector<sql::Statement*> getByKey, duplicate;  // by key number - 1
    sql::Statement *byNumber = nullptr, *insert = nullptr, *lowestFreed = nullptr, *highest = nullptr,
                   *takeFreed = nullptr, *erase = nullptr, *keepFreed = nullptr, *savepoint = nullptr,
                   *releaseSavepoint = nullptr, *undoSavepoint = nullptr;
  } slots;

  // The statement in `slot`, prepared from `text()` at first use; nullptr (error recorded) when
  // it cannot be prepared.
  template <class Text>
  sql::Statement* cached(sql::Statement*& slot, const Text& text) {
    if (!slot) slot = stmt(text());
    return slot;
  }
  sql::Statement*& keySlot(std::vector<sql::Statement*>& slotsOfKeys, int key) {
    if (slotsOfKeys.size() < layout.keys.size()) slotsOfKeys.resize(layout.keys.size(), nullptr);
    return slotsOfKeys[static_cast<size_t>(key - 1)];
  }
  sql::Statement* byNumberStmt() {
    return cached(slots.byNumber, [&] { return "SELECT " + selectList() + " FROM " + table() + " WHERE rec = ?1"; });
  }

  // --- Columns and buffers -----------------------------------------------------------------
  std::string selectList() const {
    if (encrypted()) return "rec, sealed";
    std::string out = "rec";
    for (const FieldDesc& f : layout.fields) out += ", " + schema::column(f);
    if (layout.memoSize > 0) out += ", " + sql::quoted(layout.memoName);
    return out;
  }

  sql::Value fieldValue(const FieldDesc& f, bool forPosition) const {
    const uint8_t* p = record + f.offset;
    switch (f.type) {
      case VarType::String: {
        if (forPosition) {
          // A field of highest values stands beyond every text: SQLite orders blobs after text.
          bool highest = f.size > 0;
          for (int i = 0; i < f.size; ++i) highest = highest && p[i] == 0xFF;
          if (highest) return sql::Value::blob(std::string(1, '\xFF'));
        }
        return sql::Value::text(storage::textOfField(reinterpret_cast<const char*>(p), f.size));
      }
      case VarType::Long: return sql::Value::integer(reinterpret_cast<const Long*>(p)->get());
      case VarType::Short: return sql::Value::integer(reinterpret_cast<const Short*>(p)->get());
      case VarType::Byte: return sql::Value::integer(p[0]);
      case VarType::Real: return sql::Value::real(reinterpret_cast<const Real*>(p)->get());
      case VarType::Decimal: return sql::Value::integer(decodeDecimal(p, f.size));
    }
    return {};
  }

  void loadField(const FieldDesc& f, const sql::Row& s, int col) {
    uint8_t* p = record + f.offset;
    switch (f.type) {
      case VarType::String: {
        const sql::Value& v = s.column(col);
        // Text (or the blob of highest values) as it is held, without a copy.
        const bool asHeld = v.kind == sql::Value::Kind::Text || v.kind == sql::Value::Kind::Blob;
        storage::fieldOfText(
            asHeld ? std::string_view(v.s) : std::string_view(s.columnText(col)), reinterpret_cast<char*>(p), f.size);
        break;
      }
      case VarType::Long: reinterpret_cast<Long*>(p)->set(clampTo<int32_t>(s.columnInt(col))); break;
      case VarType::Short: reinterpret_cast<Short*>(p)->set(clampTo<int16_t>(s.columnInt(col))); break;
      case VarType::Byte: p[0] = clampTo<uint8_t>(s.columnInt(col)); break;
      case VarType::Real: reinterpret_cast<Real*>(p)->set(s.columnReal(col)); break;
      case VarType::Decimal: {
        const int64_t lim = decimalLimit(f.digits);
        int64_t v = s.columnInt(col);
        v = v > lim ? lim : v < -lim ? -lim : v;
        encodeDecimal(p, f.size, f.digits, v);
        break;
      }
    }
  }

  // Fills the buffers from a row made by selectList().
  bool loadRow(const sql::Row& s) {
    const int64_t rec = s.columnInt(0);
    if (encrypted()) {
      if (!ensureKey()) return false;
      std::vector<uint8_t> plain(layout.recordSize);
      if (!secret.open(rec, s.columnBlob(1), plain.data(), plain.size()))
        return fail(err::InvalidFile, "Damaged Record " + std::to_string(rec) + ": " + layout.fileName);
      std::memcpy(record, plain.data(), plain.size());
      sodiumWipe(plain);
      return true;
    }
    for (size_t i = 0; i < layout.fields.size(); ++i) loadField(layout.fields[i], s, static_cast<int>(i) + 1);
    if (layout.memoSize > 0 && memo)
      storage::fieldOfText(s.columnText(static_cast<int>(layout.fields.size()) + 1), memo, layout.memoSize);
    keepImage(static_cast<int32_t>(rec));
    return true;
  }

  // The record as last read or written, so that a put writes only the fields that changed
  // (and leaves the keys it does not touch alone).
  std::vector<uint8_t> image;
  int32_t imageRec = 0;
  std::vector<size_t> changedFields;  // put's list of the fields it writes

  void keepImage(int32_t rec) {
    image.assign(record, record + layout.recordSize);
    if (memo && layout.memoSize > 0) image.insert(image.end(), memo, memo + layout.memoSize);
    imageRec = rec;
  }

  static void sodiumWipe(std::vector<uint8_t>& v) {
    volatile uint8_t* p = v.data();
    for (size_t i = 0; i < v.size(); ++i) p[i] = 0;
  }

  // Binds the record (and memo) as the columns of selectList() after rec, from `first` on.
  // Returns the next free parameter index.
  int bindRecord(sql::Statement& s, int first, int64_t rec) {
    if (encrypted()) {
      s.bindBlob(first, secret.seal(rec, record, layout.recordSize));
      return first + 1;
    }
    int i = first;
    for (const FieldDesc& f : layout.fields) s.bind(i++, fieldValue(f, false));
    if (layout.memoSize > 0) {
      if (memo) s.bindText(i, storage::textOfField(memo, layout.memoSize));
      else s.bindText(i, "");
      ++i;
    }
    return i;
  }

  // --- Keys --------------------------------------------------------------------------------
  const KeyDesc& keyDesc(int key) const { return layout.keys[static_cast<size_t>(key - 1)]; }
  bool validKey(int key) const { return key >= 1 && static_cast<size_t>(key) <= layout.keys.size(); }
  bool badKey(int key) { return fail(err::BadKey, "Invalid Key " + std::to_string(key) + ": " + layout.fileName); }

  std::vector<sql::Value> keyFromBuffer(int key, bool forPosition) const {
    std::vector<sql::Value> v;
    const KeyDesc& k = keyDesc(key);
    for (int c = 0; c < k.componentCount; ++c) v.push_back(fieldValue(layout.fields[k.components[c]], forPosition));
    return v;
  }

  std::vector<sql::Value> keyFromRow(int key, const sql::Row& s) const {
    std::vector<sql::Value> v;
    const KeyDesc& k = keyDesc(key);
    for (int c = 0; c < k.componentCount; ++c) v.push_back(s.column(k.components[c] + 1));
    return v;
  }

  // Whether a record with these key values is left out of an optional key.
  bool outOfKey(int key, const std::vector<sql::Value>& v) const {
    if (!(keyDesc(key).attributes & keyattr::Optional)) return false;
    for (const sql::Value& x : v) {
      if (x.kind == sql::Value::Kind::Text && !x.s.empty()) return false;
      if (x.kind == sql::Value::Kind::Integer && x.i != 0) return false;
      if (x.kind == sql::Value::Kind::Real && x.d != 0) return false;
      if (x.kind == sql::Value::Kind::Blob) return false;
    }
    return true;
  }

  std::string where(int key, const std::string& cond) const {
    const std::string opt = schema::optionalCondition(layout, static_cast<size_t>(key - 1));
    if (cond.empty()) return opt.empty() ? "" : " WHERE " + opt;
    return " WHERE " + cond + (opt.empty() ? "" : " AND " + opt);
  }

  std::string equalTo(int key, int firstParam) const {
    const KeyDesc& k = keyDesc(key);
    std::string out;
    for (int c = 0; c < k.componentCount; ++c) {
      if (c) out += " AND ";
      out += schema::column(layout.fields[k.components[c]]) + " = ?" + std::to_string(firstParam + c);
    }
    return out;
  }

  std::string orderBy(int key, bool forward, int limitParam) const {
    const char* dir = forward ? "" : " DESC";
    std::string out = " ORDER BY ";
    if (key > 0) {
      const KeyDesc& k = keyDesc(key);
      for (int c = 0; c < k.componentCount; ++c) out += schema::column(layout.fields[k.components[c]]) + dir + ", ";
    }
    return out + "rec" + dir + " LIMIT ?" + std::to_string(limitParam);
  }

  // --- Reading -----------------------------------------------------------------------------
  // The statements that find the records after (or before) the position, one set per order,
  // prepared at first use and kept: a read builds no SQL text. Each takes a row limit.
  enum SeekKind { FromEnd, ByNumber, SameValue, Beyond, kSeekKinds };
  // Each comes in two widths: whole records (selectList), or only the record number and the
  // order's key values (numberList), which the key's index covers.
  std::vector<sql::Statement*> seekSlots;                  // [order][kind][direction][width]
  std::unordered_map<uint64_t, sql::Statement*> putSlots;  // by the set of columns written

  // The record number and the current order's key columns: the columns of a row of numbers.
  std::string numberList() const {
    return order > 0 ? "rec, " + schema::keyColumns(layout, static_cast<size_t>(order - 1)) : "rec";
  }

  std::string seekSql(SeekKind kind, bool forward, bool numbersOnly) const {
    const std::string head = "SELECT " + (numbersOnly ? numberList() : selectList()) + " FROM " + table();
    const char* cmp = forward ? " > " : " < ";
    switch (kind) {
      case FromEnd: return head + (order > 0 ? where(order, "") : "") + orderBy(order, forward, 1);
      case ByNumber: return head + " WHERE rec" + cmp + "?1" + orderBy(0, forward, 2);
      case SameValue: {
        const int n = keyDesc(order).componentCount;
        return head + where(order, equalTo(order, 1) + " AND rec" + cmp + "?" + std::to_string(n + 1)) +
               orderBy(0, forward, n + 2);
      }
      default: {
        const int n = keyDesc(order).componentCount;
        std::string lhs = "(" + schema::keyColumns(layout, static_cast<size_t>(order - 1)) + ")", rhs = "(";
        for (int c = 0; c < n; ++c) rhs += (c ? ", ?" : "?") + std::to_string(c + 1);
        rhs += ")";
        return head + where(order, lhs + cmp + rhs) + orderBy(order, forward, n + 1);
      }
    }
  }

  sql::Statement* seekStmt(SeekKind kind, bool forward, bool numbersOnly) {
    const size_t slot =
        ((static_cast<size_t>(order) * kSeekKinds + kind) * 2 + (forward ? 1 : 0)) * 2 + (numbersOnly ? 1 : 0);
    if (seekSlots.size() <= slot) seekSlots.resize((layout.keys.size() + 1) * kSeekKinds * 4, nullptr);
    if (!seekSlots[slot]) seekSlots[slot] = stmt(seekSql(kind, forward, numbersOnly));
    return seekSlots[slot];
  }

  // Runs a bound seek statement to its end (so no read stays open), adding its rows to `out`.
  bool collect(sql::Statement* s, sql::RowQueue& out) {
    if (!s) return false;
    sql::ResetOnExit done(*s);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW) out.push(*s);
    return rc == SQLITE_DONE || sqlFail(rc);
  }

  // A read transaction for the reads of one fetch, when no transaction is open and other
  // stations may write: its reads all see one state of the file. Ended (its read lock given
  // back) when the scope ends, so no read stays open between operations.
  class SnapshotRead {
   public:
    explicit SnapshotRead(Impl& d) : d_(d) {
      if (d.mode != Mode::Shared || d.tx().txn || sqlite3_get_autocommit(d.db) == 0) return;
      const int rc = sql::exec(d.db, "BEGIN");
      if (rc != SQLITE_OK) {
        ok_ = d.sqlFail(rc);
        return;
      }
      open_ = true;
    }
    ~SnapshotRead() {
      if (open_) sql::exec(d_.db, "COMMIT");
    }
    SnapshotRead(const SnapshotRead&) = delete;
    SnapshotRead& operator=(const SnapshotRead&) = delete;
    bool ok() const { return ok_; }

   private:
    Impl& d_;
    bool ok_ = true, open_ = false;
  };

  // Up to `n` records after (forward) or before the position in the current order, nearest
  // first: whole, or as rows of numbers (numberList). False (error recorded) when the file
  // cannot be read.
  bool fetch(bool forward, int n, sql::RowQueue& out, bool numbersOnly = false) {
    if ((anchor == Anchor::End && forward) || (anchor == Anchor::Start && !forward)) return true;
    if (anchor != Anchor::At) {  // the order's first or last records
      sql::Statement* s = seekStmt(FromEnd, forward, numbersOnly);
      if (s) s->bindInt(1, n);
      return collect(s, out);
    }
    const int64_t bound = forward ? nextAfter : prevBefore;
    if (order == 0) {
      sql::Statement* s = seekStmt(ByNumber, forward, numbersOnly);
      if (s) {
        s->bindInt(1, bound);
        s->bindInt(2, n);
      }
      return collect(s, out);
    }
    // Among records of the position's value: the next or previous record numbers; then the
    // records of the values beyond it. Two statements: when the file is shared they read in
    // one snapshot, or another station's commit between them could move a record from the
    // second range into the first and it would be read by neither.
    SnapshotRead snapshot(*this);
    if (!snapshot.ok()) return false;
    const int parts = keyDesc(order).componentCount;
    const size_t before = out.size();
    sql::Statement* same = seekStmt(SameValue, forward, numbersOnly);
    if (same) {
      for (int c = 0; c < parts; ++c) same->bind(c + 1, at[static_cast<size_t>(c)]);
      same->bindInt(parts + 1, bound);
      same->bindInt(parts + 2, n);
    }
    if (!collect(same, out)) return false;
    const int got = static_cast<int>(out.size() - before);
    if (got >= n) return true;
    sql::Statement* beyond = seekStmt(Beyond, forward, numbersOnly);
    if (beyond) {
      for (int c = 0; c < parts; ++c) beyond->bind(c + 1, at[static_cast<size_t>(c)]);
      beyond->bindInt(parts + 1, n - got);
    }
    return collect(beyond, out);
  }

  // Puts the position just after (or, reading back, just before) `row`: next reads the
  // record after it and previous the record before it.
  void positionOn(const sql::Row& row) {
    anchor = Anchor::At;
    at = order > 0 ? keyFromRow(order, row) : std::vector<sql::Value>{};
    nextAfter = prevBefore = row.columnInt(0);
  }

  // Read-ahead. A run of reads in one direction fetches the records after the position in
  // growing batches (1, 18, then 64) with one statement each, run to its end. The rows kept are
  // exactly what the next reads would find as long as the file is unchanged: the batch is
  // dropped at any other operation of this file that could change them (add, a put of a key
  // field of the order, any positioning) and, when the file is shared, as soon as SQLite's data
  // version shows another connection's commit.
  sql::RowQueue ahead;
  bool aheadForward = true;
  uint32_t aheadVersion = 0;
  uint64_t aheadTx = 0;  // the write transaction the rows were read in (0: none)
  int streak = 0;
  int expected = 0;  // expectReads: the size of the next fetch, at least

  // Rows of numbers read ahead for nextSkipping (numberList: the record number, then the
  // order's key values), kept under the same rules as `ahead`; at most one of the two holds
  // rows at a time.
  sql::RowQueue numbers;
  uint32_t numbersVersion = 0;
  uint64_t numbersTx = 0;
  int numbersRun = 0;  // fetches of numbers in a row, which sets the size of the next
  // A record the walk's test refused but the walk could not stop on yet: the numbers it came
  // in were outdated by another station's commit and are read again. It is not asked about
  // again when the walk comes to it (in this call or the next); any other read or positioning
  // forgets it.
  int64_t refused = 0;

  void dropNumbers() {
    numbers.clear();
    numbersRun = 0;
  }

  void dropAhead() {
    ahead.clear();
    streak = 0;
    dropNumbers();
    refused = 0;
  }

  // The change counter of the database header (4 bytes at offset 24), which every commit of
  // any connection changes (the files use rollback journals). Read straight from the file
  // through SQLite's own handle of it: one read call, no lock and no transaction, where asking
  // SQLite (PRAGMA data_version) costs a read transaction (a lock, a hot-journal check and a
  // re-read of page 1). Read without a lock it may show a commit still being written; a reader
  // that sees a change only reads again (in a transaction of its own), so seeing one early or
  // late by a commit's instant never makes it keep stale rows. False when it cannot be read.
  bool changeCounter(uint32_t& out) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, schema.c_str(), SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
      return false;
    unsigned char b[4] = {0, 0, 0, 0};
    if (f->pMethods->xRead(f, b, 4, 24) != SQLITE_OK) return false;
    out = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
    return true;
  }

  // Whether no other connection can have committed since `seen` was read: always in
  // exclusive mode; in shared mode when the change counter still reads `seen`.
  bool unchangedSince(uint32_t seen) {
    if (mode == Mode::Exclusive) return true;  // no other program writes this file
    uint32_t now = 0;
    return changeCounter(now) && now == seen;
  }

  // Whether this file's connection is inside a write transaction of its own (held, locked or
  // buffered) that SQLite has not undone. Its write lock then keeps every other connection
  // from committing to the file, so rows read inside it stay what another read would find
  // for as long as the same transaction lasts.
  bool insideOwnWrite() {
    Impl& t = tx();
    return t.txn && !t.txnLost();
  }

  // Whether the kept rows still hold for reading in `forward` direction: in shared mode, when
  // they were read in the write transaction still open (a buffered pass), or when the change
  // counter shows no commit since.
  bool aheadHolds(bool forward) {
    if (ahead.empty() || aheadForward != forward) return false;
    return keptRowsHold(aheadVersion, aheadTx);
  }

  // Whether rows read at change counter `version`, inside write transaction `txRead` (0: none),
  // are still what a read would find.
  bool keptRowsHold(uint32_t version, uint64_t txRead) {
    if (mode == Mode::Shared && txRead != 0 && insideOwnWrite() && tx().txSerial == txRead) return true;
    // Read in the transaction that SQLite has undone since: they may show its writes.
    if (txRead != 0 && tx().txnLost() && tx().txSerial == txRead) return false;
    return unchangedSince(version);
  }

  // While buffered, a group commit falls just before a read, never between two writes: the
  // writes a run makes for one record it read (add it to one file, delete it from another)
  // are committed together.
  bool groupCommitIfDue() {
    Impl& t = tx();
    if (!t.streaming || t.pending < t.group) return true;
    t.pending = 0;
    if (t.commit() && t.begin(kSharedBusyMs)) return true;
    // Buffering ends with the failure: what was committed stays, the rest is reported.
    t.streaming = t.held = t.locked = false;
    if (t.guest) t.guest->held = t.guest->locked = false;
    return false;
  }

  bool move(bool forward) {
    if (!isOpen()) return notOpen();
    if (!groupCommitIfDue()) return false;
    if (!numbers.empty()) dropNumbers();
    refused = 0;
    if (!aheadHolds(forward)) {
      const int run = aheadForward == forward ? streak : 0;
      dropAhead();
      // Taken before the fetch: a commit in between then drops the batch. A counter that
      // cannot be read leaves nothing to compare with: the batch is kept for this read only.
      uint32_t v = 0;
      const bool inOwnWrite = insideOwnWrite();
      const bool versioned = mode == Mode::Exclusive || inOwnWrite || changeCounter(v);
      // 1 for a lone read (a get-like next), then enough for the rest of a table's page of
      // 19 in one fetch, then 64; a table that announced its page's reads gets them at once.
      int batch = !versioned ? 1 : run == 0 ? 1 : run == 1 ? 18 : 64;
      if (versioned && expected > batch) batch = std::min(expected, 256);
      expected = 0;
      if (!fetch(forward, batch, ahead)) {
        dropAhead();
        return false;
      }
      aheadForward = forward;
      aheadVersion = v;
      aheadTx = inOwnWrite ? tx().txSerial : 0;
      streak = run + 1;
    }
    if (ahead.empty()) {
      // Past an end: reading the other way starts from that end.
      anchor = forward ? Anchor::End : Anchor::Start;
      dropAhead();
      return fail(err::RecordNotAvailable, "Record Not Available");
    }
    const sql::Row& row = ahead.front();
    if (!loadRow(row)) {
      dropAhead();
      return false;
    }
    last = static_cast<int32_t>(row.columnInt(0));
    ++recordsRead;
    positionOn(row);
    ahead.popFront();
    clearError();
    return true;
  }

  // Whether a record lies after (or before) the position.
  bool anyBeyond(bool forward) {
    if (!isOpen()) {
      notOpen();
      return false;
    }
    if (aheadHolds(forward)) {
      clearError();
      return true;
    }
    sql::RowQueue one;
    if (!fetch(forward, 1, one)) return false;
    clearError();
    return !one.empty();
  }

  // Puts the position just after the record of a row of numbers, as positionOn does for a
  // whole row.
  void positionOnNumbers(const sql::Row& row) {
    anchor = Anchor::At;
    at.assign(row.cols.begin() + 1, row.cols.end());
    nextAfter = prevBefore = row.columnInt(0);
  }

  // Fetches the next batch of numbers after the position: 64, then 256, then 1024 rows, small
  // enough that memory stays flat whatever the size of the file. Versioned as move() versions
  // its rows; rows that no counter versions serve this walk only (`versioned` false).
  bool fetchNumbers(bool& versioned) {
    dropNumbers();
    uint32_t v = 0;
    const bool inOwnWrite = insideOwnWrite();
    versioned = mode == Mode::Exclusive || inOwnWrite || changeCounter(v);
    const int run = numbersRun;
    const int batch = run == 0 ? 64 : run == 1 ? 256 : 1024;
    if (!fetch(true, batch, numbers, true)) {
      dropNumbers();
      return false;
    }
    numbersVersion = v;
    numbersTx = inOwnWrite ? tx().txSerial : 0;
    numbersRun = run + 1;
    return true;
  }

  // Loads record `rec` whole into the buffers and puts the position on it; false with 35 when
  // it is gone, false (error recorded) when it cannot be read.
  bool loadNumbered(int64_t rec) {
    sql::Statement* s = byNumberStmt();
    if (!s) return false;
    sql::ResetOnExit done(*s);
    s->bindInt(1, rec);
    const int rc = s->step();
    if (rc == SQLITE_DONE) return fail(err::RecordNotFound, "Record Not Found");
    if (rc != SQLITE_ROW) return sqlFail(rc);
    loaded.assign(*s);
    if (!loadRow(loaded)) return false;
    last = static_cast<int32_t>(rec);
    ++recordsRead;
    positionOn(loaded);
    return true;
  }
  sql::Row loaded;  // the row loadNumbered read, its storage kept for the next

  // nextSkipping: the walk over the numbers after the position.
  int64_t walkNumbers(const DataFile::NumberTest& passOver) {
    int64_t passed = 0;
    if (!isOpen()) {
      notOpen();
      return 0;
    }
    if (!groupCommitIfDue()) return 0;
    if (!ahead.empty()) {  // whole rows read ahead by next(): this walk reads numbers
      ahead.clear();
      streak = 0;
    }
    bool versioned = true;
    if (!numbers.empty() && !keptRowsHold(numbersVersion, numbersTx)) dropNumbers();
    for (;;) {
      if (numbers.empty()) {
        if (!fetchNumbers(versioned)) return passed;
        if (numbers.empty()) {
          anchor = Anchor::End;  // past the end: reading back starts from it
          dropNumbers();
          fail(err::RecordNotAvailable, "Record Not Available");
          return passed;
        }
      }
      // Passing over costs a test of the number; the position moves once, to the last one
      // passed (rows taken stay in place until the next fetch).
      const sql::Row* lastPassed = nullptr;
      while (!numbers.empty()) {
        const sql::Row& row = numbers.front();
        const int64_t rec = row.columnInt(0);
        if (rec == refused || !passOver || !passOver(static_cast<int32_t>(rec))) break;
        lastPassed = &row;
        ++passed;
        numbers.popFront();
      }
      if (lastPassed) positionOnNumbers(*lastPassed);
      if (numbers.empty()) continue;
      const sql::Row& stop = numbers.front();
      const int64_t rec = stop.columnInt(0);
      // Stopped on a record: it is read as next() would read it, so rows outdated by another
      // station's commit since their fetch are read again first.
      if (versioned && !keptRowsHold(numbersVersion, numbersTx)) {
        refused = rec;
        dropNumbers();
        continue;
      }
      if (rec == refused) refused = 0;
      if (loadNumbered(rec)) {
        numbers.popFront();
        if (!versioned) dropNumbers();
        clearError();
        return passed;
      }
      if (errorCode() != err::RecordNotFound) {
        dropNumbers();
        return passed;
      }
      // Deleted by another station since the fetch: the walk goes on after it.
      positionOnNumbers(stop);
      numbers.popFront();
      dropNumbers();
    }
  }

  // Reads the row a get statement finds into the buffers and repositions on it.
  bool takeGot(sql::Statement& s) {
    dropAhead();
    sql::ResetOnExit done(s);
    if (!groupCommitIfDue()) return false;
    const int rc = s.step();
    if (rc == SQLITE_DONE) return fail(err::RecordNotFound, "Record Not Found");
    if (rc != SQLITE_ROW) return sqlFail(rc);
    const sql::Row row = sql::Row::of(s);
    if (!loadRow(row)) return false;
    last = static_cast<int32_t>(row.columnInt(0));
    ++recordsRead;
    positionOn(row);
    clearError();
    return true;
  }

  // --- Transactions ------------------------------------------------------------------------
  // BEGIN IMMEDIATE, waiting at most `ms` for another station's write; false when it could not.
  bool begin(int ms) {
    assert(!txn);
    if (mode == Mode::Shared) sqlite3_busy_timeout(db, ms);
    const int rc = sql::exec(db, "BEGIN IMMEDIATE");
    if (mode == Mode::Shared) sqlite3_busy_timeout(db, kSharedBusyMs);
    if (rc != SQLITE_OK) return sqlFail(rc);
    txn = true;
    ++txSerial;
    return true;
  }

  // COMMIT; on failure the transaction is rolled back and the error recorded.
  bool commit() {
    assert(txn);
    if (txnLost()) {
      // Nothing to commit: SQLite undid the transaction at an earlier failure.
      txn = false;
      forgetUndone();
      return fail(err::DiskError, std::string("Writes Undone: ") + layout.fileName + ": by an earlier failure");
    }
    const int rc = sql::exec(db, "COMMIT");
    if (rc == SQLITE_OK) {
      txn = false;
      return true;
    }
    sqlFail(rc);
    sql::exec(db, "ROLLBACK");
    txn = false;
    forgetUndone();
    return false;
  }

  // After the transaction was undone (rolled back, by us or by SQLite): what this file and a
  // joint guest kept from inside it is no longer what the file holds. Rows read ahead may be
  // records added in it (an exclusive file would keep them, for no other station can have
  // committed), the kept count may count them, the image a put compares with may be a
  // rewrite that is gone, and an owned file's check value may have been written in it.
  void forgetUndone() {
    for (Impl* f : {this, guest}) {
      if (!f) continue;
      f->dropAhead();
      f->countKnown = false;
      f->imageRec = 0;
      f->keyVerified = false;
    }
  }

  // ROLLBACK of the open transaction (when SQLite has not undone it already).
  void rollback() {
    assert(txn);
    if (sqlite3_get_autocommit(db) == 0) sql::exec(db, "ROLLBACK");
    txn = false;
    forgetUndone();
  }

  bool anyHeldOrLocked() const { return held || locked || (guest && (guest->held || guest->locked)); }

  bool runCached(sql::Statement*& slot, const char* text) {
    sql::Statement* st = cached(slot, [&] { return std::string(text); });
    if (!st) return false;
    sql::ResetOnExit done(*st);
    const int rc = st->step();
    return rc == SQLITE_DONE || sqlFail(rc);
  }

  // Starts one write (its own transaction when none is open); `steps` when it takes several
  // statements, which then form one undoable step.
  bool beginWrite(bool steps) {
    countKnown = false;
    Impl& t = tx();
    // An earlier failure (a read's I/O error) may have made SQLite undo the open transaction.
    if (t.txnLost()) {
      t.recoverLostTxn();
      return fail(err::DiskError, std::string("Writes Undone: ") + layout.fileName + ": by an earlier failure");
    }
    if (!t.txn && !t.begin(kSharedBusyMs)) return false;
    if (steps && !runCached(slots.savepoint, "SAVEPOINT write")) {
      settle(false);
      return false;
    }
    return true;
  }

  // Ends one write: keeps or undoes its step, then commits unless the file is buffered (and
  // takes the transaction again when the file stays held or locked).
  bool endWrite(bool ok, bool steps) {
    if (steps) {
      if (ok) ok = runCached(slots.releaseSavepoint, "RELEASE write");
      if (!ok) {
        const int code = errorCode();
        const std::string text = errorText();
        runCached(slots.undoSavepoint, "ROLLBACK TO write");
        runCached(slots.releaseSavepoint, "RELEASE write");
        fail(code, text);
      }
    }
    const bool done = settle(ok);
    // A failed write is undone, and so is an owned file's check value written in it: the
    // next write looks for the check value again rather than leave the file without one.
    if (!done) keyVerified = false;
    return done;
  }

  // Whether SQLite rolled the open transaction back by itself, as it may after an I/O error,
  // a full disk or lack of memory: our state still says a transaction is open.
  bool txnLost() const { return txn && db && sqlite3_get_autocommit(db) != 0; }

  // After such a rollback: the writes not yet committed are gone; buffering, holds and locks
  // go on in a new transaction, so that what follows is still grouped (a joint run's writes to
  // both files stay in one commit) and other stations are still kept out. When the
  // transaction cannot be taken again, they all end.
  void recoverLostTxn() {
    txn = false;
    pending = 0;
    forgetUndone();
    if ((streaming || anyHeldOrLocked()) && begin(kSharedBusyMs)) return;
    streaming = held = locked = false;
    if (guest) guest->held = guest->locked = false;
  }

  bool settle(bool ok) {
    Impl& t = tx();
    if (!ok && t.txnLost()) {
      const int code = errorCode();
      const std::string text = errorText();
      t.recoverLostTxn();
      return fail(code, text + " (the writes not yet committed were undone)");
    }
    if (t.streaming) {
      if (ok) ++t.pending;
      return ok;
    }
    if (!t.txn) return ok;
    if (ok && t.txnLost()) {
      // Undone by an earlier failure while nothing was in it (a hold or a lock commits every
      // write when it returns): it is only taken up again.
      const bool keep = t.anyHeldOrLocked();
      t.recoverLostTxn();
      return !keep || t.txn;
    }
    // The write's own error outlives the commit of the (undone) step.
    const int failedCode = ok ? 0 : errorCode();
    const std::string failedText = ok ? "" : errorText();
    if (!t.commit()) return false;
    if (t.anyHeldOrLocked() && !t.begin(kSharedBusyMs)) {
      held = locked = false;
      return false;
    }
    if (!ok) return fail(failedCode, failedText);
    return true;
  }

  // Record numbers are LONGs: a number past them is never given. The record just added as
  // `rec` is then taken out again (an add of several statements is undone by its savepoint), and
  // the add fails; true when `rec` is a LONG.
  bool withinLongs(int64_t rec, bool steps) {
    if (rec <= std::numeric_limits<int32_t>::max()) return true;
    if (!steps) {
      sql::Statement* del = cached(slots.erase, [&] { return "DELETE FROM " + table() + " WHERE rec = ?1"; });
      if (!del) return false;
      sql::ResetOnExit done(*del);
      del->bindInt(1, rec);
      const int rc = del->step();
      if (rc != SQLITE_DONE) return sqlFail(rc);
    }
    return fail(err::DiskError, std::string("No Record Numbers Left: ") + layout.fileName);
  }

  // --- Owner key ---------------------------------------------------------------------------
  bool readHeaderBlob(const char* kind, std::string& out, bool& found) {
    sql::Statement* s = stmt("SELECT data FROM " + headerTable() + " WHERE kind = ?1");
    if (!s) return false;
    sql::ResetOnExit done(*s);
    s->bindText(1, kind);
    const int rc = s->step();
    found = rc == SQLITE_ROW;
    if (found) out.assign(s->columnBlob(0));
    return found || rc == SQLITE_DONE || sqlFail(rc);
  }

  // The record key for this file, derived and checked against the header's check value.
  bool ensureKey() {
    if (keyVerified) return true;
    const std::string name = layout.fileName;
    if (!secret.hasPassword()) return fail(err::WrongPassword, "No Owner Password: " + name);
    std::string salt, check;
    bool hasSalt = false, hasCheck = false;
    if (!readHeaderBlob("salt", salt, hasSalt) || !readHeaderBlob("check", check, hasCheck)) return false;
    if (!hasSalt || salt.size() != OwnerSecret::kSaltSize) return fail(err::InvalidFile, "No Key Salt: " + name);
    if (!secret.deriveKey(reinterpret_cast<const uint8_t*>(salt.data())))
      return fail(err::DiskError, "Out Of Memory: " + name + ": owner key");
    if (hasCheck && !secret.matchesCheck(check)) return fail(err::WrongPassword, "Wrong Owner Password: " + name);
    if (!hasCheck) {
      // The first password that writes a record sets the check value (inside that write).
      return true;
    }
    keyVerified = true;
    return true;
  }

  // Inside a write: stores the check value when the file has none yet.
  bool storeCheckIfMissing() {
    if (keyVerified) return true;
    std::string check;
    bool hasCheck = false;
    if (!readHeaderBlob("check", check, hasCheck)) return false;
    if (hasCheck) {
      if (!secret.matchesCheck(check))
        return fail(err::WrongPassword, std::string("Wrong Owner Password: ") + layout.fileName);
    } else {
      sql::Statement* s = stmt("INSERT INTO " + headerTable() + "(kind, data) VALUES ('check', ?1)");
      if (!s) return false;
      sql::ResetOnExit done(*s);
      s->bindBlob(1, secret.makeCheck());
      const int rc = s->step();
      if (rc != SQLITE_DONE) return sqlFail(rc);
    }
    keyVerified = true;
    return true;
  }

  // --- Opening -----------------------------------------------------------------------------
  void dropCache() {
    dropAhead();
    countKnown = false;
    seekSlots.clear();
    putSlots.clear();
    slots = {};
    cache.clear();
  }

  // A replacement of the directory's files left unfinished may have left a mixture of two
  // sets, or a file missing: nothing opens or makes them until the tool has settled it.
  bool restoreUnfinished() const {
    const std::string staged = (directory.empty() ? std::string(".") : directory) + "/" + StagedSetDirectory;
    struct stat st {};
    if (::stat(staged.c_str(), &st) != 0) return false;
    return !fail(err::AccessDenied, std::string("Restore Unfinished: ") + layout.fileName);
  }

  bool openConnection(Mode m, bool checkKeys) {
    const std::string p = path(), name = layout.fileName;
    if (restoreUnfinished()) return false;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return fail(err::FileNotFound, "File Not Found: " + name);
      if (errno == EACCES || errno == EPERM) return fail(err::AccessDenied, "Access Denied: " + name);
      return fail(err::DiskError, "Cannot Open: " + name + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return fail(err::InvalidFile, "Not A File: " + name);
    // The station lock first: a file that another station holds in a way that excludes this
    // open is refused before SQLite touches it.
    int osError = 0;
    switch (station.take(p, m == Mode::Exclusive, osError)) {
      case storage::StationLock::Result::Taken: break;
      case storage::StationLock::Result::InUse: return fail(err::AccessDenied, "File In Use: " + name);
      case storage::StationLock::Result::Failed:
        return osError == EACCES || osError == EPERM
                   ? fail(err::AccessDenied, "Access Denied: " + name)
                   : fail(err::DiskError, "Lock Failed: " + name + ": " + std::strerror(osError));
    }
    sqlite3* c = nullptr;
    // One thread uses a connection: no per-call mutex.
    int rc = sql::openDatabase(p, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &c);
    if (rc != SQLITE_OK) {
      sql::failFrom(c, rc, name);
      sqlite3_close_v2(c);
      station.drop();
      return false;
    }
    sqlite3_extended_result_codes(c, 1);
    own = db = c;
    schema = "main";
    mode = m;
    // Check before taking the exclusive lock: a write transaction on an empty file would
    // write a database header into it.
    sqlite3_busy_timeout(c, m == Mode::Exclusive ? 0 : kSharedBusyMs);
    if (m == Mode::Exclusive) sql::exec(c, "PRAGMA locking_mode = EXCLUSIVE");
    bool ok = schema::check(c, layout, checkKeys);
    if (ok && m == Mode::Exclusive) {
      // The lock is taken on first write access: take it now, so a second program is
      // refused at once rather than at its first write.
      rc = sql::exec(c, "BEGIN EXCLUSIVE");
      if (rc == SQLITE_OK) rc = sql::exec(c, "COMMIT");
      if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
        ok = fail(err::AccessDenied, "File In Use: " + name);
      else if (rc != SQLITE_OK) ok = sql::failFrom(c, rc, name);
    }
    if (ok) ok = useRollbackJournal();
    if (ok && checkKeys) ok = findKeptCount();
    if (!ok) {
      const int code = errorCode();
      const std::string text = errorText();
      closeConnection();
      return fail(code, text);
    }
    order = 0;
    anchor = Anchor::Start;
    last = 0;
    clearError();
    return true;
  }

  // A file made before it kept its record count gets the count now, once: it is counted in a
  // write transaction of its own. A file that cannot be written is counted whenever asked.
  bool findKeptCount() {
    countKnown = false;
    bool kept = false;
    if (!schema::countKept(own, layout, kept)) return false;
    countInFile = kept;
    if (kept) return true;
    int rc = sql::exec(own, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = schema::keepCount(own);
    if (rc == SQLITE_OK) rc = sql::exec(own, "COMMIT");
    if (rc == SQLITE_OK) {
      countInFile = true;
      return true;
    }
    sql::exec(own, "ROLLBACK");
    const int base = rc & 0xFF;
    if (base == SQLITE_READONLY || base == SQLITE_PERM || base == SQLITE_CANTOPEN || base == SQLITE_AUTH) return true;
    return sqlFail(rc);
  }

  // Rollback-journal mode: the only mode in which a transaction over two files (the archive
  // run) is atomic across a crash. A file switched to WAL by another tool is switched back.
  bool useRollbackJournal() {
    sql::Statement s;
    int rc = s.prepare(own, "PRAGMA journal_mode");
    if (rc == SQLITE_OK) rc = s.step();
    if (rc != SQLITE_ROW) return sqlFail(rc);
    const bool wal = s.columnText(0) == "wal";
    s.reset();
    if (wal && (rc = sql::exec(own, "PRAGMA journal_mode = DELETE")) != SQLITE_OK) return sqlFail(rc);
    // A page cache of up to 16 MiB (taken only as pages are used) keeps a batch run's pages
    // in memory between its group commits.
    sql::exec(own, "PRAGMA cache_size = -16384");
    cacheKib = 16384;
    // Statement journals in memory: every add, put and delete inside a long transaction
    // (buffered writing) is a savepoint, and its journal of the few pages it touches would
    // otherwise be a temporary file written page by page, about ten writes a record.
    sql::exec(own, "PRAGMA temp_store = MEMORY");
    rc = sql::exec(own, "PRAGMA synchronous = FULL");
    return rc == SQLITE_OK || sqlFail(rc);
  }

  void closeConnection() {
    dropCache();
    if (own) sqlite3_close_v2(own);
    station.drop();  // after SQLite has let go of the file
    own = db = nullptr;
    schema = "main";
    mode = Mode::Closed;
    txn = streaming = held = locked = false;
    pending = 0;
    keyVerified = false;
  }

  // --- Joint buffering ---------------------------------------------------------------------
  bool startJoint(Impl& g) {
    const std::string name = layout.fileName;
    if (&g == this || !isOpen() || !g.isOpen() || mode != g.mode)
      return fail(err::FileNotOpen, "File Not Open: " + name + ": for joint buffering");
    if (txn || g.txn || host || guest || g.host || g.guest)
      return fail(err::FileLocked, "File Is Locked: " + name + ": held, locked or buffered");
    // The guest lets go of its own lock so that this connection can take its file.
    if (g.mode == Mode::Exclusive) {
      sql::exec(g.own, "PRAGMA locking_mode = NORMAL");
      sql::exec(g.own, "SELECT count(*) FROM sqlite_schema");
    }
    g.dropCache();
    sql::Statement attach;
    int rc = attach.prepare(db, "ATTACH DATABASE ?1 AS joint");
    if (rc == SQLITE_OK) {
      attach.bindText(1, g.path());
      rc = attach.step();
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    attach.reset();
    if (rc == SQLITE_OK && mode == Mode::Exclusive) rc = sql::exec(db, "PRAGMA joint.locking_mode = EXCLUSIVE");
    if (rc != SQLITE_OK) {
      sqlFail(rc);
      g.reclaimOwnLock();
      return false;
    }
    g.db = db;
    g.schema = "joint";
    g.host = this;
    guest = &g;
    // The guest's own connection is idle while joint: the pages it cached (a run that read the
    // guest before, as DEL_TAG reads the tags) are given back rather than kept beside the
    // joint connection's.
    sqlite3_db_release_memory(g.own);
    if (!begin(kSharedBusyMs)) {
      const int code = errorCode();
      const std::string text = errorText();
      endJoint();
      return fail(code, text);
    }
    streaming = true;
    pending = 0;
    return true;
  }

  // Commits (or, without `keep`, rolls back) the joint transaction, gives the guest its own
  // connection back. False (error recorded) when the commit failed; the joint ends either way.
  bool endJoint(bool keep = true) {
    assert(guest);
    bool ok = true;
    if (txn && keep) ok = commit();
    if (txn && !keep) rollback();
    streaming = false;
    Impl& g = *guest;
    g.dropCache();
    g.db = g.own;
    g.schema = "main";
    g.host = nullptr;
    g.held = g.locked = false;
    guest = nullptr;
    const int code = errorCode();
    const std::string text = errorText();
    sql::exec(db, "DETACH DATABASE joint");
    const bool relocked = g.reclaimOwnLock();
    if (!ok) return fail(code, text);
    return relocked;
  }

  bool reclaimOwnLock() {
    if (mode != Mode::Exclusive) return true;
    sql::exec(own, "PRAGMA locking_mode = EXCLUSIVE");
    int rc = sql::exec(own, "BEGIN EXCLUSIVE");
    if (rc == SQLITE_OK) rc = sql::exec(own, "COMMIT");
    if (rc != SQLITE_OK) return fail(err::AccessDenied, std::string("File In Use: ") + layout.fileName);
    return true;
  }

  bool endBuffering() {
    if (guest) return endJoint();
    if (host) return host->endJoint();
    if (!streaming) return true;
    streaming = false;
    pending = 0;
    if (!commit()) return false;
    if (anyHeldOrLocked() && !begin(kSharedBusyMs)) {
      held = locked = false;
      return false;
    }
    return true;
  }

  // Ends buffering and undoes its writes not yet committed. A hold or lock goes on in a new
  // transaction. False (error recorded) when that transaction cannot be taken.
  bool discardBuffering() {
    dropAhead();
    countKnown = false;
    imageRec = last = 0;
    if (guest) {
      guest->dropAhead();
      guest->countKnown = false;
      guest->imageRec = guest->last = 0;
      return endJoint(false);
    }
    if (host) return host->discardBuffering();
    if (!streaming) return true;
    streaming = false;
    pending = 0;
    rollback();
    if (anyHeldOrLocked() && !begin(kSharedBusyMs)) {
      held = locked = false;
      return false;
    }
    return true;
  }

  // False (error recorded) when the writes still open could not be committed: they are lost,
  // and the caller must hear of it.
  bool close() {
    if (!isOpen()) return true;
    // Whatever was written is kept: buffered writes are committed, a hold is released.
    bool ok = true;
    if (guest || host || streaming) ok = endBuffering();
    if (txn && sqlite3_get_autocommit(db) == 0) {
      const int rc = sql::exec(db, "COMMIT");
      if (rc != SQLITE_OK && ok) ok = sqlFail(rc);
    }
    txn = false;
    const int code = errorCode();
    const std::string text = errorText();
    closeConnection();
    secret.clear();
    if (!ok) return fail(code, text);
    return true;
  }
};

// ============================================================================================

DataFile::DataFile(const FileLayout& layout, void* record, char* memo)
    : impl_(std::make_unique<Impl>(layout, record, memo)) {}

DataFile::~DataFile() { impl_->close(); }

const FileLayout& DataFile::layout() const { return impl_->layout; }
std::string DataFile::path() const { return impl_->path(); }
bool DataFile::isOpen() const { return impl_->isOpen(); }
void* DataFile::record() const { return impl_->record; }
char* DataFile::memo() const { return impl_->memo; }
void DataFile::setDirectory(std::string directory) { impl_->directory = std::move(directory); }

void DataFile::open() {
  impl_->invariants();
  impl_->close();
  impl_->openConnection(Mode::Exclusive, true);
}

void DataFile::share() {
  impl_->invariants();
  impl_->close();
  impl_->openConnection(Mode::Shared, true);
}

void DataFile::close() {
  impl_->invariants();
  if (impl_->close()) clearError();
}

void DataFile::create() {
  Impl& d = *impl_;
  d.invariants();
  d.close();
  if (d.restoreUnfinished()) return;
  const std::string p = d.path(), name = d.layout.fileName;
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) {
    fail(err::AccessDenied, "File Exists: " + name);
    return;
  }
  // Built under a temporary name and linked into place, so a crash never leaves a half-made
  // file under the real name and an existing file is never replaced.
  const std::string tmp = p + ".new-" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  sqlite3* c = nullptr;
  int rc = sql::openDatabase(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &c);
  if (rc == SQLITE_OK) rc = sql::exec(c, "BEGIN");
  if (rc == SQLITE_OK) rc = schema::createAll(c, d.layout);
  if (rc == SQLITE_OK && schema::encrypted(d.layout)) {
    uint8_t salt[OwnerSecret::kSaltSize];
    makeOwnerSalt(salt);
    sql::Statement s;
    rc = s.prepare(c, "INSERT INTO header(kind, data) VALUES ('salt', ?1)");
    if (rc == SQLITE_OK) {
      s.bindBlob(1, std::string_view(reinterpret_cast<const char*>(salt), sizeof salt));
      rc = s.step();
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
  }
  if (rc == SQLITE_OK) rc = sql::exec(c, "COMMIT");
  if (rc != SQLITE_OK) {
    sql::failFrom(c, rc, name);
    sqlite3_close_v2(c);
    ::unlink(tmp.c_str());
    return;
  }
  sqlite3_close_v2(c);
  if (::link(tmp.c_str(), p.c_str()) != 0) {
    const int e = errno;
    if (e == EEXIST || ::rename(tmp.c_str(), p.c_str()) != 0) {
      ::unlink(tmp.c_str());
      if (e == EEXIST) fail(err::AccessDenied, "File Exists: " + name);
      else if (e == EACCES || e == EPERM) fail(err::AccessDenied, "Access Denied: " + name);
      else if (e == ENOSPC) fail(err::DiskError, "Disk full: " + name);
      else fail(err::DiskError, "Cannot Create: " + name + ": " + std::strerror(e));
      return;
    }
  }
  ::unlink(tmp.c_str());
  d.openConnection(Mode::Exclusive, true);
}

void DataFile::buildKeys() {
  Impl& d = *impl_;
  d.invariants();
  d.close();
  if (!d.openConnection(Mode::Exclusive, false)) return;
  int rc = sql::exec(d.db, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = schema::rebuildKeys(d.db, d.layout);
  if (rc == SQLITE_OK) rc = sql::exec(d.db, "COMMIT");
  if (rc != SQLITE_OK) {
    // Two records of one value under a key without duplicates: the file cannot take the key.
    if (rc == SQLITE_CONSTRAINT_UNIQUE) fail(err::DuplicateKey, std::string("Duplicate Key: ") + d.layout.fileName);
    else d.sqlFail(rc);
    const int code = errorCode();
    const std::string text = errorText();
    sql::exec(d.db, "ROLLBACK");
    fail(code, text);
    return;
  }
  d.countInFile = true;  // counted anew with the keys
  d.countKnown = false;
  clearError();
}

// --- Inspection -------------------------------------------------------------------------------

namespace {

// The inspection's own connection: its read transaction ends and the connection closes on
// every way out.
struct InspectionConnection {
  sqlite3* db = nullptr;
  bool reading = false;
  InspectionConnection() = default;
  InspectionConnection(const InspectionConnection&) = delete;
  InspectionConnection& operator=(const InspectionConnection&) = delete;
  ~InspectionConnection() {
    if (reading) sql::exec(db, "COMMIT");
    sqlite3_close_v2(db);
  }
};

// A damaged page can make any read fail: that is a finding of the check, other errors end it.
bool damaged(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

}  // namespace

bool DataFile::inspect(Inspection& out, const RecordVisit& visit, bool fillBuffers) {
  Impl& d = *impl_;
  d.invariants();
  out = {};
  const std::string p = d.path(), name = d.layout.fileName;
  if (d.isOpen()) return fail(err::AccessDenied, "File Open: " + name + ": inspected only while closed");
  auto verdict = [&](int code, const std::string& text) {
    out.code = code;
    out.reason = text;
    clearError();
    return true;
  };
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return verdict(err::FileNotFound, "File Not Found: " + name);
    return verdict(err::AccessDenied, "Cannot Open: " + name + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return verdict(err::InvalidFile, "Not A File: " + name);

  InspectionConnection c;
  int rc = sql::openDatabase(p, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &c.db);
  if (rc != SQLITE_OK) {
    sql::failFrom(c.db, rc, name);
    return verdict(errorCode(), errorText());
  }
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, kSharedBusyMs);
  // Deferred: the first read takes the shared lock, and it is kept to the end, so every
  // count and check below sees the same commit.
  rc = sql::exec(c.db, "BEGIN");
  if (rc != SQLITE_OK) return sql::failFrom(c.db, rc, name);
  c.reading = true;
  if (!schema::check(c.db, d.layout, true)) {
    if (errorCode() != err::RebuildKeys) return verdict(errorCode(), errorText());
    out.code = errorCode();
    out.reason = errorText();
  }

  // Runs `text`, handing each row to `row`; a damaged page ends it as a finding (false).
  bool failed = false;
  auto each = [&](const std::string& text, const std::function<void(sql::Statement&)>& row) {
    sql::Statement s;
    int r = s.prepare(c.db, text);
    while (r == SQLITE_OK && (r = s.step()) == SQLITE_ROW) {
      row(s);
      r = SQLITE_OK;
    }
    if (r == SQLITE_DONE) return true;
    // The same damage stops every read that comes to it: said once.
    if (damaged(r)) {
      const std::string message = sqlite3_errmsg(c.db);
      if (std::find(out.damage.begin(), out.damage.end(), message) == out.damage.end()) out.damage.push_back(message);
    }
    else failed = !sql::failFrom(c.db, r, name);
    return false;
  };

  // A row may hold several problems, a line each, under a heading that names the database.
  each("PRAGMA integrity_check", [&](sql::Statement& s) {
    std::string_view text = s.columnText(0);
    while (!text.empty()) {
      const size_t end = std::min(text.find('\n'), text.size());
      const std::string_view line = text.substr(0, end);
      if (line != "ok" && !line.starts_with("*** in database")) out.damage.emplace_back(line);
      text.remove_prefix(std::min(end + 1, text.size()));
    }
  });
  if (failed) return false;
  if (!schema::countKept(c.db, d.layout, out.countKept)) return false;
  if (out.countKept) each("SELECT records FROM tally", [&](sql::Statement& s) { out.keptCount = s.columnInt(0); });
  if (!failed) each("SELECT count(*) FROM records", [&](sql::Statement& s) { out.counted = s.columnInt(0); });
  if (failed) return false;
  if (visit) {
    const bool fill = fillBuffers && !d.encrypted();
    each("SELECT " + (fill ? d.selectList() : std::string("rec")) + " FROM records ORDER BY rec",
         [&](sql::Statement& s) {
           if (fill) (void)d.loadRow(sql::Row::of(s));
           visit(static_cast<int32_t>(s.columnInt(0)));
         });
    // The image of the last record visited is no record this DataFile read.
    d.image.clear();
    d.imageRec = 0;
    if (failed) return false;
  }
  clearError();
  return true;
}

// --- Positioning ------------------------------------------------------------------------------

namespace {

// Puts `d` into key order `key` at `anchor`; false (error recorded) when the file is closed
// or the key is not one of its keys. Kept read-ahead is dropped: it ran from the old position.
bool position(DataFile::Impl& d, int key, Anchor anchor) {
  if (!d.enter()) return false;
  if (!d.validKey(key)) return d.badKey(key);
  d.dropAhead();
  d.order = key;
  d.anchor = anchor;
  return true;
}

}  // namespace

void DataFile::setKey(int key) {
  if (position(*impl_, key, Anchor::Start)) clearError();
}

void DataFile::setKeyEnd(int key) {
  if (position(*impl_, key, Anchor::End)) clearError();
}

void DataFile::setKeyAtBuffer(int key) {
  Impl& d = *impl_;
  if (!position(d, key, Anchor::At)) return;
  d.at = d.keyFromBuffer(key, true);
  // Every record of the value: next from its first, previous from its last.
  d.nextAfter = std::numeric_limits<int64_t>::min();
  d.prevBefore = std::numeric_limits<int64_t>::max();
  clearError();
}

void DataFile::setKeyAt(int key, int32_t recordNumber) {
  Impl& d = *impl_;
  if (!position(d, key, Anchor::At)) return;
  d.at = d.keyFromBuffer(key, true);
  // Inclusive both ways: next and previous both read the record at (value, number) itself.
  d.nextAfter = int64_t{recordNumber} - 1;
  d.prevBefore = int64_t{recordNumber} + 1;
  clearError();
}

void DataFile::setPhysical() {
  Impl& d = *impl_;
  if (!d.enter()) return;
  d.dropAhead();
  d.order = 0;
  d.anchor = Anchor::Start;
  clearError();
}

void DataFile::next() {
  impl_->invariants();
  impl_->move(true);
}

void DataFile::previous() {
  impl_->invariants();
  impl_->move(false);
}

bool DataFile::eof() {
  impl_->invariants();
  return !impl_->anyBeyond(true);
}

bool DataFile::bof() {
  impl_->invariants();
  return !impl_->anyBeyond(false);
}

void DataFile::skip(int32_t n) {
  Impl& d = *impl_;
  if (!d.enter()) return;
  d.dropAhead();
  const bool forward = n > 0;
  int64_t left = forward ? int64_t{n} : -int64_t{n};
  while (left > 0) {
    // In batches, so that a long skip holds few rows in memory.
    const int batch = left > 256 ? 256 : static_cast<int>(left);
    sql::RowQueue rows;
    if (!d.fetch(forward, batch, rows)) return;
    if (rows.empty()) {
      d.anchor = forward ? Anchor::End : Anchor::Start;
      break;
    }
    d.positionOn(rows.back());
    left -= static_cast<int64_t>(rows.size());
    if (static_cast<int>(rows.size()) < batch) {
      d.anchor = forward ? Anchor::End : Anchor::Start;
      break;
    }
  }
  clearError();
}

int64_t DataFile::nextSkipping(const NumberTest& passOver) {
  impl_->invariants();
  return impl_->walkNumbers(passOver);
}

void DataFile::expectReads(int n) {
  impl_->expected = n < 0 ? 0 : n;
  clearError();
}

// --- Reading ----------------------------------------------------------------------------------

void DataFile::get(Key key) {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (!d.validKey(key)) {
    d.badKey(key);
    return;
  }
  const std::vector<sql::Value> v = d.keyFromBuffer(key, false);
  if (d.outOfKey(key, v)) {
    fail(err::RecordNotFound, "Record Not Found");
    return;
  }
  sql::Statement* s = d.cached(d.keySlot(d.slots.getByKey, key), [&] {
    return "SELECT " + d.selectList() + " FROM " + d.table() + d.where(key, d.equalTo(key, 1)) +
           " ORDER BY rec LIMIT 1";
  });
  if (!s) return;
  for (size_t c = 0; c < v.size(); ++c) s->bind(static_cast<int>(c) + 1, v[c]);
  // The order stays the one last set; the position in it moves to the record read.
  d.takeGot(*s);
}

void DataFile::get(int32_t recordNumber) {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (recordNumber == 0) {  // no record is current
    d.last = 0;
    clearError();
    return;
  }
  sql::Statement* s = d.byNumberStmt();
  if (!s) return;
  s->bindInt(1, recordNumber);
  d.takeGot(*s);
}

int32_t DataFile::pointer() const { return impl_->last; }
int64_t DataFile::recordsRead() const { return impl_->recordsRead; }

int32_t DataFile::records() {
  Impl& d = *impl_;
  if (!d.enter()) return 0;
  // The file keeps its count (one row, whatever the size of the file); a browse table asks at
  // every pass, so the count read is kept until this file writes or the change counter shows
  // another connection's commit. A file without a kept count is counted instead.
  uint32_t now = 0;
  const bool versioned = d.mode == Mode::Exclusive || d.changeCounter(now);
  // A count taken inside a transaction that SQLite has undone since counted its adds.
  if (!versioned || !d.countKnown || d.tx().txnLost() || !d.unchangedSince(d.countVersion)) {
    sql::Statement* s = d.stmt(d.countInFile ? "SELECT records FROM " + sql::quoted(d.schema) + ".tally"
                                             : "SELECT count(*) FROM " + d.table());
    if (!s) return 0;
    sql::ResetOnExit done(*s);
    const int rc = s->step();
    if (rc != SQLITE_ROW) {
      d.sqlFail(rc);
      return 0;
    }
    d.count = clampTo<int32_t>(s->columnInt(0));
    d.countVersion = now;
    d.countKnown = versioned;
  }
  clearError();
  return d.count;
}

// --- Writing ----------------------------------------------------------------------------------

void DataFile::add() {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (d.encrypted() && !d.ensureKey()) return;
  d.dropAhead();  // the new record may fall among the rows read ahead
  // An add of one statement (the INSERT and the triggers that count it) is undone whole by
  // SQLite when it fails; one that also takes a deleted number, or writes an owned file's check
  // value, is one step of several statements (a savepoint).
  bool steps = d.encrypted();
  if (!d.beginWrite(steps)) return;
  bool ok = !d.encrypted() || d.storeCheckIfMissing();
  int64_t rec = 0;
  // OR FAIL: SQLite checks every key before it writes any part of the record, so a refused
  // add has written nothing; without the default's undo of a half-done statement the INSERT
  // needs no statement journal (a copy of every page it touches, which the trigger that
  // counts the records would otherwise ask for). An add that fails for a full disk or an I/O
  // error may then undo the writes not yet committed, as the contract allows.
  sql::Statement* ins =
      ok ? d.cached(d.slots.insert,
                    [&] {
                      const std::string cols = d.selectList();
                      std::string params = "?1";
                      const auto n = std::count(cols.begin(), cols.end(), ',') + 1;
                      for (int i = 1; i < n; ++i) params += ", ?" + std::to_string(i + 1);
                      return "INSERT OR FAIL INTO " + d.table() + "(" + cols + ") VALUES (" + params + ")";
                    })
         : nullptr;
  ok = ins != nullptr;
  if (ok && schema::reusesNumbers(d.layout)) {
    // The lowest number given up by a delete, else one past the highest: the number SQLite
    // gives a row added without one (a file that reuses numbers has no AUTOINCREMENT), so
    // only an owned file, which seals each record with its number, asks for it first.
    for (;;) {
      sql::Statement* lowest =
          d.cached(d.slots.lowestFreed, [&] { return "SELECT rec FROM " + d.freedTable() + " ORDER BY rec LIMIT 1"; });
      sql::Statement* highest = !d.encrypted() ? nullptr : d.cached(d.slots.highest, [&] {
        return "SELECT coalesce(max(rec), 0) + 1 FROM " + d.table();
      });
      sql::Statement* take =
          d.cached(d.slots.takeFreed, [&] { return "DELETE FROM " + d.freedTable() + " WHERE rec = ?1"; });
      if (!lowest || (d.encrypted() && !highest) || !take) {
        ok = false;
        break;
      }
      int rc;
      {
        sql::ResetOnExit done(*lowest);
        rc = lowest->step();
        if (rc == SQLITE_ROW) rec = lowest->columnInt(0);
      }
      if (rc == SQLITE_ROW && !steps) {
        if (!d.runCached(d.slots.savepoint, "SAVEPOINT write")) {
          ok = false;
          break;
        }
        steps = true;
      }
      if (rc == SQLITE_ROW) {
        sql::ResetOnExit done(*take);
        take->bindInt(1, rec);
        rc = take->step();
      } else if (rc == SQLITE_DONE && d.encrypted()) {
        sql::ResetOnExit done(*highest);
        rc = highest->step();
        if (rc == SQLITE_ROW) rec = highest->columnInt(0);
        rc = rc == SQLITE_ROW ? SQLITE_DONE : rc;
      } else if (rc == SQLITE_DONE) {
        rec = 0;  // numbered by SQLite
      }
      if (rc != SQLITE_DONE) {
        ok = d.sqlFail(rc);
        break;
      }
      if (rec > std::numeric_limits<int32_t>::max()) {
        ok = fail(err::DiskError, std::string("No Record Numbers Left: ") + d.layout.fileName);
        break;
      }
      sql::ResetOnExit done(*ins);
      if (rec > 0) ins->bindInt(1, rec);
      else ins->bindNull(1);
      d.bindRecord(*ins, 2, rec);
      rc = ins->step();
      if (rc == SQLITE_DONE && rec == 0) {
        rec = sqlite3_last_insert_rowid(d.db);
        ok = d.withinLongs(rec, steps);
      }
      if (rc == SQLITE_DONE) break;
      // A number that another tool used meanwhile: take the next free one.
      if (rc == SQLITE_CONSTRAINT_PRIMARYKEY) continue;
      ok = d.sqlFail(rc);
      break;
    }
  } else if (ok) {
    sql::ResetOnExit done(*ins);
    ins->bindNull(1);
    d.bindRecord(*ins, 2, 0);
    const int rc = ins->step();
    if (rc == SQLITE_DONE) rec = sqlite3_last_insert_rowid(d.db);
    else ok = d.sqlFail(rc);
    if (ok) ok = d.withinLongs(rec, steps);
  }
  if (!d.endWrite(ok, steps)) return;
  d.last = static_cast<int32_t>(rec);
  d.keepImage(d.last);
  clearError();
}

void DataFile::put() {
  Impl& d = *impl_;
  if (!d.enter()) return;
  d.held = false;  // a put ends a hold, whatever its outcome
  if (d.last == 0) {
    d.settle(true);
    fail(err::RecordNotFound, "Record Not Found");
    return;
  }
  if (d.encrypted() && !d.ensureKey()) {
    const int code = errorCode();
    const std::string text = errorText();
    if (d.settle(true)) fail(code, text);
    return;
  }
  // Only the fields that differ from the record as read are written, so keys whose fields
  // did not change are left alone. The check value of an owned file may be written too, so
  // that put is then more than one statement.
  const bool steps = d.encrypted();
  if (!d.beginWrite(steps)) return;
  bool ok = !d.encrypted() || d.storeCheckIfMissing();
  const bool knownImage = !d.encrypted() && d.imageRec == d.last &&
                          d.image.size() == d.layout.recordSize + (d.memo ? d.layout.memoSize : 0u);
  // Field indexes; fields.size() stands for the memo. The file's own list, so that a pass that
  // rewrites every record it reads allocates nothing for it.
  std::vector<size_t>& changed = d.changedFields;
  changed.clear();
  if (!d.encrypted()) {
    for (size_t f = 0; f < d.layout.fields.size(); ++f) {
      const FieldDesc& fd = d.layout.fields[f];
      if (knownImage && std::memcmp(d.image.data() + fd.offset, d.record + fd.offset, fd.size) == 0) continue;
      changed.push_back(f);
    }
    // Without a memo buffer the memo is not this file's to change: it is left as stored.
    if (d.layout.memoSize > 0 && d.memo &&
        (!knownImage || std::memcmp(d.image.data() + d.layout.recordSize, d.memo, d.layout.memoSize) != 0))
      changed.push_back(d.layout.fields.size());
    // A record whose key in the current order changes may move among the rows read ahead.
    if (d.order > 0) {
      const KeyDesc& k = d.keyDesc(d.order);
      for (size_t f : changed)
        for (int c = 0; c < k.componentCount; ++c)
          if (k.components[c] == f) d.dropAhead();
    }
  }
  const int recParam = d.encrypted() ? 2 : static_cast<int>(changed.size()) + 1;
  assert(d.layout.fields.size() < 64);
  uint64_t mask = 0;  // which columns the statement sets: its slot among the put statements
  for (size_t f : changed) mask |= uint64_t{1} << f;
  sql::Statement*& slot = d.putSlots[mask];
  if (ok && !slot) {
    // The statement for this set of columns, made once.
    std::string sets;
    if (d.encrypted()) {
      sets = "sealed = ?1";
    } else {
      int i = 1;
      for (size_t f : changed) {
        if (i > 1) sets += ", ";
        sets += (f < d.layout.fields.size() ? schema::column(d.layout.fields[f]) : sql::quoted(d.layout.memoName)) +
                " = ?" + std::to_string(i);
        ++i;
      }
      if (changed.empty()) sets = "rec = rec";  // nothing changed: only whether the record is there
    }
    slot = d.stmt("UPDATE " + d.table() + " SET " + sets + " WHERE rec = ?" + std::to_string(recParam));
  }
  sql::Statement* s = ok ? slot : nullptr;
  ok = s != nullptr;
  if (ok) {
    sql::ResetOnExit done(*s);
    if (d.encrypted()) {
      d.bindRecord(*s, 1, d.last);
    } else {
      int i = 1;
      for (size_t f : changed) {
        if (f < d.layout.fields.size()) s->bind(i, d.fieldValue(d.layout.fields[f], false));
        else s->bindText(i, storage::textOfField(d.memo, d.layout.memoSize));
        ++i;
      }
    }
    s->bindInt(recParam, d.last);
    const int rc = s->step();
    if (rc != SQLITE_DONE) ok = d.sqlFail(rc);
    else if (sqlite3_changes(d.db) == 0) ok = fail(err::RecordNotFound, "Record Not Found");
  }
  if (!d.endWrite(ok, steps)) return;
  if (!d.encrypted()) d.keepImage(d.last);
  clearError();
}

void DataFile::remove() {
  Impl& d = *impl_;
  if (!d.enter()) return;
  d.held = false;  // a delete ends a hold, whatever its outcome
  if (d.last == 0) {
    d.settle(true);
    fail(err::RecordNotFound, "Record Not Found");
    return;
  }
  if (!d.beginWrite(true)) return;
  sql::Statement* del = d.cached(d.slots.erase, [&] { return "DELETE FROM " + d.table() + " WHERE rec = ?1"; });
  bool ok = del != nullptr;
  if (ok) {
    sql::ResetOnExit done(*del);
    del->bindInt(1, d.last);
    const int rc = del->step();
    if (rc != SQLITE_DONE) ok = d.sqlFail(rc);
    else if (sqlite3_changes(d.db) == 0) ok = fail(err::RecordNotFound, "Record Not Found");
  }
  if (ok && schema::reusesNumbers(d.layout)) {
    sql::Statement* freed =
        d.cached(d.slots.keepFreed, [&] { return "INSERT OR IGNORE INTO " + d.freedTable() + "(rec) VALUES (?1)"; });
    ok = freed != nullptr;
    if (ok) {
      sql::ResetOnExit done(*freed);
      freed->bindInt(1, d.last);
      const int rc = freed->step();
      if (rc != SQLITE_DONE) ok = d.sqlFail(rc);
    }
  }
  if (d.endWrite(ok, true)) clearError();
}

bool DataFile::duplicate(int key) {
  Impl& d = *impl_;
  if (!d.enter()) return false;
  if (!d.validKey(key)) {
    d.badKey(key);
    return false;
  }
  clearError();
  if (d.keyDesc(key).attributes & keyattr::Duplicates) return false;
  const std::vector<sql::Value> v = d.keyFromBuffer(key, false);
  if (d.outOfKey(key, v)) return false;
  const int n = static_cast<int>(v.size());
  sql::Statement* s = d.cached(d.keySlot(d.slots.duplicate, key), [&] {
    return "SELECT 1 FROM " + d.table() + d.where(key, d.equalTo(key, 1) + " AND rec <> ?" + std::to_string(n + 1)) +
           " LIMIT 1";
  });
  if (!s) return false;
  sql::ResetOnExit done(*s);
  for (int c = 0; c < n; ++c) s->bind(c + 1, v[static_cast<size_t>(c)]);
  s->bindInt(n + 1, d.last);
  const int rc = s->step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    d.sqlFail(rc);
    return false;
  }
  return rc == SQLITE_ROW;
}

// --- Stations ---------------------------------------------------------------------------------

void DataFile::hold(int seconds) {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (d.held) {
    clearError();
    return;
  }
  Impl& t = d.tx();
  if (!t.txn && !t.begin(timeoutMs(seconds, kSharedBusyMs))) {
    if (errorCode() == err::FileLocked) fail(err::HeldByAnother, std::string("Record Held: ") + d.layout.fileName);
    return;
  }
  d.held = true;
  clearError();
}

void DataFile::release() {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (!d.held) {
    clearError();
    return;
  }
  d.held = false;
  if (d.settle(true)) clearError();
}

void DataFile::lock(int seconds) {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (d.locked) {
    clearError();
    return;
  }
  Impl& t = d.tx();
  if (!t.txn && !t.begin(timeoutMs(seconds, 0))) {
    if (errorCode() == err::FileLocked) fail(err::FileLocked, std::string("File Is Locked: ") + d.layout.fileName);
    return;
  }
  d.locked = true;
  clearError();
}

void DataFile::unlock() {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (!d.locked) {
    clearError();
    return;
  }
  d.locked = false;
  if (d.settle(true)) clearError();
}

// --- Buffering --------------------------------------------------------------------------------

void DataFile::stream() {
  Impl& d = *impl_;
  if (!d.enter()) return;
  Impl& t = d.tx();
  if (t.streaming) {
    clearError();
    return;
  }
  if (!t.txn && !t.begin(kSharedBusyMs)) return;
  t.streaming = true;
  t.pending = 0;
  clearError();
}

void DataFile::streamJoint(DataFile& other) {
  Impl& d = *impl_;
  d.invariants();
  if (d.startJoint(*other.impl_)) clearError();
}

void DataFile::setStreamGroup(int writes) {
  impl_->group = writes < 1 ? 1 : writes;
  clearError();
}

int DataFile::streamGroup() const { return impl_->group; }

void DataFile::flush() {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (d.endBuffering()) clearError();
}

void DataFile::discard() {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (d.discardBuffering()) clearError();
}

void DataFile::bufferKey(int key, double factor) {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (!d.validKey(key)) {
    d.badKey(key);
    return;
  }
  // A larger page cache keeps more of the key's pages in memory: `factor` of the file's size,
  // within 16 and 64 MiB.
  sql::Statement* s = d.stmt("SELECT page_count * page_size FROM pragma_page_count(" + sql::quoted(d.schema) +
                             "), pragma_page_size(" + sql::quoted(d.schema) + ")");
  int64_t bytes = 0;
  if (s) {
    sql::ResetOnExit done(*s);
    if (s->step() == SQLITE_ROW) bytes = s->columnInt(0);
  }
  int64_t kib = static_cast<int64_t>(static_cast<double>(bytes) * (factor > 0 ? factor : 0) / 1024.0);
  kib = kib < 16384 ? 16384 : kib > 65536 ? 65536 : kib;
  d.setCacheKib(kib);
  clearError();
}

void DataFile::unbufferKey(int key) {
  Impl& d = *impl_;
  if (!d.enter()) return;
  if (!d.validKey(key)) {
    d.badKey(key);
    return;
  }
  d.setCacheKib(16384);
  clearError();
}

// --- Buffers ----------------------------------------------------------------------------------

void DataFile::clear(Fill fill) {
  Impl& d = *impl_;
  for (const FieldDesc& f : d.layout.fields) {
    uint8_t* p = d.record + f.offset;
    const bool low = fill == Fill::Lowest, high = fill == Fill::Highest;
    switch (f.type) {
      case VarType::String: std::memset(p, low ? 0x00 : high ? 0xFF : ' ', f.size); break;
      case VarType::Long: reinterpret_cast<Long*>(p)->set(low ? INT32_MIN : high ? INT32_MAX : 0); break;
      case VarType::Short:
        reinterpret_cast<Short*>(p)->set(static_cast<int16_t>(low ? INT16_MIN : high ? INT16_MAX : 0));
        break;
      case VarType::Byte: p[0] = high ? 0xFF : 0; break;
      case VarType::Real: reinterpret_cast<Real*>(p)->set(low ? -DBL_MAX : high ? DBL_MAX : 0.0); break;
      case VarType::Decimal: {
        const int64_t lim = decimalLimit(f.digits);
        encodeDecimal(p, f.size, f.digits, low ? -lim : high ? lim : 0);
        break;
      }
    }
  }
  if (d.memo && d.layout.memoSize > 0) std::memset(d.memo, ' ', d.layout.memoSize);
  clearError();
}

// --- Owner password ---------------------------------------------------------------------------

void DataFile::setOwnerPassword(std::string_view password) {
  Impl& d = *impl_;
  d.keyVerified = false;
  if (!d.secret.setPassword(password)) {
    fail(err::DiskError, std::string("Out Of Memory: ") + d.layout.fileName + ": locked memory for the password");
    return;
  }
  clearError();
}

}  // namespace rt
