// The twelve data files of the system: one packed record struct per file (the byte layout that
// other programs of the system share, checked at compile time) and one FileLayout per file
// describing its fields, keys and attributes to the data-file layer. Constant for the run.
#pragma once
#include <cstddef>

#include "runtime/base/values.h"
#include "runtime/files/datafile.h"

namespace data {

struct TagRecord {  // TagFile_.DAT
  rt::Long USR;
  rt::Short TBL;
  rt::Long PTR;
  rt::String<5> VAL;
};

// TF:TBL of the tags of log entries: their PTR is a record number of LOG.DAT. The tag set
// stores its callers' table number for the log so; the data tool finds tags whose entry is
// gone by it.
constexpr int16_t LogEntryTagTable = 207;

struct LogRecord {  // LOG.DAT
  rt::String<6> PROJECT;
  rt::String<6> CLIENT;
  rt::Long DATE;
  rt::Decimal<5, 2> HOURS;
  rt::String<50> JOB;
  rt::String<1> STATUS;
  rt::Decimal<7, 2> RATE;
  rt::Decimal<9, 2> TOTAL;
  rt::String<1> POSTED;
};

struct ProjectRecord {  // PROJECTS.DAT
  rt::String<6> CODE;
  rt::String<30> DESCRIPTION;
  rt::String<6> CLIENT;
  rt::Decimal<7, 2> RATE;
  rt::Decimal<11, 2> TOTAL;
  rt::String<8> STATUS;
  rt::String<10> REFER;
};

struct PrinterRecord {  // PRINTER.DAT
  rt::String<2> BOLD1;
  rt::String<2> BOLD2;
  rt::String<2> COMP1;
  rt::String<2> COMP2;
  rt::String<2> RESET1;
  rt::String<2> RESET2;
  rt::String<8> VIEWER;
  rt::String<1> SINGLEMULTI;
};

struct OwnerRecord {  // OWNER.DAT
  rt::String<25> NAME;
  rt::String<25> COMPANY;
  rt::String<30> ADDRESS;
  rt::String<18> CITY;
  rt::String<2> STATE;
  rt::Real ZIP;
  rt::Long RESERVED;  // used by other programs of the system; left alone here
  rt::String<65> TITLE;
  rt::Long CODE_NO;
  rt::Long TAX;
  rt::String<1> SM;
};

struct ArchiveRecord {  // ARCHIVE.DAT: a log entry without its posted flag
  rt::String<6> PROJECT;
  rt::String<6> CLIENT;
  rt::Long DATE;
  rt::Decimal<5, 2> HOURS;
  rt::String<50> JOB;
  rt::String<1> STATUS;
  rt::Decimal<7, 2> RATE;
  rt::Decimal<9, 2> TOTAL;
};

struct StatusRecord {  // STATUS.DAT
  rt::String<8> STATUS;
};

struct ClientRecord {  // CLIENTS.DAT (its memo is a separate buffer)
  rt::String<6> CODE;
  rt::String<30> NAME;
  rt::Decimal<3, 0> AC;
  rt::Decimal<7, 0> PHONE_NUMB;
  rt::String<30> STREET;
  rt::String<30> ADDRESS2;
  rt::String<15> CITY;
  rt::String<2> STATE;
  rt::Long ZIP;
  rt::Long ZIP4;
  rt::String<6> STATUS;
  rt::Long LASTDTE;
  rt::Long CALLBACK;
  rt::String<25> ATTENTION;
  rt::Decimal<7, 2> RATE;
  rt::String<2> TERMS;
  rt::Decimal<9, 2> BALANCE;
  rt::Long TAX_ID;
};

struct TermsRecord {  // TERMS.DAT
  rt::String<7> TERM;
  rt::String<25> DESCRIPTION;
};

struct TransactRecord {  // TRANSACT.DAT
  rt::Real TRANS_NUMBER;
  rt::Long DATE;
  rt::String<6> CLIENT;
  rt::Decimal<9, 2> AMOUNT;
  rt::String<1> STATUS;
  rt::String<40> DESCRIPTION;
};

struct MessagesRecord {  // MESSAGES.DAT
  rt::String<20> REMIT;
  rt::String<30> THANKS;
};

// ROLL_UP.DAT: the layout of LOG.DAT under its own prefix (its field table says "ROL:").
using RollUpRecord = LogRecord;

constexpr size_t kClientMemoSize = 300;

// The record sizes other programs of the system rely on.
static_assert(sizeof(TagRecord) == 15);
static_assert(sizeof(LogRecord) == 80);
static_assert(sizeof(ProjectRecord) == 70);
static_assert(sizeof(PrinterRecord) == 21);
static_assert(sizeof(OwnerRecord) == 186);
static_assert(sizeof(ArchiveRecord) == 79);
static_assert(sizeof(StatusRecord) == 8);
static_assert(sizeof(ClientRecord) == 181);
static_assert(sizeof(TermsRecord) == 32);
static_assert(sizeof(TransactRecord) == 64);
static_assert(sizeof(MessagesRecord) == 50);
static_assert(sizeof(RollUpRecord) == 80);

// Layouts, one per file. Key numbers (files.h) count from 1 in the order of each `keys` table.
extern const rt::FileLayout TF_LAYOUT;
extern const rt::FileLayout LOG_LAYOUT;
extern const rt::FileLayout PRJ_LAYOUT;
extern const rt::FileLayout PRI_LAYOUT;
extern const rt::FileLayout OWN_LAYOUT;
extern const rt::FileLayout ARC_LAYOUT;
extern const rt::FileLayout STA_LAYOUT;
extern const rt::FileLayout CLI_LAYOUT;
extern const rt::FileLayout TER_LAYOUT;
extern const rt::FileLayout TRA_LAYOUT;
extern const rt::FileLayout MES_LAYOUT;
extern const rt::FileLayout ROL_LAYOUT;

}  // namespace data
