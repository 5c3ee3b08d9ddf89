// What the two back ends of a DataFile have in common: the state of an open file (its mode,
// position, holds, locks, buffered and joint writing, the owner key and the kept count) and
// the state machine of its transactions (sqlite_backend.h draws it). Each back end gives the
// primitives of its store: taking, committing and rolling back the write transaction, telling
// whether the store undid it, dropping the rows read ahead, and lending its connection to a
// joint guest. How long a write waits for another station, and how a hold keeps the others
// out, are the back end's own (a busy wait, a table lock): the state machine only says when.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/internal/backend.h"
#include "runtime/files/internal/owner_crypto.h"
#include "runtime/files/internal/record_codec.h"

namespace rt::storage {

// How long a write waits for another station's write, hold or lock before giving up.
constexpr int kWriteWaitMs = 5000;

enum class Mode { Closed, Exclusive, Shared };
enum class Anchor { Start, End, At };

class TransactingBackend : public Backend {
 public:
  TransactingBackend(const FileLayout& l, void* rec, char* m) : Backend(l, rec, m), codec(l, record, m) {}

  bool enter() override;
  bool isOpen() const override { return mode != Mode::Closed; }
  void open(bool exclusive) override;
  bool close() override;
  void position(int key, Place place, int32_t recordNumber) override;
  void skip(int32_t n) override;
  int32_t pointer() const override { return last; }
  int64_t recordsRead() const override { return recordsReadCount; }

  // The frame of a write is the same on every store (the owner key, the rows read ahead, the
  // step begun and ended, an owned file's check value, the image kept); its statements are
  // each back end's (the write's primitives below).
  void add() final;
  void put() final;
  void remove() final;

  void hold(int seconds) override;
  void release() override;
  void lock(int seconds) override;
  void unlock() override;
  void stream() override;
  void flush() override;
  void discard() override;
  void streamJoint(Backend& other) override;
  void setStreamGroup(int writes) override;
  int streamGroup() const override { return group; }
  void setOwnerPassword(std::string_view password) override;

 protected:
  RecordCodec codec;
  Mode mode = Mode::Closed;

  int order = 0;  // 0 physical, k >= 1 the k-th key
  Anchor anchor = Anchor::Start;
  std::vector<sql::Value> at;  // key values of the position (Anchor::At)
  int64_t nextAfter = 0, prevBefore = 0;
  int32_t last = 0;

  // The transaction lives on the connection's owner (tx()): this file, or the joint host.
  bool txn = false, streaming = false;
  uint64_t txSerial = 0;  // counts the write transactions begun, so that each is told apart
  int pending = 0, group = DataFile::DefaultStreamGroup;
  bool held = false, locked = false;
  TransactingBackend* host = nullptr;   // on a joint guest: the file whose connection it uses
  TransactingBackend* guest = nullptr;  // on a joint host

  OwnerSecret secret;
  bool keyVerified = false;

  // The record count as last read; `countKnown` false until it is read again.
  int32_t count = 0;
  bool countKnown = false;
  // Records read into the buffers (next, previous, get) since the DataFile was made.
  int64_t recordsReadCount = 0;

  // --- The store's primitives --------------------------------------------------------------
  // Begins this file's write transaction, waiting at most `ms` for another station;
  // `lockTable` (a hold or a lock is in it) also keeps the others from writing until it ends,
  // where the store needs telling.
  virtual bool begin(int ms, bool lockTable) = 0;
  // On failure the transaction is undone and the error recorded.
  virtual bool commit() = 0;
  virtual void rollback() = 0;
  // The transaction this file began is gone: the store undid it by itself.
  virtual bool txnLost() const = 0;
  virtual void dropAhead() = 0;
  // Reads past up to `n` records (`got` of them) in the direction and puts the position on
  // the last; false (error recorded) when they could not be read.
  virtual bool skipOver(bool forward, int n, int& got) = 0;
  // Joint writing: whether `g` (of this back end's kind) can be a guest of this file, how it
  // is given this file's connection, and how it takes its own back (false, error recorded,
  // when it could not).
  virtual bool canJoin(const TransactingBackend& g) const = 0;
  virtual bool lendConnection(TransactingBackend& g) = 0;
  virtual bool takeConnectionBack(TransactingBackend& g) = 0;
  // The owner key's entries of the file's header: `kind` "salt" or "check".
  virtual bool readHeaderBlob(const char* kind, std::string& out, bool& found) = 0;
  virtual bool storeCheck(const std::string& check) = 0;
  // Opening and closing: the connection opened in mode `m` (its layout checked), and let go.
  virtual bool openConnection(Mode m, bool checkKeys) = 0;
  // Each closeConnection() ends in markClosed().
  virtual void closeConnection() = 0;
  // At close: the write transaction still open on the connection is committed; the failure
  // is recorded only while `ok` (an earlier one outlives it). The result: `ok` and that.
  virtual bool commitLeftOpen(bool ok) = 0;

  // --- The write's primitives ---------------------------------------------------------------
  // A write begun and ended as one step of the transaction it is in; `steps`: it may take
  // more than one statement, which must be undone together when it fails.
  virtual bool beginWrite(bool steps) = 0;
  virtual bool endWrite(bool ok, bool steps) = 0;
  // Adds the buffer under the number the file gives (`rec`); `steps` is set when taking that
  // number made the add more than one statement.
  virtual bool insertNumbered(bool& steps, int64_t& rec) = 0;
  // Rewrites record `last`: the fields `changed` (an owned file's record whole, sealed).
  virtual bool rewriteRecord(const std::vector<size_t>& changed) = 0;
  // Deletes record `last`, with what its number becomes; `removalSteps` whether that is more
  // than one statement.
  virtual bool removeRecord() = 0;
  virtual bool removalSteps() const = 0;

  // --- The state machine (transacting_backend.cpp) -----------------------------------------
  // An owned file: its records are kept sealed.
  bool encrypted() const;
  bool notOpen();
  void markClosed();
  // The invariants of the states both back ends keep (sqlite_backend.h).
  void checkStates();
  TransactingBackend& tx() { return host ? *host : *this; }
  bool anyHeldOrLocked() const { return held || locked || (guest && (guest->held || guest->locked)); }
  bool groupCommitIfDue();
  void forgetUndone();
  void forgetKept(bool undone);
  void recoverLostTxn();
  bool settle(bool ok);
  void takeWrites(bool& taken, int waitMs, int refusedCode, const char* refusedText);
  void giveWritesBack(bool& taken);
  bool startJoint(TransactingBackend& g);
  bool endJoint(bool keep = true);
  bool endBuffering();
  bool discardBuffering();
  bool ensureKey();
  // The start of a put or a delete: it ends a hold, whatever its outcome, and needs a record
  // read; an owned file's put needs the key, else the hold it ended is settled.
  bool rewriting();
  bool keyForRewrite();
  // A put that changes `changed` (field indexes; fields.size() the memo): a record whose key
  // in the current order changes may move among the rows read ahead.
  void dropAheadIfKeyMoves(const std::vector<size_t>& changed);
  bool storeCheckIfMissing();
};

}  // namespace rt::storage
