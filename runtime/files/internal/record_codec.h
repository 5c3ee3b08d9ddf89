// The record codec: a record buffer's fields as SQLite column values and back, the key values
// of a record, and the image of the record as last read or written (what a put compares with).
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/files/datafile.h"
#include "runtime/files/internal/sqlite_db.h"

namespace rt::storage {

// `v` within the range of T: a column may hold a value wider than the field it is read into.
template <class T>
T clampTo(int64_t v) {
  if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// Fills the buffers with blanks and zeros, the lowest or the highest values.
void clearRecord(const FileLayout& layout, uint8_t* record, char* memo, Fill fill);

class RecordCodec {
 public:
  RecordCodec(const FileLayout& layout, uint8_t* record, char* memo) : layout_(layout), record_(record), memo_(memo) {}

  // The field's value as a column holds it; `forPosition`: as a position compares it (a field
  // of highest values stands beyond every text).
  sql::Value fieldValue(const FieldDesc& f, bool forPosition) const;
  // Fills the fields and the memo from a row whose columns follow the record number (column 0)
  // in the layout's order.
  void loadFields(const sql::Row& row);
  // Binds the fields and the memo from parameter `first` on; returns the next free index.
  int bindFields(sql::Statement& s, int first) const;
  // Binds field `f` (fields.size(): the memo) as parameter `index`.
  void bindField(sql::Statement& s, int index, size_t f) const;

  // Key values of the buffer, and of a row of whole records.
  std::vector<sql::Value> keyFromBuffer(int key, bool forPosition) const;
  std::vector<sql::Value> keyFromRow(int key, const sql::Row& row) const;
  // Whether a record with these key values is left out of an optional key.
  bool outOfKey(int key, const std::vector<sql::Value>& values) const;

  // The record as last read or written (`rec` its number), so that a put writes only the
  // fields that changed (and leaves the keys it does not touch alone).
  void keepImage(int32_t rec);
  void forgetImage() { imageRec_ = 0; }
  void dropImage() {
    image_.clear();
    imageRec_ = 0;
  }
  // The fields that differ from the image of record `rec` (all of them when the image is of
  // another record); fields.size() stands for the memo, which is left out without a memo
  // buffer. The list is the codec's own, so that a pass that rewrites every record it reads
  // allocates nothing for it.
  const std::vector<size_t>& changedFields(int32_t rec);

 private:
  void loadField(const FieldDesc& f, const sql::Row& row, int col);

  const FileLayout& layout_;
  uint8_t* record_;
  char* memo_;
  std::vector<uint8_t> image_;
  int32_t imageRec_ = 0;
  std::vector<size_t> changed_;
};

}  // namespace rt::storage
