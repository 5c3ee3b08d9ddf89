/*
 * Defines the run's global record buffers and ties each to a DataFile built from its layout, so
 * that a read through the file leaves the fields in the shared buffer. One table lists the files
 * with their buffers and sizes, and both accessors return views of it, not copies.
 */
#include "data/files.h"

#include <array>

namespace data {

TagRecord TF{};
LogRecord LOG{};
ProjectRecord PRJ{};
PrinterRecord PRI{};
OwnerRecord OWN{};
ArchiveRecord ARC{};
StatusRecord STA{};
ClientRecord CLI{};
char CLI_MEMO[kClientMemoSize] = {};
TermsRecord TER{};
TransactRecord TRA{};
MessagesRecord MES{};
RollUpRecord ROL{};

rt::DataFile TF_FILE(TF_LAYOUT, &TF);
rt::DataFile LOG_FILE(LOG_LAYOUT, &LOG);
rt::DataFile PRJ_FILE(PRJ_LAYOUT, &PRJ);
rt::DataFile PRI_FILE(PRI_LAYOUT, &PRI);
rt::DataFile OWN_FILE(OWN_LAYOUT, &OWN);
rt::DataFile ARC_FILE(ARC_LAYOUT, &ARC);
rt::DataFile STA_FILE(STA_LAYOUT, &STA);
rt::DataFile CLI_FILE(CLI_LAYOUT, &CLI, CLI_MEMO);
rt::DataFile TER_FILE(TER_LAYOUT, &TER);
rt::DataFile TRA_FILE(TRA_LAYOUT, &TRA);
rt::DataFile MES_FILE(MES_LAYOUT, &MES);
rt::DataFile ROL_FILE(ROL_LAYOUT, &ROL);

namespace {
// The order matters: openingOrder() takes the first eleven entries, so the tag file has to stay
// last. A new file for start-up goes before it, with the 12 here and the 11 below raised.
const std::array<FileEntry, 12> kFiles = {{
    {"LOG", &LOG_FILE, &LOG, sizeof LOG},
    {"PROJECTS", &PRJ_FILE, &PRJ, sizeof PRJ},
    {"PRINTER", &PRI_FILE, &PRI, sizeof PRI},
    {"OWNER", &OWN_FILE, &OWN, sizeof OWN},
    {"ARCHIVE", &ARC_FILE, &ARC, sizeof ARC},
    {"STATUS", &STA_FILE, &STA, sizeof STA},
    {"CLIENTS", &CLI_FILE, &CLI, sizeof CLI},
    {"TERMS", &TER_FILE, &TER, sizeof TER},
    {"TRANSACT", &TRA_FILE, &TRA, sizeof TRA},
    {"MESSAGES", &MES_FILE, &MES, sizeof MES},
    {"ROLL_UP", &ROL_FILE, &ROL, sizeof ROL},
    {"TAGFILE_", &TF_FILE, &TF, sizeof TF},
}};
}  // namespace

std::span<const FileEntry> openingOrder() { return std::span(kFiles).first(11); }
std::span<const FileEntry> allFiles() { return kFiles; }

}  // namespace data
