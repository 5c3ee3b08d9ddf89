// The data files of the run: one global record buffer and one DataFile per file, named by the
// file's prefix (data::LOG is LOG:RECORD, data::LOG_FILE the file), the key numbers, and the
// eleven files that start-up opens, in their opening order. All live for the whole run.
#pragma once
#include <span>

#include "data/layouts.h"
#include "runtime/files/datafile.h"

namespace data {

// Record buffers (and the one memo buffer).
extern TagRecord TF;
extern LogRecord LOG;
extern ProjectRecord PRJ;
extern PrinterRecord PRI;
extern OwnerRecord OWN;
extern ArchiveRecord ARC;
extern StatusRecord STA;
extern ClientRecord CLI;
extern char CLI_MEMO[kClientMemoSize];
extern TermsRecord TER;
extern TransactRecord TRA;
extern MessagesRecord MES;
extern RollUpRecord ROL;

// Files.
extern rt::DataFile TF_FILE;   // TagFile_.DAT
extern rt::DataFile LOG_FILE;  // LOG.DAT
extern rt::DataFile PRJ_FILE;  // PROJECTS.DAT
extern rt::DataFile PRI_FILE;  // PRINTER.DAT
extern rt::DataFile OWN_FILE;  // OWNER.DAT
extern rt::DataFile ARC_FILE;  // ARCHIVE.DAT
extern rt::DataFile STA_FILE;  // STATUS.DAT
extern rt::DataFile CLI_FILE;  // CLIENTS.DAT
extern rt::DataFile TER_FILE;  // TERMS.DAT
extern rt::DataFile TRA_FILE;  // TRANSACT.DAT
extern rt::DataFile MES_FILE;  // MESSAGES.DAT
extern rt::DataFile ROL_FILE;  // ROLL_UP.DAT

// Key numbers, as the DataFile operations take them (1 = the first key of the layout).
// rt::Key, so that FILE.get(KEY) reads by key and FILE.get(recordNumber) by number.
constexpr rt::Key TF_PTRKEY{1}, TF_VALKEY{2};
constexpr rt::Key LOG_LOG_KEY{1}, LOG_CLIENT_KEY{2}, LOG_PROJEXT_KEY{3}, LOG_ALL_KEY{4};
constexpr rt::Key PRJ_PRJ_KEY{1};
constexpr rt::Key ARC_LOG_KEY{1}, ARC_CLIENT_KEY{2}, ARC_PROJEXT_KEY{3};
constexpr rt::Key ARC_CLIDATE_KEY{4};  // the program's own key (layouts.cpp), not in the header
constexpr rt::Key STA_K1{1};
constexpr rt::Key CLI_CODE_KEY{1}, CLI_CALLBACK_KEY{2};
constexpr rt::Key TER_TER_KEY{1};
constexpr rt::Key TRA_NUMBER{1};
constexpr rt::Key ROL_LOG_KEY{1}, ROL_CLIENT_KEY{2}, ROL_PROJEXT_KEY{3}, ROL_ALL_KEY{4};

// One data file of the run with its buffer and the name shown while it is opened.
struct FileEntry {
  const char* displayName;  // "LOG", "PROJECTS", ...
  rt::DataFile* file;
  void* record;
  size_t recordSize;
};

// The eleven files that start-up opens, in their opening order (the tag file is not among
// them: the tag manager opens it).
std::span<const FileEntry> openingOrder();
// All twelve files: the eleven above, then the tag file (display name "TAGFILE_").
std::span<const FileEntry> allFiles();

}  // namespace data
