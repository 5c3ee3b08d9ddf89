// The SQL text of a data file's record operations: the column lists, the key conditions and
// orders, and the seek statements that find the records after or before a position. Built once
// per statement (the statements are cached); `schema` is the database the file is in on the
// connection in use ("main", or "joint" while it borrows another file's connection).
#pragma once
#include <string>
#include <vector>

#include "runtime/files/datafile.h"

namespace rt::storage {

// The seek statements of one order. Each takes a row limit as its last parameter.
enum SeekKind { FromEnd, ByNumber, SameValue, Beyond, kSeekKinds };

struct KeySql {
  const FileLayout& layout;
  std::string schema = "main";

  std::string table() const;
  std::string freedTable() const;
  std::string headerTable() const;

  const KeyDesc& keyDesc(int key) const { return layout.keys[static_cast<size_t>(key - 1)]; }

  // The record number, then the columns a record is read from and written to.
  std::string selectList() const;
  // The record number and order `order`'s key columns: the columns of a row of numbers, which
  // the key's index covers.
  std::string numberList(int order) const;
  // " WHERE cond" with the condition of an optional key added ("" when there is neither).
  std::string where(int key, const std::string& cond) const;
  // The key's columns equal to parameters from `firstParam` on.
  std::string equalTo(int key, int firstParam) const;
  // The key's order (physical for 0), then the record number, and the row limit.
  std::string orderBy(int key, bool forward, int limitParam) const;
  // The records after (forward) or before a position in order `order`.
  std::string seek(int order, SeekKind kind, bool forward, bool numbersOnly) const;

  std::string byNumber() const;            // the record numbered ?1
  std::string getByKey(int key) const;     // the first record of the key's value
  std::string duplicateOf(int key) const;  // another record of a unique key's value
  std::string insert() const;              // a record, numbered ?1 (NULL: by SQLite)
  std::string update(const std::vector<size_t>& changed, bool sealed, int recParam) const;
  // The same fields of `records` records set to one set of values (parameters 1 to the number of
  // fields), the records numbered by the parameters after them.
  std::string updateAll(const std::vector<size_t>& changed, int records) const;
  std::string erase() const;  // the record numbered ?1

 private:
  std::string setList(const std::vector<size_t>& changed, bool sealed) const;
};

}  // namespace rt::storage
