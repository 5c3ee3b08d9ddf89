// The byte layout of every field of every file, as the other programs of the system share it.
#include "data/layouts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "data/files.h"

namespace {

using rt::VarType;

// One expected field, compared with the layout's field at the same index, so the rows of a file
// must stand in record order. The name is a bare pointer, so its text has to outlive the row.
struct FieldRow {
  const char* name;
  VarType type;
  // Offset and size count bytes. The Decimal rows take digits / 2 + 1 bytes in integer division,
  // so 5 digits fill 3 bytes and 11 digits fill 6; rows of other types carry 0 digits and 0
  // decimals.
  int offset, size, digits, decimals;
};

struct FileRow {
  const rt::FileLayout* layout;
  const char* fileName;
  const char* prefix;
  int recordSize;
  int attributes;
  const char* memoName;
  // A memo name does not imply a memo size: the rows of TERMS.DAT, TRANSACT.DAT, MESSAGES.DAT and
  // ROLL_UP.DAT name MEMO with size 0, and only CLIENTS.DAT has 300.
  int memoSize;
  std::vector<FieldRow> fields;
};

constexpr auto S = VarType::String, L = VarType::Long, D = VarType::Decimal, R = VarType::Real, H = VarType::Short;

// Builds the rows for LOG, ARC and ROL, which share one shape under different prefixes. Without
// the one-byte POSTED field at offset 79 the record shrinks from 80 bytes to 79, the size expected
// of ARCHIVE.DAT.
std::vector<FieldRow> logFields(const std::string& p, bool posted) {
  static std::vector<std::string> names;  // keeps the c_str()s alive
  std::vector<FieldRow> rows;
  const std::pair<const char*, FieldRow> shape[] = {
      {"PROJECT", {nullptr, S, 0, 6, 0, 0}}, {"CLIENT", {nullptr, S, 6, 6, 0, 0}},
      {"DATE", {nullptr, L, 12, 4, 0, 0}},   {"HOURS", {nullptr, D, 16, 3, 5, 2}},
      {"JOB", {nullptr, S, 19, 50, 0, 0}},   {"STATUS", {nullptr, S, 69, 1, 0, 0}},
      {"RATE", {nullptr, D, 70, 4, 7, 2}},   {"TOTAL", {nullptr, D, 74, 5, 9, 2}},
      {"POSTED", {nullptr, S, 79, 1, 0, 0}}};
  // The rows point into these strings, and a vector that grows moves them and leaves the pointers
  // dangling. One pass through the table adds 9 + 8 + 9 = 26 names; the total must stay within the
  // capacity while rows are in use.
  names.reserve(100);
  for (const auto& [n, row] : shape) {
    if (!posted && std::strcmp(n, "POSTED") == 0) continue;
    names.push_back(p + ":" + n);
    // The shape holds null names, so each row is copied and then pointed at the prefixed name kept
    // in the vector, for example LOG:DATE.
    FieldRow r = row;
    r.name = names.back().c_str();
    rows.push_back(r);
  }
  return rows;
}

TEST(DataLayouts, EveryFieldOfEveryFileHasItsSharedOffsetAndSize) {
  const std::vector<FileRow> files = {
      {&data::TF_LAYOUT,
       "TagFile_.DAT",
       "TF_",
       15,
       0xA0,
       "",
       0,
       {{"TF_:USR", L, 0, 4, 0, 0},
        {"TF_:TBL", H, 4, 2, 0, 0},
        {"TF_:PTR", L, 6, 4, 0, 0},
        {"TF_:VAL", S, 10, 5, 0, 0}}},
      {&data::LOG_LAYOUT, "LOG.DAT", "LOG", 80, 0xA0, "", 0, logFields("LOG", true)},
      {&data::PRJ_LAYOUT,
       "PROJECTS.DAT",
       "PRJ",
       70,
       0xA0,
       "",
       0,
       {{"PRJ:CODE", S, 0, 6, 0, 0},
        {"PRJ:DESCRIPTION", S, 6, 30, 0, 0},
        {"PRJ:CLIENT", S, 36, 6, 0, 0},
        {"PRJ:RATE", D, 42, 4, 7, 2},
        {"PRJ:TOTAL", D, 46, 6, 11, 2},
        {"PRJ:STATUS", S, 52, 8, 0, 0},
        {"PRJ:REFER", S, 60, 10, 0, 0}}},
      {&data::PRI_LAYOUT,
       "PRINTER.DAT",
       "PRI",
       21,
       0xA0,
       "",
       0,
       {{"PRI:BOLD1", S, 0, 2, 0, 0},
        {"PRI:BOLD2", S, 2, 2, 0, 0},
        {"PRI:COMP1", S, 4, 2, 0, 0},
        {"PRI:COMP2", S, 6, 2, 0, 0},
        {"PRI:RESET1", S, 8, 2, 0, 0},
        {"PRI:RESET2", S, 10, 2, 0, 0},
        {"PRI:VIEWER", S, 12, 8, 0, 0},
        {"PRI:SINGLEMULTI", S, 20, 1, 0, 0}}},
      {&data::OWN_LAYOUT,
       "OWNER.DAT",
       "OWN",
       186,
       0xA6,
       "",
       0,
       {{"OWN:NAME", S, 0, 25, 0, 0},
        {"OWN:COMPANY", S, 25, 25, 0, 0},
        {"OWN:ADDRESS", S, 50, 30, 0, 0},
        {"OWN:CITY", S, 80, 18, 0, 0},
        {"OWN:STATE", S, 98, 2, 0, 0},
        {"OWN:ZIP", R, 100, 8, 0, 0},
        {"OWN:RESERVED", L, 108, 4, 0, 0},
        {"OWN:TITLE", S, 112, 65, 0, 0},
        {"OWN:CODE_NO", L, 177, 4, 0, 0},
        {"OWN:TAX", L, 181, 4, 0, 0},
        {"OWN:SM", S, 185, 1, 0, 0}}},
      {&data::ARC_LAYOUT, "ARCHIVE.DAT", "ARC", 79, 0xA0, "", 0, logFields("ARC", false)},
      {&data::STA_LAYOUT, "STATUS.DAT", "STA", 8, 0xA0, "", 0, {{"STA:STATUS", S, 0, 8, 0, 0}}},
      {&data::CLI_LAYOUT,
       "CLIENTS.DAT",
       "CLI",
       181,
       0x88,
       "MEMO",
       300,
       {{"CLI:CODE", S, 0, 6, 0, 0},
        {"CLI:NAME", S, 6, 30, 0, 0},
        {"CLI:AC", D, 36, 2, 3, 0},
        {"CLI:PHONE_NUMB", D, 38, 4, 7, 0},
        {"CLI:STREET", S, 42, 30, 0, 0},
        {"CLI:ADDRESS2", S, 72, 30, 0, 0},
        {"CLI:CITY", S, 102, 15, 0, 0},
        {"CLI:STATE", S, 117, 2, 0, 0},
        {"CLI:ZIP", L, 119, 4, 0, 0},
        {"CLI:ZIP4", L, 123, 4, 0, 0},
        {"CLI:STATUS", S, 127, 6, 0, 0},
        {"CLI:LASTDTE", L, 133, 4, 0, 0},
        {"CLI:CALLBACK", L, 137, 4, 0, 0},
        {"CLI:ATTENTION", S, 141, 25, 0, 0},
        {"CLI:RATE", D, 166, 4, 7, 2},
        {"CLI:TERMS", S, 170, 2, 0, 0},
        {"CLI:BALANCE", D, 172, 5, 9, 2},
        {"CLI:TAX_ID", L, 177, 4, 0, 0}}},
      {&data::TER_LAYOUT,
       "TERMS.DAT",
       "TER",
       32,
       0xA0,
       "MEMO",
       0,
       {{"TER:TERM", S, 0, 7, 0, 0}, {"TER:DESCRIPTION", S, 7, 25, 0, 0}}},
      {&data::TRA_LAYOUT,
       "TRANSACT.DAT",
       "TRA",
       64,
       0xA0,
       "MEMO",
       0,
       {{"TRA:TRANS_NUMBER", R, 0, 8, 0, 0},
        {"TRA:DATE", L, 8, 4, 0, 0},
        {"TRA:CLIENT", S, 12, 6, 0, 0},
        {"TRA:AMOUNT", D, 18, 5, 9, 2},
        {"TRA:STATUS", S, 23, 1, 0, 0},
        {"TRA:DESCRIPTION", S, 24, 40, 0, 0}}},
      {&data::MES_LAYOUT,
       "MESSAGES.DAT",
       "MES",
       50,
       0xA0,
       "MEMO",
       0,
       {{"MES:REMIT", S, 0, 20, 0, 0}, {"MES:THANKS", S, 20, 30, 0, 0}}},
      {&data::ROL_LAYOUT, "ROLL_UP.DAT", "ROL", 80, 0xA0, "MEMO", 0, logFields("ROL", true)},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.fileName);
    const rt::FileLayout& l = *f.layout;
    EXPECT_STREQ(l.fileName, f.fileName);
    EXPECT_STREQ(l.prefix, f.prefix);
    EXPECT_EQ(l.recordSize, f.recordSize);
    EXPECT_EQ(l.attributes, f.attributes);
    EXPECT_STREQ(l.memoName, f.memoName);
    EXPECT_EQ(l.memoSize, f.memoSize);
    // Stops the test on a wrong field count, because the loop below uses the expected count to
    // index the layout's fields.
    ASSERT_EQ(l.fields.size(), f.fields.size());
    // First byte not yet covered by a field. Each field must begin exactly there: PRJ:CODE covers
    // bytes 0 to 5, so PRJ:DESCRIPTION has to start at 6.
    int end = 0;
    for (size_t i = 0; i < f.fields.size(); ++i) {
      const auto& want = f.fields[i];
      const auto& got = l.fields[i];
      SCOPED_TRACE(want.name);
      EXPECT_STREQ(got.name, want.name);
      EXPECT_EQ(got.type, want.type);
      EXPECT_EQ(got.offset, want.offset);
      EXPECT_EQ(got.size, want.size);
      EXPECT_EQ(got.digits, want.digits);
      EXPECT_EQ(got.decimals, want.decimals);
      // TRA:TRANS_NUMBER has exactly 16 characters with its prefix and colon, so it sits at the
      // limit.
      EXPECT_LE(std::strlen(got.name), 16u) << "header entries hold 16-character names";
      EXPECT_EQ(got.offset, end) << "fields are packed without gaps";
      end = got.offset + got.size;
    }
    // Together with the gap check this shows that the fields fill the whole record: the last field
    // of CLIENTS.DAT ends at 177 + 4 = 181, its record size.
    EXPECT_EQ(end, f.recordSize);
  }
}

// One expected key. Components are given as field names in key order, not as indexes, so a row
// stays readable and still catches an index that points at the wrong field.
struct KeyRow {
  const rt::FileLayout* layout;
  int number;  // the key number constant
  const char* name;
  int attributes;
  std::vector<const char*> components;
};

TEST(DataLayouts, KeysHaveTheirComponentsAndAttributes) {
  const std::vector<KeyRow> keys = {
      {&data::TF_LAYOUT, data::TF_PTRKEY, "TF_:PTRKEY", 0x60, {"TF_:USR", "TF_:TBL", "TF_:PTR"}},
      {&data::TF_LAYOUT, data::TF_VALKEY, "TF_:VALKEY", 0x70, {"TF_:USR", "TF_:TBL", "TF_:VAL"}},
      {&data::LOG_LAYOUT, data::LOG_LOG_KEY, "LOG:LOG_KEY", 0x30, {"LOG:DATE"}},
      {&data::LOG_LAYOUT, data::LOG_CLIENT_KEY, "LOG:CLIENT_KEY", 0x30, {"LOG:CLIENT", "LOG:DATE", "LOG:PROJECT"}},
      {&data::LOG_LAYOUT, data::LOG_PROJEXT_KEY, "LOG:PROJEXT_KEY", 0x30, {"LOG:PROJECT"}},
      {&data::LOG_LAYOUT, data::LOG_ALL_KEY, "LOG:ALL_KEY", 0x30, {"LOG:CLIENT", "LOG:PROJECT"}},
      {&data::PRJ_LAYOUT, data::PRJ_PRJ_KEY, "PRJ:PRJ_KEY", 0x20, {"PRJ:CODE"}},
      {&data::ARC_LAYOUT, data::ARC_LOG_KEY, "ARC:LOG_KEY", 0x30, {"ARC:DATE"}},
      {&data::ARC_LAYOUT, data::ARC_CLIENT_KEY, "ARC:CLIENT_KEY", 0x30, {"ARC:CLIENT", "ARC:DATE", "ARC:PROJECT"}},
      {&data::ARC_LAYOUT, data::ARC_PROJEXT_KEY, "ARC:PROJEXT_KEY", 0x30, {"ARC:DATE", "ARC:PROJECT", "ARC:CLIENT"}},
      {&data::ARC_LAYOUT, data::ARC_CLIDATE_KEY, "ARC:CLIDATE_KEY", 0x30, {"ARC:CLIENT", "ARC:DATE"}},
      {&data::STA_LAYOUT, data::STA_K1, "STA:K1", 0x00, {"STA:STATUS"}},
      {&data::CLI_LAYOUT, data::CLI_CODE_KEY, "CLI:CODE_KEY", 0x60, {"CLI:CODE"}},
      {&data::CLI_LAYOUT, data::CLI_CALLBACK_KEY, "CLI:CALLBACK_KEY", 0x70, {"CLI:CALLBACK"}},
      {&data::TER_LAYOUT, data::TER_TER_KEY, "TER:TER_KEY", 0x20, {"TER:TERM"}},
      {&data::TRA_LAYOUT, data::TRA_NUMBER, "TRA:NUMBER", 0x20, {"TRA:TRANS_NUMBER"}},
      {&data::ROL_LAYOUT, data::ROL_LOG_KEY, "ROL:LOG_KEY", 0x30, {"ROL:DATE"}},
      {&data::ROL_LAYOUT, data::ROL_CLIENT_KEY, "ROL:CLIENT_KEY", 0x30, {"ROL:CLIENT", "ROL:DATE", "ROL:PROJECT"}},
      {&data::ROL_LAYOUT, data::ROL_PROJEXT_KEY, "ROL:PROJEXT_KEY", 0x30, {"ROL:PROJECT"}},
      {&data::ROL_LAYOUT, data::ROL_ALL_KEY, "ROL:ALL_KEY", 0x30, {"ROL:CLIENT", "ROL:PROJECT"}},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    // Key numbers count from 1 and the list from 0, so key 1 is keys[0]. Both bounds are asserted
    // first, because the lookup below would otherwise read outside the list.
    ASSERT_GE(k.number, 1);
    ASSERT_LE(static_cast<size_t>(k.number), k.layout->keys.size());
    const rt::KeyDesc& key = k.layout->keys[static_cast<size_t>(k.number - 1)];
    EXPECT_STREQ(key.name, k.name);
    EXPECT_EQ(key.attributes, k.attributes);
    // The count has to match before the loop, which reads as many components as the row lists.
    // Each component is an index into the layout's fields and is turned back into a name for the
    // comparison.
    ASSERT_EQ(key.componentCount, k.components.size());
    for (size_t c = 0; c < k.components.size(); ++c)
      EXPECT_STREQ(k.layout->fields[key.components[c]].name, k.components[c]);
  }
  // The table visits only the keys it lists, so files that must have no key need a check of their
  // own.
  EXPECT_TRUE(data::PRI_LAYOUT.keys.empty());
  EXPECT_TRUE(data::OWN_LAYOUT.keys.empty());
  EXPECT_TRUE(data::MES_LAYOUT.keys.empty());
}

TEST(DataLayouts, StartUpOpensElevenFilesInTheirOrder) {
  // The two arrays run in parallel: entry i of the opening order must show names[i] and have
  // files[i] as its layout's file name, so a new file goes at the same place in both.
  const char* names[] = {"LOG",     "PROJECTS", "PRINTER",  "OWNER",    "ARCHIVE", "STATUS",
                         "CLIENTS", "TERMS",    "TRANSACT", "MESSAGES", "ROLL_UP"};
  const char* files[] = {"LOG.DAT",     "PROJECTS.DAT", "PRINTER.DAT",  "OWNER.DAT",    "ARCHIVE.DAT", "STATUS.DAT",
                         "CLIENTS.DAT", "TERMS.DAT",    "TRANSACT.DAT", "MESSAGES.DAT", "ROLL_UP.DAT"};
  auto order = data::openingOrder();
  ASSERT_EQ(order.size(), 11u);
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_STREQ(order[i].displayName, names[i]);
    EXPECT_STREQ(order[i].file->layout().fileName, files[i]);
    EXPECT_EQ(order[i].file->record(), order[i].record);
    EXPECT_EQ(order[i].recordSize, order[i].file->layout().recordSize);
  }
  // One more than the opening order, in step with the twelve rows of the layout table;
  // TagFile_.DAT is the row that the opening order leaves out.
  EXPECT_EQ(data::allFiles().size(), 12u);
  EXPECT_EQ(data::CLI_FILE.memo(), data::CLI_MEMO);
}

}  // namespace

namespace {

// Checks the date flag both ways, on the listed fields and on all others. The type alone cannot
// tell a date, since CLI:ZIP and OWN:TAX are Long too.
TEST(DataLayouts, TheSixDateFieldsAndNoOthersAreDates) {
  const std::set<std::string> dates = {"LOG:DATE", "ARC:DATE", "ROL:DATE", "TRA:DATE", "CLI:LASTDTE", "CLI:CALLBACK"};
  // Counts the flagged fields, because a name in the set that no file has would never reach the
  // comparison in the loop.
  size_t seen = 0;
  for (const data::FileEntry& entry : data::allFiles()) {
    for (const rt::FieldDesc& f : entry.file->layout().fields) {
      SCOPED_TRACE(f.name);
      EXPECT_EQ(f.date, dates.count(f.name) == 1);
      if (f.date) {
        ++seen;
        EXPECT_EQ(f.type, rt::VarType::Long);
      }
    }
  }
  EXPECT_EQ(seen, dates.size());
}

}  // namespace
