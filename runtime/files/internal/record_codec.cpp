/*
 * Moves a record between its fixed-offset byte buffer and SQLite values, in both directions.
 * Reading turns each column into field bytes, narrowing numbers that are too wide; writing and key
 * lookups build values from those same bytes. After a read, the caller keeps an image of the
 * buffers, and a later rewrite is compared with it to find the columns to set. The buffers belong
 * to the caller, so a load overwrites them in place.
 */
#include "runtime/files/internal/record_codec.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>

#include "runtime/files/internal/sqlite_text.h"

namespace rt::storage {
namespace {

// Largest value of `digits` decimal digits: 3 gives 1000 - 1 = 999, and 0 gives 0. The power
// itself must fit in int64_t, so 18 digits is the most it can take.
int64_t decimalLimit(int digits) {
  int64_t v = 1;
  for (int i = 0; i < digits; ++i) v *= 10;
  return v - 1;
}

}  // namespace

void clearRecord(const FileLayout& layout, uint8_t* record, char* memo, Fill fill) {
  for (const FieldDesc& f : layout.fields) {
    uint8_t* p = record + f.offset;
    const bool low = fill == Fill::Lowest, high = fill == Fill::Highest;
    switch (f.type) {
      // All 0xFF is the pattern fieldValue() looks for when it builds a position, so the highest
      // fill and that test must stay in step.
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
  // The memo gets blanks whatever `fill` asks for; it has no lowest or highest form.
  if (memo && layout.memoSize > 0) std::memset(memo, ' ', layout.memoSize);
}

sql::Value RecordCodec::fieldValue(const FieldDesc& f, bool forPosition) const {
  const uint8_t* p = record_ + f.offset;
  switch (f.type) {
    case VarType::String: {
      if (forPosition) {
        // A field of highest values stands beyond every text: SQLite orders blobs after text.
        bool highest = f.size > 0;
        // One byte other than 0xFF makes the field ordinary text again, and a field of size 0
        // never counts as highest.
        for (int i = 0; i < f.size; ++i) highest = highest && p[i] == 0xFF;
        if (highest) return sql::Value::blob(std::string(1, '\xFF'));
      }
      return sql::Value::text(textOfField(reinterpret_cast<const char*>(p), f.size));
    }
    case VarType::Long: return sql::Value::integer(reinterpret_cast<const Long*>(p)->get());
    case VarType::Short: return sql::Value::integer(reinterpret_cast<const Short*>(p)->get());
    case VarType::Byte: return sql::Value::integer(p[0]);
    case VarType::Real: return sql::Value::real(reinterpret_cast<const Real*>(p)->get());
    case VarType::Decimal: return sql::Value::integer(decodeDecimal(p, f.size));
  }
  return {};
}

void RecordCodec::loadField(const FieldDesc& f, const sql::Row& s, int col) {
  uint8_t* p = record_ + f.offset;
  switch (f.type) {
    case VarType::String: {
      const sql::Value& v = s.column(col);
      // Text (or the blob of highest values) as it is held, without a copy.
      const bool asHeld = v.kind == sql::Value::Kind::Text || v.kind == sql::Value::Kind::Blob;
      // `v` outlives the call, so the view into its string stays valid while the field is filled.
      // Other kinds go through the column's text form.
      fieldOfText(asHeld ? std::string_view(v.s) : std::string_view(s.columnText(col)), reinterpret_cast<char*>(p),
                  f.size);
      break;
    }
    case VarType::Long: reinterpret_cast<Long*>(p)->set(clampTo<int32_t>(s.columnInt(col))); break;
    case VarType::Short: reinterpret_cast<Short*>(p)->set(clampTo<int16_t>(s.columnInt(col))); break;
    case VarType::Byte: p[0] = clampTo<uint8_t>(s.columnInt(col)); break;
    case VarType::Real: reinterpret_cast<Real*>(p)->set(s.columnReal(col)); break;
    case VarType::Decimal: {
      const int64_t lim = decimalLimit(f.digits);
      int64_t v = s.columnInt(col);
      // Held to the digits the field declares: with 3 digits, 1200 is stored as 999 and -1200 as
      // -999.
      v = v > lim ? lim : v < -lim ? -lim : v;
      encodeDecimal(p, f.size, f.digits, v);
      break;
    }
  }
}

void RecordCodec::loadFields(const sql::Row& row) {
  for (size_t i = 0; i < layout_.fields.size(); ++i) loadField(layout_.fields[i], row, static_cast<int>(i) + 1);
  if (layout_.memoSize > 0 && memo_)
    fieldOfText(row.columnText(static_cast<int>(layout_.fields.size()) + 1), memo_, layout_.memoSize);
}

// Parameters must follow the layout's order. With `first` 2, three fields and a memo, the fields
// take 2 to 4, the memo 5, and 6 is returned.
int RecordCodec::bindFields(sql::Statement& s, int first) const {
  int i = first;
  for (const FieldDesc& f : layout_.fields) s.bind(i++, fieldValue(f, false));
  if (layout_.memoSize > 0) {
    // The memo's parameter is used up even without a buffer, so the indexes after it do not shift;
    // the column then gets empty text.
    if (memo_)
      s.bindText(i, textOfField(memo_, layout_.memoSize));
    else
      s.bindText(i, "");
    ++i;
  }
  return i;
}

// The memo index needs a memo buffer; changedFields() lists it only when there is one.
void RecordCodec::bindField(sql::Statement& s, int index, size_t f) const {
  if (f < layout_.fields.size())
    s.bind(index, fieldValue(layout_.fields[f], false));
  else
    s.bindText(index, textOfField(memo_, layout_.memoSize));
}

// Keys are numbered from 1, and `key` is not checked here. Values come in component order, the
// order in which getByKey() binds them.
std::vector<sql::Value> RecordCodec::keyFromBuffer(int key, bool forPosition) const {
  std::vector<sql::Value> v;
  const KeyDesc& k = layout_.keys[static_cast<size_t>(key - 1)];
  for (int c = 0; c < k.componentCount; ++c) v.push_back(fieldValue(layout_.fields[k.components[c]], forPosition));
  return v;
}

std::vector<sql::Value> RecordCodec::keyFromRow(int key, const sql::Row& s) const {
  std::vector<sql::Value> v;
  const KeyDesc& k = layout_.keys[static_cast<size_t>(key - 1)];
  // Components are field indexes, and column 0 holds the record number, hence the 1 added.
  for (int c = 0; c < k.componentCount; ++c) v.push_back(s.column(k.components[c] + 1));
  return v;
}

// One filled component keeps the record in the key: empty text with 0 is left out, empty text with
// 5 is not. A null counts as empty, a blob as filled.
bool RecordCodec::outOfKey(int key, const std::vector<sql::Value>& v) const {
  if (!(layout_.keys[static_cast<size_t>(key - 1)].attributes & keyattr::Optional)) return false;
  for (const sql::Value& x : v) {
    if (x.kind == sql::Value::Kind::Text && !x.s.empty()) return false;
    if (x.kind == sql::Value::Kind::Integer && x.i != 0) return false;
    if (x.kind == sql::Value::Kind::Real && x.d != 0) return false;
    if (x.kind == sql::Value::Kind::Blob) return false;
  }
  return true;
}

// Layout of the image: the record's bytes, then the memo's, which is where changedFields() looks
// for them.
void RecordCodec::keepImage(int32_t rec) {
  image_.assign(record_, record_ + layout_.recordSize);
  if (memo_ && layout_.memoSize > 0) image_.insert(image_.end(), memo_, memo_ + layout_.memoSize);
  imageRec_ = rec;
}

const std::vector<size_t>& RecordCodec::changedFields(int32_t rec) {
  // The size test keeps the comparisons below from reading past an image that was dropped.
  const bool knownImage = imageRec_ == rec && image_.size() == layout_.recordSize + (memo_ ? layout_.memoSize : 0u);
  changed_.clear();
  for (size_t f = 0; f < layout_.fields.size(); ++f) {
    const FieldDesc& fd = layout_.fields[f];
    // Raw bytes are compared, not values, so nothing is decoded.
    if (knownImage && std::memcmp(image_.data() + fd.offset, record_ + fd.offset, fd.size) == 0) continue;
    changed_.push_back(f);
  }
  // Without a memo buffer the memo is not this file's to change: it is left as stored.
  if (layout_.memoSize > 0 && memo_ &&
      (!knownImage || std::memcmp(image_.data() + layout_.recordSize, memo_, layout_.memoSize) != 0))
    changed_.push_back(layout_.fields.size());
  // The next call clears and refills this list, so the reference is good only until then.
  return changed_;
}

}  // namespace rt::storage
