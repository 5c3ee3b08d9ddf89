#include "shell/open_files.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/files/file_system.h"
#include "runtime/files/set_claim.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/dos_services.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/message_window.h"
#include "shell/prompts.h"

namespace {

bool multiUser() { return g::SingleMulti_ == "M"; }

// In multi-user mode a file that create or buildKeys left open exclusively is opened
// again shared, each step checked.
void shareAgain(rt::DataFile& file) {
  if (!multiUser()) return;
  file.close();
  CHKERR();
  file.share();
  CHKERR();
}

// The data directory (the current one) on a file system whose locks cannot be trusted: shared
// mode there ends the program before a file is touched; a single station is only warned, as
// it holds its files alone, and once for the directory: the files are opened again after
// every sibling program.
void judgeFileSystem() {
  // A data set kept in a database shares through the server, not the directory's locks.
  if (rt::databaseOf("")) return;
  const rt::FileSystemKind kind = rt::directoryFileSystem("");
  if (kind.locking == rt::Locking::Sound) return;
  if (multiUser()) {
    PAUSEMSG_(rt::sharedModeRefusal(kind, true), "C", 1);
    GODOS(1, rt::sharedModeRefusal(kind, false));
  }
  static std::string warnedFor;
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  if (!ec && here == warnedFor) return;
  warnedFor = here;
  PAUSEMSG_("Data directory on " + kind.name + ": keep it on a local disk before sharing it", "C", 1);
}

// A restore cut short leaves its staged set behind, and no file opens until that is settled.
// Settled here as the next restore would settle it, which is safe while this program holds
// every file's station lock: no station has a file open and no restore is under way. When it
// cannot be, the program ends saying what to run.
void settleUnfinishedRestore() {
  std::error_code ec;
  if (!std::filesystem::exists(rt::StagedSetDirectory, ec)) return;
  std::vector<std::string> paths;
  for (const data::FileEntry& entry : data::allFiles())
    paths.push_back(std::string("./") + entry.file->layout().fileName);
  rt::SetClaim claim;
  rt::Settled done = rt::Settled::Nothing;
  if (!claim.take(paths) || !claim.settleStaged(done)) {
    const std::string why = rt::errorText();
    PAUSEMSG_("Restore Unfinished: hwdata restore Settles It Before It Restores", "C", 1);
    GODOS(1, "the data directory holds an unfinished restore that cannot be settled now (" + why +
                 "); hwdata restore BACKUP DIR settles it before it restores");
  }
  if (done == rt::Settled::Finished)
    PAUSEMSG_("An Unfinished Restore Was Finished: The Files Are The Backup's", "C", 1);
  if (done == rt::Settled::Undone) PAUSEMSG_("An Unfinished Restore Was Undone: The Files Are As Before It", "C", 1);
}

}  // namespace

void OPEN_(rt::DataFile& file, void* record, std::optional<std::string_view> name, std::optional<uint8_t> create,
           int16_t* result) {
  // The record buffer given is the file's own, so clearing goes through the file, which
  // knows which fields take blanks and which zeros.
  auto clearRecord = [&] {
    if (record != nullptr) file.clear(rt::Fill::Blank);
  };

  if (result == nullptr) file.close();
  if (multiUser()) {
    file.share();
  } else {
    file.open();
  }
  if (rt::errorCode() == rt::err::None) {
    if (result != nullptr) *result = 1;
    clearRecord();
    return;
  }

  switch (rt::errorCode()) {
    case rt::err::RebuildKeys: {
      shell::MessageWindow notice;
      notice.setLine(name ? "Rebuilding Key Files for " + std::string(*name) : std::string("Rebuilding Key Files"),
                     'C');
      file.close();
      file.buildKeys();
      CHKERR();
      shareAgain(file);
      if (result != nullptr) *result = 1;
      clearRecord();
      break;
    }
    case 51:  // never reported by this runtime (errors.h); passed over all the same
      if (result != nullptr) *result = 0;
      break;
    case rt::err::FileNotFound:
      if (create) {
        file.create();
        CHKERR();
        shareAgain(file);
        clearRecord();
      } else {
        CHKERR();
      }
      break;
    default: CHKERR(); break;
  }
}

void G_OPENFILES() {
  rt::Window blank(25, 80, 1, 1, rt::palette::Plain);
  std::string verb;
  if (g::SingleMulti_ == "S") {
    verb = "Opening ";
  } else if (g::SingleMulti_ == "M") {
    verb = "Sharing ";
  } else {
    const std::string message = "Invalid SingleMulti_ Value: " + g::SingleMulti_;
    PAUSEMSG_(message, "C", 1);
    GODOS(1, message);
  }
  judgeFileSystem();
  settleUnfinishedRestore();
  for (const data::FileEntry& entry : data::openingOrder()) {
    blank.show(25, 1, rt::centre(verb + "File: " + entry.displayName, 80));
    rt::present();
    OPEN_(*entry.file, entry.record, entry.displayName, uint8_t{1});
  }
  blank.clear();
}

namespace shell {

void closeDataFiles() {
  for (const data::FileEntry& entry : data::openingOrder()) entry.file->close();
}

}  // namespace shell
