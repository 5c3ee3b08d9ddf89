// hwdata: the data tool for a directory of the system's data files. This file only reads
// the command line and hands over to the command.
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/version.h"
#include "tools/backup.h"
#include "tools/check.h"
#include "tools/commands.h"
#include "tools/copy.h"
#include "tools/error_log.h"
#include "tools/restore.h"

namespace {

// Printed with fputs, so a percent sign in it needs no doubling. The raw literal ends at the first
// closing parenthesis followed by a double quote, so the text must not contain that pair. Nothing
// ties it to the parsing in main: a new command or option has to be added in both places.
constexpr const char* Usage = R"(Usage:
  hwdata dump FILE [--out CSV] [--password-fd N]
  hwdata load FILE CSV [--password-fd N]
  hwdata demo DIR [--force] [--password-fd N]
  hwdata check DIR [--repair]
  hwdata errors DIR [--csv]
  hwdata backup DIR DEST
  hwdata restore BACKUP DIR
  hwdata copy SRC DEST [--password-fd N]
  hwdata --help
  hwdata --version

FILE is one of the twelve data files (LOG.DAT, PROJECTS.DAT, PRINTER.DAT, OWNER.DAT,
ARCHIVE.DAT, STATUS.DAT, CLIENTS.DAT, TERMS.DAT, TRANSACT.DAT, MESSAGES.DAT, ROLL_UP.DAT,
TagFile_.DAT), in any letter case, with or without .DAT, and with a directory in front
when the files are not in the current directory.

dump   Writes every record of FILE as CSV (RFC 4180, UTF-8) to standard output, or to CSV
       with --out. The first row names the columns: RECNO (the record number), then the
       fields without their prefix, then MEMO for CLIENTS.DAT. Dates are mm/dd/yyyy (empty
       for no date), decimals exact with all their decimal places, text without trailing
       blanks.
load   Adds the records of CSV (a file, or - for standard input) to FILE, creating FILE
       when it is missing. FILE is opened exclusively: load refuses while another
       program has it open. The first row names the columns as dump writes them, in any
       order; RECNO may be left out and is ignored, as the file numbers the records it
       adds. Every row is checked first: a wrong number of fields, a bad date, a number
       too big for its field, text too long or with characters that code page 437 lacks,
       or a repeated value of a unique key is reported with its line and field, and then
       nothing is loaded. An empty number is 0; empty lines are skipped. The records are
       added in one commit: a load that fails leaves FILE as it was (and takes away a
       FILE it created).
demo   Creates a demo data set in DIR (made when missing): clients, projects, status
       codes, terms, report messages, printer codes, log entries over the two years
       before today and some archived entries, with every other file created empty.
       Refuses when DIR already holds data files, unless --force replaces them. The data
       are the same on every run for the same day.

check  Checks the data files in DIR and prints one line for each finding, naming the
       file: a file missing, one refused as a data file of its layout (foreign, damaged,
       of another layout or format), keys that must be rebuilt, damaged pages or keys
       that disagree with the records (SQLite's integrity check), a kept record count
       that differs from the records, tags of log entries that no longer exist. It
       changes nothing and takes no write lock, so stations may go on working. Exit
       status 0 when nothing was found, 1 otherwise. --repair then rebuilds the keys
       where a rebuild cures what was found (as start-up does for keys it must rebuild)
       and drops the tags of log entries that no longer exist; it needs the files alone
       and is refused, changing nothing, while a station has one of them open. Exit
       status 0 when nothing is left to report.
errors Prints DIR's ERROR.LOG, the program's log of unexpected errors, one line for
       each entry in the order written (the newest last): date (yy/mm/dd), time, code,
       text and the place of the error. --csv prints it as CSV instead, quoted as dump
       quotes, with the columns DATE, TIME, CODE, TEXT, LOCATION. No ERROR.LOG prints
       nothing; a log that ends in part of an entry is said on standard error after the
       whole entries, with exit status 1. The log is never written.
backup Copies the twelve data files of DIR into DEST, a new directory (refused when it
       exists), all as they stood at one instant, with SUNDRY.INI and LOG.HLP when DIR
       has them: DEST opens as a data directory as it is. Stations may go on working in
       shared mode; the copy takes only read locks, and an archive run that commits
       meanwhile is wholly in the copy or not at all. OWNER.DAT is copied as stored,
       still encrypted. A backup that fails leaves no DEST.
restore
       Replaces the twelve data files of DIR by those of BACKUP, all together or none.
       Refused, changing nothing, while a station has one of DIR's files open, and
       unless BACKUP holds all twelve, each a data file of its layout. The new files
       are staged in DIR/.restore-new, then moved in, the old ones kept in
       DIR/.restore-old-TIME until the restore is done. While DIR/.restore-new exists
       no program opens DIR's files; the next restore into DIR first finishes an
       interrupted one (or undoes it when its staging was not complete).

copy   Copies the whole data set of SRC into DEST, each record under its own record
       number, wherever each directory keeps its data set (the data files in it, or the
       schema of a database that its SUNDRY.INI names: files to a server, a server to
       files, files to files). All or nothing: into files the set is built beside DEST
       and renamed into place, into a database in a schema of its own renamed into
       place in one transaction; a copy that fails or is killed leaves DEST as it was.
       Refused while a station has one of SRC's files open, when DEST is the same data
       set, and when DEST already holds data: any data file (into files DEST must be
       missing or an empty directory), or a table of its schema with records.

DIR/SUNDRY.INI's Database and Schema (see SUNDRY(1)) say where the data set of DIR is
kept; every command that takes a data directory, or DIR/FILE, works on it there.
backup and restore copy data files, and are refused for a data set in a database: the
server's own backups (pg_dump of the schema) serve there.

OWNER.DAT is encrypted with the owner password. Dumping or loading it asks for the
password on the terminal without echo (twice when loading into an empty file);
--password-fd N reads it from file descriptor N instead (one line), for scripts. A
password that writes records must be nine decimal digits. demo writes an empty
OWNER.DAT, or one owner record when --password-fd gives the password. The password is
never taken from the command line or the environment.

Exit status: 0 done, 1 failed (reasons on standard error), 2 wrong command line (an
unknown command or option, a missing or extra argument, a FILE that is no data file, a
FILE to dump or a CSV to load that does not exist, or a directory that does not exist).
)";

// Returns the exit status for a wrong command line, so that main can report and leave in one
// statement. The message goes in as an argument of the format, never as the format itself, because
// it may hold text the user typed, percent signs included.
int usageError(const std::string& message) {
  std::fprintf(stderr, "hwdata: %s\n(hwdata --help shows how to use it)\n", message.c_str());
  return 2;
}

// Takes plain decimal digits only and sets `fd` only on success. A sign is refused, so -1 cannot
// come in from the command line; that matters because unlock in owner_access.cpp takes a negative
// descriptor to mean asking on the terminal.
bool parseFd(std::string_view text, int& fd) {
  // Six digits give at most 999999, which fits a 32-bit int, so the loop needs no overflow test.
  // Leading zeros count towards the six: 0000003 is refused.
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // For "12" the value goes from 0 to 1 and then to 1 * 10 + 2 = 12.
    value = value * 10 + (c - '0');
  }
  fd = value;
  return true;
}

}  // namespace

// Help and version are answered first, then libsodium is started, then one pass sorts the
// remaining arguments into options and positional ones. The branch of the command checks how many
// positional arguments there are before it hands over, and the command's return value becomes the
// exit status.
int main(int argc, char** argv) {
  // The views point into argv, which lasts as long as main, so nothing is copied here.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given");
  // The command has to come first. In "hwdata --csv errors DIR" the command is --csv, and the run
  // ends as an unknown command.
  const std::string_view command = args.front();
  // Help and version stand before sodium_init, so they work even where the library cannot start.
  // Further arguments are ignored here.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("hwdata %s\n", rt::ProgramVersion);
    return 0;
  }
  // sodium_init must succeed before other libsodium functions are used. It returns 1 when the
  // library was already started, so only a negative result is a failure.
  if (sodium_init() < 0) {
    std::fputs("hwdata: the cryptography library could not start\n", stderr);
    return 1;
  }

  hwdata::Options options;
  std::vector<std::string> positional;
  // These two are handed to runCheck and runErrors as arguments of their own, while the other
  // options travel in `options`.
  bool repair = false, csv = false;
  // Starts at 1 because args[0] is the command. Options and positional arguments may be mixed in
  // any order. An option is matched together with its command, so --csv given to dump falls
  // through to the unknown option error.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--out" && command == "dump") {
      if (i + 1 >= args.size()) return usageError("--out needs a file name");
      // The next argument is taken whatever it looks like, so "--out --force" names a file called
      // --force. Stepping `i` keeps the name from being read again as a positional argument. When
      // --out is repeated, the last one counts.
      options.out = args[++i];
    } else if (a == "--force" && command == "demo") {
      options.force = true;
    } else if (a == "--repair" && command == "check") {
      repair = true;
    } else if (a == "--csv" && command == "errors") {
      csv = true;
    } else if (a == "--password-fd" && command != "check" && command != "errors" && command != "backup" &&
               command != "restore") {
      // The bounds test comes first, so args[i + 1] is never read past the end. check, errors,
      // backup and restore are excluded by the condition above and report the option as unknown.
      if (i + 1 >= args.size() || !parseFd(args[i + 1], options.passwordFd))
        return usageError("--password-fd needs a file descriptor number");
      ++i;
    } else if (a.size() > 1 && a.front() == '-' && a != "-") {
      // A lone "-" is not an option, since load takes it as standard input. There is no "--" to
      // end the options, so a file whose name begins with a dash must be given with a path, as in
      // ./-x.csv.
      return usageError("unknown option " + std::string(a) + " for " + std::string(command));
    } else {
      positional.emplace_back(a);
    }
  }

  if (command == "dump") {
    // The count is exact, so a shell pattern that expands to several files is refused instead of
    // dumping just the first.
    if (positional.size() != 1) return usageError("dump takes one data file");
    options.file = positional[0];
    return hwdata::runDump(options);
  }
  if (command == "load") {
    if (positional.size() != 2) return usageError("load takes a data file and a CSV file");
    options.file = positional[0];
    options.csv = positional[1];
    // Descriptor 0 is standard input, so "load FILE - --password-fd 0" would draw the password
    // line and the CSV from the same stream. It is refused before runLoad is called.
    if (options.csv == "-" && options.passwordFd == 0)
      return usageError("standard input cannot carry both the CSV and the password");
    return hwdata::runLoad(options);
  }
  if (command == "demo") {
    if (positional.size() != 1) return usageError("demo takes one directory");
    options.dir = positional[0];
    return hwdata::runDemo(options);
  }
  if (command == "check") {
    if (positional.size() != 1) return usageError("check takes one directory");
    return hwdata::runCheck(positional[0], repair);
  }
  if (command == "errors") {
    if (positional.size() != 1) return usageError("errors takes one directory");
    return hwdata::runErrors(positional[0], csv);
  }
  if (command == "backup") {
    if (positional.size() != 2) return usageError("backup takes a data directory and a new directory");
    return hwdata::runBackup(positional[0], positional[1]);
  }
  if (command == "restore") {
    if (positional.size() != 2) return usageError("restore takes a backup directory and a data directory");
    // The order is the reverse of backup's: here the data directory comes second, and it is the
    // one whose files are replaced.
    return hwdata::runRestore(positional[0], positional[1]);
  }
  if (command == "copy") {
    if (positional.size() != 2) return usageError("copy takes a data directory and the directory to copy it into");
    return hwdata::runCopy(positional[0], positional[1], options.passwordFd);
  }
  // Reached only after the options were parsed, so an unknown command followed by an unknown
  // option is reported for the option instead.
  return usageError("unknown command " + std::string(command));
}
