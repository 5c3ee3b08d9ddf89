// The field and key tables of the twelve files. Offsets and sizes come from the record structs
// (offsetof/sizeof) and are pinned to the shared byte layout by the static_asserts below, so a
// change to a struct that would move a field fails to compile.
#include "data/layouts.h"

#include <array>
#include <string_view>
#include <type_traits>

namespace data {
namespace {

// Declared but not defined, so a record member of a type without a specialization below stops the
// build instead of getting a wrong description.
template <class T>
struct FieldKind;
// Every type but DECIMAL has no digits or decimal places of its own.
template <rt::VarType V>
struct PlainKind {
  static constexpr rt::VarType type = V;
  static constexpr uint8_t digits = 0, decimals = 0;
};
// The length N is not kept here: describe takes it from sizeof, and digits and decimals stay 0 as
// for the other plain kinds.
template <size_t N>
struct FieldKind<rt::String<N>> : PlainKind<rt::VarType::String> {};
template <>
struct FieldKind<rt::Long> : PlainKind<rt::VarType::Long> {};
template <>
struct FieldKind<rt::Short> : PlainKind<rt::VarType::Short> {};
template <>
struct FieldKind<rt::Byte> : PlainKind<rt::VarType::Byte> {};
template <>
struct FieldKind<rt::Real> : PlainKind<rt::VarType::Real> {};
// DECIMAL is the one kind whose byte size does not tell its format, so both template arguments are
// carried over: a Decimal<5, 2> gives digits 5 and decimals 2, while its stored length still comes
// from sizeof.
template <int D, int P>
struct FieldKind<rt::Decimal<D, P>> {
  static constexpr rt::VarType type = rt::VarType::Decimal;
  static constexpr uint8_t digits = D, decimals = P;
};

// Builds a field's description from its C++ type alone, so type, size and digits cannot drift from
// the struct. The caller supplies only the name and the offset.
template <class T>
constexpr rt::FieldDesc describe(const char* name, size_t offset) {
  // The casts are needed because braces refuse to narrow a size_t to 16 bits. Offsets and sizes
  // must therefore stay below 65536; the records here begin their last fields well under 200.
  return {name,
          FieldKind<T>::type,
          static_cast<uint16_t>(offset),
          static_cast<uint16_t>(sizeof(T)),
          FieldKind<T>::digits,
          FieldKind<T>::decimals};
}

// A date is a LONG like any other to the file; its description says it holds a day number.
template <class T>
constexpr rt::FieldDesc describeDate(const char* name, size_t offset) {
  // Without this check a SHORT or a string could be marked as a date and its bytes read as a day
  // number.
  static_assert(std::is_same_v<T, rt::Long>, "a date is a LONG day number");
  rt::FieldDesc d = describe<T>(name, offset);
  // Only the mark is added; type, offset and size stay those of a plain LONG, so the stored bytes
  // are the same with or without it.
  d.date = true;
  return d;
}

// FIELD(LogRecord, "LOG", HOURS) becomes describe<decltype(LogRecord::HOURS)>("LOG:HOURS", 16).
// The name is joined from adjacent string literals, so Prefix must be a literal and not a
// variable.
#define FIELD(Rec, Prefix, Name) describe<decltype(Rec::Name)>(Prefix ":" #Name, offsetof(Rec, Name))
// For members that hold a day number. FIELD would compile for them too, but would leave the date
// mark off.
#define DATE_FIELD(Rec, Prefix, Name) describeDate<decltype(Rec::Name)>(Prefix ":" #Name, offsetof(Rec, Name))

// The key attributes are single bits joined by or. This value and the next share just the NoCase
// bit, 0x20; Duplicates adds 0x10 here and Optional adds 0x40 there.
constexpr uint8_t kDupNoCase = rt::keyattr::Duplicates | rt::keyattr::NoCase;              // 0x30
// Unique because the Duplicates bit is absent; no separate bit says so.
constexpr uint8_t kUniqueNoCaseOpt = rt::keyattr::NoCase | rt::keyattr::Optional;          // 0x60
constexpr uint8_t kDupNoCaseOpt = kDupNoCase | rt::keyattr::Optional;                      // 0x70
constexpr uint8_t kFileAttr = rt::fileattr::Create | rt::fileattr::Reuse;                  // 0xA0
constexpr uint8_t kClientAttr = rt::fileattr::Create | rt::fileattr::Memo;                 // 0x88
// The two extra bits add 0x06 to the 0xA0 of kFileAttr.
constexpr uint8_t kOwnerAttr = kFileAttr | rt::fileattr::Encrypted | rt::fileattr::Owned;  // 0xA6

// --- TagFile_.DAT ---
constexpr std::array kTagFields = {FIELD(TagRecord, "TF_", USR), FIELD(TagRecord, "TF_", TBL),
                                   FIELD(TagRecord, "TF_", PTR), FIELD(TagRecord, "TF_", VAL)};
// A key gives its name, its attributes, the number of components and four slots of field indexes,
// counted from 0 in the field table above it. PTRKEY uses three: 0, 1, 2 are USR, TBL and PTR.
// Slots past the count are filler. Reordering a field table changes what its keys mean without any
// compile error.
constexpr std::array kTagKeys = {rt::KeyDesc{"TF_:PTRKEY", kUniqueNoCaseOpt, 3, {0, 1, 2, 0}},
                                 rt::KeyDesc{"TF_:VALKEY", kDupNoCaseOpt, 3, {0, 1, 3, 0}}};

// --- LOG.DAT and ROLL_UP.DAT share one shape ---
constexpr std::array kLogFields = {
    FIELD(LogRecord, "LOG", PROJECT), FIELD(LogRecord, "LOG", CLIENT), DATE_FIELD(LogRecord, "LOG", DATE),
    FIELD(LogRecord, "LOG", HOURS),   FIELD(LogRecord, "LOG", JOB),    FIELD(LogRecord, "LOG", STATUS),
    FIELD(LogRecord, "LOG", RATE),    FIELD(LogRecord, "LOG", TOTAL),  FIELD(LogRecord, "LOG", POSTED)};
// The order of the keys is fixed by the key numbers in files.h, which count from 1: the second
// entry is LOG_CLIENT_KEY{2}. A 0 may be a component or filler, as the count decides: CLIENT_KEY,
// with 3, is client, date, project, while LOG_KEY, with 1, is the date alone.
constexpr std::array kLogKeys = {rt::KeyDesc{"LOG:LOG_KEY", kDupNoCase, 1, {2, 0, 0, 0}},
                                 rt::KeyDesc{"LOG:CLIENT_KEY", kDupNoCase, 3, {1, 2, 0, 0}},
                                 rt::KeyDesc{"LOG:PROJEXT_KEY", kDupNoCase, 1, {0, 0, 0, 0}},
                                 rt::KeyDesc{"LOG:ALL_KEY", kDupNoCase, 2, {1, 0, 0, 0}}};

// The fields stand in the same order as in kLogFields, so one set of index numbers serves both key
// tables. Add, drop or move a field in both or in neither.
constexpr std::array kRollUpFields = {
    FIELD(RollUpRecord, "ROL", PROJECT), FIELD(RollUpRecord, "ROL", CLIENT), DATE_FIELD(RollUpRecord, "ROL", DATE),
    FIELD(RollUpRecord, "ROL", HOURS),   FIELD(RollUpRecord, "ROL", JOB),    FIELD(RollUpRecord, "ROL", STATUS),
    FIELD(RollUpRecord, "ROL", RATE),    FIELD(RollUpRecord, "ROL", TOTAL),  FIELD(RollUpRecord, "ROL", POSTED)};
// Component for component the same as kLogKeys, and numbered the same way in files.h; a change to
// one table has to be made in the other and in both sets of key numbers.
constexpr std::array kRollUpKeys = {rt::KeyDesc{"ROL:LOG_KEY", kDupNoCase, 1, {2, 0, 0, 0}},
                                    rt::KeyDesc{"ROL:CLIENT_KEY", kDupNoCase, 3, {1, 2, 0, 0}},
                                    rt::KeyDesc{"ROL:PROJEXT_KEY", kDupNoCase, 1, {0, 0, 0, 0}},
                                    rt::KeyDesc{"ROL:ALL_KEY", kDupNoCase, 2, {1, 0, 0, 0}}};

// --- PROJECTS.DAT ---
constexpr std::array kProjectFields = {FIELD(ProjectRecord, "PRJ", CODE),   FIELD(ProjectRecord, "PRJ", DESCRIPTION),
                                       FIELD(ProjectRecord, "PRJ", CLIENT), FIELD(ProjectRecord, "PRJ", RATE),
                                       FIELD(ProjectRecord, "PRJ", TOTAL),  FIELD(ProjectRecord, "PRJ", STATUS),
                                       FIELD(ProjectRecord, "PRJ", REFER)};
// No Duplicates bit, so a project code can be on file once, and with NoCase two codes that differ
// only in letter case count as the same code.
constexpr std::array kProjectKeys = {rt::KeyDesc{"PRJ:PRJ_KEY", rt::keyattr::NoCase, 1, {0, 0, 0, 0}}};

// --- PRINTER.DAT ---
constexpr std::array kPrinterFields = {FIELD(PrinterRecord, "PRI", BOLD1),  FIELD(PrinterRecord, "PRI", BOLD2),
                                       FIELD(PrinterRecord, "PRI", COMP1),  FIELD(PrinterRecord, "PRI", COMP2),
                                       FIELD(PrinterRecord, "PRI", RESET1), FIELD(PrinterRecord, "PRI", RESET2),
                                       FIELD(PrinterRecord, "PRI", VIEWER), FIELD(PrinterRecord, "PRI", SINGLEMULTI)};

// --- OWNER.DAT ---
constexpr std::array kOwnerFields = {
    FIELD(OwnerRecord, "OWN", NAME),     FIELD(OwnerRecord, "OWN", COMPANY), FIELD(OwnerRecord, "OWN", ADDRESS),
    FIELD(OwnerRecord, "OWN", CITY),     FIELD(OwnerRecord, "OWN", STATE),   FIELD(OwnerRecord, "OWN", ZIP),
    FIELD(OwnerRecord, "OWN", RESERVED), FIELD(OwnerRecord, "OWN", TITLE),   FIELD(OwnerRecord, "OWN", CODE_NO),
    FIELD(OwnerRecord, "OWN", TAX),      FIELD(OwnerRecord, "OWN", SM)};

// --- ARCHIVE.DAT ---
constexpr std::array kArchiveFields = {FIELD(ArchiveRecord, "ARC", PROJECT),   FIELD(ArchiveRecord, "ARC", CLIENT),
                                       DATE_FIELD(ArchiveRecord, "ARC", DATE), FIELD(ArchiveRecord, "ARC", HOURS),
                                       FIELD(ArchiveRecord, "ARC", JOB),       FIELD(ArchiveRecord, "ARC", STATUS),
                                       FIELD(ArchiveRecord, "ARC", RATE),      FIELD(ArchiveRecord, "ARC", TOTAL)};
// Indexes 0 to 2 are project, client and date, as in the log. The program's own key comes last so
// that the shared keys keep numbers 1 to 3. Its first component is the client, which lets the
// archive table hold that one fixed as its range and read on by date.
constexpr std::array kArchiveKeys = {rt::KeyDesc{"ARC:LOG_KEY", kDupNoCase, 1, {2, 0, 0, 0}},
                                     rt::KeyDesc{"ARC:CLIENT_KEY", kDupNoCase, 3, {1, 2, 0, 0}},
                                     // Same name as LOG:PROJEXT_KEY, other components: date, project, client.
                                     rt::KeyDesc{"ARC:PROJEXT_KEY", kDupNoCase, 3, {2, 0, 1, 0}},
                                     // The archive browse's own key: one client's entries in date order, ties in
                                     // record-number order, as ARC:LOG_KEY orders them (ARC:CLIENT_KEY puts the project
                                     // before the number). Not in the shared header.
                                     rt::KeyDesc{"ARC:CLIDATE_KEY", kDupNoCase, 2, {1, 2, 0, 0}, true}};

// --- STATUS.DAT ---
constexpr std::array kStatusFields = {FIELD(StatusRecord, "STA", STATUS)};
// The one key in these tables without NoCase: status values that differ only in letter case are
// different keys.
constexpr std::array kStatusKeys = {rt::KeyDesc{"STA:K1", 0x00, 1, {0, 0, 0, 0}}};

// --- CLIENTS.DAT ---
constexpr std::array kClientFields = {FIELD(ClientRecord, "CLI", CODE),
                                      FIELD(ClientRecord, "CLI", NAME),
                                      FIELD(ClientRecord, "CLI", AC),
                                      FIELD(ClientRecord, "CLI", PHONE_NUMB),
                                      FIELD(ClientRecord, "CLI", STREET),
                                      FIELD(ClientRecord, "CLI", ADDRESS2),
                                      FIELD(ClientRecord, "CLI", CITY),
                                      FIELD(ClientRecord, "CLI", STATE),
                                      FIELD(ClientRecord, "CLI", ZIP),
                                      FIELD(ClientRecord, "CLI", ZIP4),
                                      FIELD(ClientRecord, "CLI", STATUS),
                                      DATE_FIELD(ClientRecord, "CLI", LASTDTE),
                                      DATE_FIELD(ClientRecord, "CLI", CALLBACK),
                                      FIELD(ClientRecord, "CLI", ATTENTION),
                                      FIELD(ClientRecord, "CLI", RATE),
                                      FIELD(ClientRecord, "CLI", TERMS),
                                      FIELD(ClientRecord, "CLI", BALANCE),
                                      FIELD(ClientRecord, "CLI", TAX_ID)};
// The 12 of CALLBACK_KEY is the position of CALLBACK in kClientFields, counted from 0 (CODE is 0,
// LASTDTE is 11). A field inserted before it would make the key point at LASTDTE, so the index
// must move along with the list.
constexpr std::array kClientKeys = {rt::KeyDesc{"CLI:CODE_KEY", kUniqueNoCaseOpt, 1, {0, 0, 0, 0}},
                                    rt::KeyDesc{"CLI:CALLBACK_KEY", kDupNoCaseOpt, 1, {12, 0, 0, 0}}};

// --- TERMS.DAT ---
constexpr std::array kTermsFields = {FIELD(TermsRecord, "TER", TERM), FIELD(TermsRecord, "TER", DESCRIPTION)};
// Unique and blind to letter case like the project key, without the Optional bit that the client
// code key has.
constexpr std::array kTermsKeys = {rt::KeyDesc{"TER:TER_KEY", rt::keyattr::NoCase, 1, {0, 0, 0, 0}}};

// --- TRANSACT.DAT ---
constexpr std::array kTransactFields = {
    FIELD(TransactRecord, "TRA", TRANS_NUMBER), DATE_FIELD(TransactRecord, "TRA", DATE),
    FIELD(TransactRecord, "TRA", CLIENT),       FIELD(TransactRecord, "TRA", AMOUNT),
    FIELD(TransactRecord, "TRA", STATUS),       FIELD(TransactRecord, "TRA", DESCRIPTION)};
// The component is TRANS_NUMBER, field 0. It takes up bytes 0 to 7 of the record.
constexpr std::array kTransactKeys = {rt::KeyDesc{"TRA:NUMBER", rt::keyattr::NoCase, 1, {0, 0, 0, 0}}};

// --- MESSAGES.DAT ---
constexpr std::array kMessagesFields = {FIELD(MessagesRecord, "MES", REMIT), FIELD(MessagesRecord, "MES", THANKS)};

#undef FIELD
#undef DATE_FIELD

// The shared byte layout, field by field.
static_assert(offsetof(TagRecord, USR) == 0 && offsetof(TagRecord, TBL) == 4 && offsetof(TagRecord, PTR) == 6 &&
              offsetof(TagRecord, VAL) == 10);
// Each offset also limits the field before it: HOURS has bytes 16 to 18 and JOB 19 to 68, 50
// bytes, which is the width of the description column in the log tables.
static_assert(offsetof(LogRecord, PROJECT) == 0 && offsetof(LogRecord, CLIENT) == 6 &&
              offsetof(LogRecord, DATE) == 12 && offsetof(LogRecord, HOURS) == 16 && offsetof(LogRecord, JOB) == 19 &&
              offsetof(LogRecord, STATUS) == 69 && offsetof(LogRecord, RATE) == 70 &&
              offsetof(LogRecord, TOTAL) == 74 && offsetof(LogRecord, POSTED) == 79);
// CODE has six bytes, as has PROJECT in the log record, and CLIENT has six, as has the client code
// in CLIENTS.DAT. These codes link the files, so their widths have to change together.
static_assert(offsetof(ProjectRecord, CODE) == 0 && offsetof(ProjectRecord, DESCRIPTION) == 6 &&
              offsetof(ProjectRecord, CLIENT) == 36 && offsetof(ProjectRecord, RATE) == 42 &&
              offsetof(ProjectRecord, TOTAL) == 46 && offsetof(ProjectRecord, STATUS) == 52 &&
              offsetof(ProjectRecord, REFER) == 60);
// Six fields of two bytes each, at 0 to 10, then eight bytes for VIEWER before SINGLEMULTI at 20.
static_assert(offsetof(PrinterRecord, BOLD1) == 0 && offsetof(PrinterRecord, BOLD2) == 2 &&
              offsetof(PrinterRecord, COMP1) == 4 && offsetof(PrinterRecord, COMP2) == 6 &&
              offsetof(PrinterRecord, RESET1) == 8 && offsetof(PrinterRecord, RESET2) == 10 &&
              offsetof(PrinterRecord, VIEWER) == 12 && offsetof(PrinterRecord, SINGLEMULTI) == 20);
// RESERVED holds bytes 108 to 111. It has to stay in the struct even if nothing reads it: without
// it TITLE would move from 112 to 108 and every later field with it.
static_assert(offsetof(OwnerRecord, NAME) == 0 && offsetof(OwnerRecord, COMPANY) == 25 &&
              offsetof(OwnerRecord, ADDRESS) == 50 && offsetof(OwnerRecord, CITY) == 80 &&
              offsetof(OwnerRecord, STATE) == 98 && offsetof(OwnerRecord, ZIP) == 100 &&
              offsetof(OwnerRecord, RESERVED) == 108 && offsetof(OwnerRecord, TITLE) == 112 &&
              offsetof(OwnerRecord, CODE_NO) == 177 && offsetof(OwnerRecord, TAX) == 181 &&
              offsetof(OwnerRecord, SM) == 185);
// The same offsets as the log record up to TOTAL at 74; the archive has no POSTED after it.
static_assert(offsetof(ArchiveRecord, PROJECT) == 0 && offsetof(ArchiveRecord, CLIENT) == 6 &&
              offsetof(ArchiveRecord, DATE) == 12 && offsetof(ArchiveRecord, HOURS) == 16 &&
              offsetof(ArchiveRecord, JOB) == 19 && offsetof(ArchiveRecord, STATUS) == 69 &&
              offsetof(ArchiveRecord, RATE) == 70 && offsetof(ArchiveRecord, TOTAL) == 74);
static_assert(offsetof(StatusRecord, STATUS) == 0);
// LASTDTE is a LONG at the odd offset 133. In an unpacked struct a member type that needs 4-byte
// alignment would be pushed to 136 and fail here, so the record's types must allow fields to
// follow each other without padding.
static_assert(offsetof(ClientRecord, CODE) == 0 && offsetof(ClientRecord, NAME) == 6 &&
              offsetof(ClientRecord, AC) == 36 && offsetof(ClientRecord, PHONE_NUMB) == 38 &&
              offsetof(ClientRecord, STREET) == 42 && offsetof(ClientRecord, ADDRESS2) == 72 &&
              offsetof(ClientRecord, CITY) == 102 && offsetof(ClientRecord, STATE) == 117 &&
              offsetof(ClientRecord, ZIP) == 119 && offsetof(ClientRecord, ZIP4) == 123 &&
              offsetof(ClientRecord, STATUS) == 127 && offsetof(ClientRecord, LASTDTE) == 133 &&
              offsetof(ClientRecord, CALLBACK) == 137 && offsetof(ClientRecord, ATTENTION) == 141 &&
              offsetof(ClientRecord, RATE) == 166 && offsetof(ClientRecord, TERMS) == 170 &&
              offsetof(ClientRecord, BALANCE) == 172 && offsetof(ClientRecord, TAX_ID) == 177);
static_assert(offsetof(TermsRecord, TERM) == 0 && offsetof(TermsRecord, DESCRIPTION) == 7);
// DATE is at 8 and CLIENT at 12, so the day number has four bytes; the client code after it has
// six, to 17, as in the other files.
static_assert(offsetof(TransactRecord, TRANS_NUMBER) == 0 && offsetof(TransactRecord, DATE) == 8 &&
              offsetof(TransactRecord, CLIENT) == 12 && offsetof(TransactRecord, AMOUNT) == 18 &&
              offsetof(TransactRecord, STATUS) == 23 && offsetof(TransactRecord, DESCRIPTION) == 24);
static_assert(offsetof(MessagesRecord, REMIT) == 0 && offsetof(MessagesRecord, THANKS) == 20);

}  // namespace

// The memo name is part of each header as the system's other programs wrote it: "MEMO" in
// five files, although only CLIENTS.DAT has a memo.
constexpr rt::FileLayout TF_LAYOUT{"TagFile_.DAT", "TF_", sizeof(TagRecord), kFileAttr, "", 0, kTagFields, kTagKeys};
// The values run: file name, prefix, record length, attributes, memo name, memo size, fields,
// keys. The record length is sizeof the struct, so a field added at the end lengthens the record
// even though the offsets checked above still hold.
constexpr rt::FileLayout LOG_LAYOUT{"LOG.DAT", "LOG", sizeof(LogRecord), kFileAttr, "", 0, kLogFields, kLogKeys};
constexpr rt::FileLayout PRJ_LAYOUT{"PROJECTS.DAT", "PRJ",       sizeof(ProjectRecord), kFileAttr, "", 0,
                                    kProjectFields, kProjectKeys};
constexpr rt::FileLayout PRI_LAYOUT{"PRINTER.DAT", "PRI", sizeof(PrinterRecord), kFileAttr, "", 0, kPrinterFields, {}};
// The one layout that takes kOwnerAttr.
constexpr rt::FileLayout OWN_LAYOUT{"OWNER.DAT", "OWN", sizeof(OwnerRecord), kOwnerAttr, "", 0, kOwnerFields, {}};
constexpr rt::FileLayout ARC_LAYOUT{"ARCHIVE.DAT",  "ARC",       sizeof(ArchiveRecord), kFileAttr, "", 0,
                                    kArchiveFields, kArchiveKeys};
constexpr rt::FileLayout STA_LAYOUT{"STATUS.DAT", "STA", sizeof(StatusRecord), kFileAttr,
                                    "",           0,     kStatusFields,        kStatusKeys};
// The memo is not part of ClientRecord or its length. Its size, kClientMemoSize, is also that of
// the CLI_MEMO buffer in files.h, so the two stay equal through the one constant.
constexpr rt::FileLayout CLI_LAYOUT{"CLIENTS.DAT", "CLI",           sizeof(ClientRecord), kClientAttr,
                                    "MEMO",        kClientMemoSize, kClientFields,        kClientKeys};
constexpr rt::FileLayout TER_LAYOUT{"TERMS.DAT", "TER", sizeof(TermsRecord), kFileAttr,
                                    "MEMO",      0,     kTermsFields,        kTermsKeys};
constexpr rt::FileLayout TRA_LAYOUT{"TRANSACT.DAT", "TRA", sizeof(TransactRecord), kFileAttr,
                                    "MEMO",         0,     kTransactFields,        kTransactKeys};
constexpr rt::FileLayout MES_LAYOUT{"MESSAGES.DAT", "MES", sizeof(MessagesRecord), kFileAttr,
                                    "MEMO",         0,     kMessagesFields,        {}};
// Matches LOG_LAYOUT in fields and keys but not in the memo name, which is blank there and "MEMO"
// here; with a memo size of 0 the name brings no memo with it.
constexpr rt::FileLayout ROL_LAYOUT{"ROLL_UP.DAT", "ROL", sizeof(RollUpRecord), kFileAttr,
                                    "MEMO",        0,     kRollUpFields,        kRollUpKeys};

}  // namespace data
