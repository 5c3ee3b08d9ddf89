/*
 * Runs PRINT_ARCH from scripted keystrokes and compares what it leaves on disk, in a fake lp's job
 * or in a PDF with text built here by hand. The usual order is to fill the archive, store printer
 * codes if the case needs them, queue the keys and then call PRINT_ARCH, which takes its input
 * from that queue. entry and detail describe the same entry number, one as a record and one as a
 * printed line, so expectedReport(n) is the whole output for entries 1 to n. The tests also look
 * at shared state: the action code, the report destination, the error log, leftover temporary
 * files and the captured screen frames.
 */
#include "reports/print_arch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/files/tempfile.h"
#include "shell/error_report.h"
#include "shell/globals.h"
#include "shell/message_window.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/vfs_shim.h"

namespace reporttest {
namespace {

// The layout of the report, written out by hand: columns as the printed page shows them.
const std::string Heading = "PROJECT CLIENT     DATE HOURS JOB" + std::string(48, ' ') + "STATUS   RATE   TOTAL";

// The empty string printed with %47s gives 47 blanks, so page 1 reads "PAGE   1" from column 48,
// then two blanks and the reset code. The fixed part takes 57 characters, which leaves room for a
// reset code of up to 22 in the buffer.
std::string pageFooter(int page, const char* reset) {
  char line[80];
  std::snprintf(line, sizeof line, "%47sPAGE %3d  %s", "", page, reset);
  return "\r\n" + std::string(line) + "\r\n\f";
}

// Entry i of the fixture archive: client Cnnnnn, 01/15/92, 7.50 hours at $65.00.
ArchiveEntry entry(int i, std::string& project, std::string& client, std::string& job) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "P%05d", i);
  project = buf;
  std::snprintf(buf, sizeof buf, "C%05d", i);
  client = buf;
  job = "Job " + std::to_string(i);
  ArchiveEntry e;
  // ArchiveEntry holds string views, so the text stays in the caller's three strings. They must
  // outlive the returned entry and must not change while it is in use.
  e.project = project;
  e.client = client;
  e.job = job;
  e.date = rt::dayNumber(1992, 1, 15);
  // Odd entries get Y and even ones N, the same rule as in detail. Hours, rate and total keep the
  // defaults of ArchiveEntry, which detail has as fixed text: 7.50 times $65.00 is $487.50. A
  // change to either side needs the other changed too.
  e.status = (i % 2) ? "Y" : "N";
  return e;
}

std::string detail(int i) {
  char line[128];
  std::snprintf(line, sizeof line, "P%05d  C%05d 01/15/92  7.50 %-50s %s        $65.00  $487.50", i, i,
                ("Job " + std::to_string(i)).c_str(), (i % 2) ? "Y" : "N");
  return std::string(line) + "\r\n";
}

// The report of the first `details` entries, pages of 58 details, as the layout says.
std::string expectedReport(int details, const char* comp, const char* reset) {
  // The setup line comes first even when there are no details; expectedReport(0, ...) is that line
  // alone.
  std::string out = std::string(comp) + "\r\n";
  int page = 0;
  for (int i = 1; i <= details; ++i) {
    // A heading opens the page before entries 1, 59, 117 and so on.
    if ((i - 1) % 58 == 0) out += Heading + "\r\n\r\n";
    out += detail(i);
    // The footer closes a full page or the last one. With 58 entries both conditions hold at once
    // and still give one footer; with 59 the second page has a single detail and its own footer.
    if (i % 58 == 0 || i == details) out += pageFooter(++page, reset);
  }
  return out;
}

class PrintArchTest : public ReportTest {
 protected:
  // Entries 1..n, added last first: the report must put them in client order itself.
  void addEntries(int n) {
    for (int i = n; i >= 1; --i) {
      // The strings are declared here so that the views inside the entry stay valid through the
      // addArchive call.
      std::string project, client, job;
      addArchive(entry(i, project, client, job));
    }
  }
};

// The two Downs pass the printer and the screen to reach the disk file. The first Enter after the
// name takes it and the second confirms the destination, so keys added after this script reach the
// running report.
constexpr const char* ToDisk = "Down Down Enter \"OUT.TXT\" Enter Enter";

// Sixty entries make one full page of 58 and a second page of two, so the page break and the
// footer of a short page are both compared.
TEST_F(PrintArchTest, TwoPagesToADiskFileByteForByte) {
  addEntries(60);
  storePrinterCodes("C1", "R1");
  keys(ToDisk);
  PRINT_ARCH();
  EXPECT_EQ(fileBytes("OUT.TXT"), expectedReport(60, "C1", "R1"));
  EXPECT_EQ(g::ActionCode, g::action::None);
  EXPECT_TRUE(tempFiles().empty());
  EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName)) << "no error was reported";
}

TEST_F(PrintArchTest, APageHoldsFiftyEightDetails) {
  struct Row {
    int entries;
  };
  // These counts lie at the edges of a page: exactly full, one over, exactly two full pages with
  // no empty third, and a single detail.
  for (const Row& r : {Row{58}, Row{59}, Row{116}, Row{1}}) {
    SCOPED_TRACE(r.entries);
    // Each row needs an archive with only its own entries, so the file is closed, removed and
    // created again. PRINTER.DAT gets the same treatment at the end of the loop, since
    // storePrinterCodes supplies its one record.
    data::ARC_FILE.close();
    std::filesystem::remove("ARCHIVE.DAT");
    data::ARC_FILE.create();
    addEntries(r.entries);
    storePrinterCodes("C1", "R1");
    keys(ToDisk);
    PRINT_ARCH();
    EXPECT_EQ(fileBytes("OUT.TXT"), expectedReport(r.entries, "C1", "R1"));
    data::PRI_FILE.close();
    std::filesystem::remove("PRINTER.DAT");
    data::PRI_FILE.create();
  }
}

TEST_F(PrintArchTest, CtrlEscStopsBeforeTheRecordJustReadAndAppendsTheNotice) {
  addEntries(60);
  storePrinterCodes("C1", "R1");
  // Two records go by untouched; Ctrl-Esc is waiting when the third has been read.
  keys(std::string(ToDisk) + " Pause Pause Ctrl-Esc");
  PRINT_ARCH();
  // The footer already ended with a form feed, so the notice starts on a page of its own. Entry 3
  // had been read but not printed, which is why the report part is that of two entries.
  const std::string notice = "**********************\r\n*  REPORT CANCELLED  *\r\n**********************\r\n\f\r\n";
  EXPECT_EQ(fileBytes("OUT.TXT"), expectedReport(2, "C1", "R1") + notice);
  EXPECT_EQ(g::ActionCode, g::action::None);
}

TEST_F(PrintArchTest, AKeyPausesTheRunAndAnotherResumesItWithTheRecordRead) {
  addEntries(5);
  storePrinterCodes("C1", "R1");
  // Pause lets the first record go by, "x" halts the run at the second and "y" lets it go on. All
  // five details must still appear, so the record in hand during the pause is neither lost nor
  // printed twice.
  const std::string script = std::string(ToDisk) + " Pause \"x\" \"y\"";
  keys(script);
  PRINT_ARCH();
  EXPECT_EQ(fileBytes("OUT.TXT"), expectedReport(5, "C1", "R1"));
  // The key after "x" was read with the pause message on the message line.
  const rt::Screen& paused = term_->screenAtKey(keyCount(script));
  EXPECT_EQ(text(paused, 25), shell::alignMessage("[Ctrl-Esc] to abort.  Any other key to continue.", 'C'));
}

TEST_F(PrintArchTest, CtrlEscDuringThePauseStopsTheRun) {
  addEntries(5);
  storePrinterCodes("C1", "R1");
  // The run is halted with the second record read but not printed. Stopping there leaves one
  // detail, its footer and the notice.
  keys(std::string(ToDisk) + " Pause \"x\" Ctrl-Esc");
  PRINT_ARCH();
  EXPECT_EQ(fileBytes("OUT.TXT"),
            expectedReport(1, "C1", "R1") +
                "**********************\r\n*  REPORT CANCELLED  *\r\n**********************\r\n\f\r\n");
}

TEST_F(PrintArchTest, StatusLineCountsRecordsProcessedAndPrinted) {
  addEntries(3);
  keys(ToDisk);
  PRINT_ARCH();
  std::vector<std::string> lines;
  for (const rt::Screen& f : term_->frames) {
    const std::string row = text(f, 25);
    // Several frames in a row can show the same status line, so a row is kept only when it differs
    // from the last one kept.
    if (row.find("Records") != std::string::npos && (lines.empty() || lines.back() != row)) lines.push_back(row);
  }
  // The line is drawn after a record is read and before it is printed, so Printed stays one behind
  // Processed, and "3 Printed" never shows.
  const std::vector<std::string> want = {
      shell::alignMessage("3 Records, 1 Processed, 0 Printed,  [Ctrl-Esc] to Abort", 'C'),
      shell::alignMessage("3 Records, 2 Processed, 1 Printed,  [Ctrl-Esc] to Abort", 'C'),
      shell::alignMessage("3 Records, 3 Processed, 2 Printed,  [Ctrl-Esc] to Abort", 'C'),
  };
  EXPECT_EQ(lines, want);
  EXPECT_EQ(text(rt::screen(), 25), std::string(80, ' ')) << "the message window closed";
}

TEST_F(PrintArchTest, EmptyArchiveGivesTheSetupLineAlone) {
  storePrinterCodes("C1", "R1");
  keys(ToDisk);
  PRINT_ARCH();
  // Without records there is no heading, footer or form feed, and the loop below checks that no
  // status line was shown either.
  EXPECT_EQ(fileBytes("OUT.TXT"), "C1\r\n");
  for (const rt::Screen& f : term_->frames) EXPECT_EQ(text(f, 25).find("Records"), std::string::npos);
}

TEST_F(PrintArchTest, TheStoredPrinterCodesAreSentWithoutOpeningTheSetupForm) {
  addEntries(1);
  storePrinterCodes("\x1B\x0F", "\x1B@");
  // If storing the codes had left them in memory, the report could show them without reading
  // PRINTER.DAT. The blank field makes the comparison below prove that the run reads the file
  // itself.
  ASSERT_TRUE(data::PRI.COMP1.blank()) << "nothing of the record is in memory";
  keys(ToDisk);
  PRINT_ARCH();
  EXPECT_EQ(fileBytes("OUT.TXT"), expectedReport(1, "\x1B\x0F", "\x1B@"));
}

TEST_F(PrintArchTest, WithoutAPrinterRecordTheCodesAreBlank) {
  addEntries(1);
  keys(ToDisk);
  PRINT_ARCH();
  // Both codes come out as two blanks, so the setup line and the end of the footer keep their
  // width. The missing record is not logged as an error.
  EXPECT_EQ(fileBytes("OUT.TXT"), expectedReport(1, "  ", "  "));
  EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
}

TEST_F(PrintArchTest, ADiskFileIsWrittenFromItsBeginning) {
  addEntries(1);
  {
    // The old content is far longer than a one-entry report, so a file that was overwritten but
    // not cut to length would still end in z's.
    std::FILE* f = std::fopen("OUT.TXT", "wb");
    std::fputs(std::string(10000, 'z').c_str(), f);
    std::fclose(f);
  }
  keys(ToDisk);
  PRINT_ARCH();
  EXPECT_EQ(fileBytes("OUT.TXT"), expectedReport(1, "  ", "  "));
}

TEST_F(PrintArchTest, AReportCutShortByAFullDiskIsReportedNotPassedForWhole) {
  addEntries(3);
  // On Linux /dev/full can be opened, but writes to it fail for lack of space, so the failure
  // comes from writing and not from opening.
  keys("Down Down Enter \"/dev/full\" Enter Enter");
  PRINT_ARCH();
  const std::string log = fileBytes(shell::ErrorLogName);
  ASSERT_EQ(log.size(), 2 * shell::ErrorLogEntrySize) << "the setup line and the report, once each";
  // Log entries have a fixed size, so the second is found by adding ErrorLogEntrySize. Within an
  // entry the cause starts at offset 15 and the place of the error at 55.
  EXPECT_EQ(log.substr(55, 12), "PRINT_ARCH/6");
  EXPECT_EQ(log.substr(shell::ErrorLogEntrySize + 55, 12), "PRINT_ARCH/7");
  EXPECT_EQ(log.substr(15, 16), "Disk full: full ") << "the cause first";
  // The notice after the warning gives the whole path.
  bool noticed = false;
  for (const rt::Screen& f : term_->frames)
    noticed = noticed || text(f, 25).find("Disk full: full (/dev/full)") != std::string::npos;
  EXPECT_TRUE(noticed);
}

TEST_F(PrintArchTest, AnotherNameOfAFileOfTheSystemIsNeverWritten) {
  addEntries(3);
  std::ofstream("ERROR.LOG") << "earlier entries";
  std::filesystem::create_directory("other");
  std::ofstream("other/LOG.DAT") << "another data directory's log";
  // The names below have harmless endings, but lead by hard link or symbolic link to the open
  // archive, the error log, a LOG.DAT in another directory and the running program. Judging the
  // typed name alone would let them through.
  std::filesystem::create_hard_link("ARCHIVE.DAT", "hardarc.txt");
  std::filesystem::create_hard_link("ERROR.LOG", "harderr.txt");
  std::filesystem::create_symlink(dir_ / "other" / "LOG.DAT", "otherlog.txt");
  std::filesystem::create_symlink("/proc/self/exe", "self.txt");
  struct Row {
    const char* name;
    std::string file;  // the file the name leads to
  };
  const Row rows[] = {
      {"hardarc.txt", "ARCHIVE.DAT"},
      {"harderr.txt", "ERROR.LOG"},
      {"otherlog.txt", "other/LOG.DAT"},
      {"self.txt", std::filesystem::canonical("/proc/self/exe").string()},
      {"/proc/self/exe", std::filesystem::canonical("/proc/self/exe").string()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The bytes are read from the real file and not through the alias, so any write that came by
    // way of the link shows up.
    const std::string before = fileBytes(r.file);
    keys("Down Down Enter \"" + std::string(r.name) + "\" Enter Enter");
    PRINT_ARCH();
    EXPECT_EQ(fileBytes(r.file), before);
    EXPECT_NE(g::ActionCode, g::action::None) << "the destination was never confirmed";
  }
  // Reading the first record in physical order shows that the archive's open handle still works
  // after the refusals.
  data::ARC_FILE.setPhysical();
  data::ARC_FILE.next();
  EXPECT_EQ(rt::errorCode(), 0) << "the archive reads as before";
}

TEST_F(PrintArchTest, ALinkPutInPlaceOfTheNameAfterItWasTakenIsNotWrittenEither) {
  addEntries(3);
  const std::string before = fileBytes("ARCHIVE.DAT");
  keys(ToDisk);
  // Once the name is taken and the run starts, OUT.TXT becomes another name of the archive.
  term_->onPresent = [&](const rt::Screen& s) {
    // OUT.TXT does not exist while its name is being entered, so a check at that point finds
    // nothing wrong; the refusal has to come when the file is opened. The exists test keeps later
    // frames from creating the link again, which would throw.
    if (s.dump().find("Building Index") != std::string::npos && !std::filesystem::exists("OUT.TXT"))
      std::filesystem::create_hard_link("ARCHIVE.DAT", "OUT.TXT");
  };
  PRINT_ARCH();
  term_->onPresent = nullptr;
  EXPECT_EQ(fileBytes("ARCHIVE.DAT"), before);
  const std::string log = fileBytes(shell::ErrorLogName);
  ASSERT_EQ(log.size(), shell::ErrorLogEntrySize) << "refused once";
  EXPECT_EQ(log.substr(15, 27), "File of the system: OUT.TXT");
  std::string project, client, job;
  // A further record through the same open archive brings the count from three to four, so the
  // refusal left the file usable for writing.
  addArchive(entry(9, project, client, job));
  EXPECT_EQ(data::ARC_FILE.records(), 4) << "the archive is written as before";
}

TEST_F(PrintArchTest, AReadErrorThatLastsStopsTheRunOnceWithThePageFooterWritten) {
  // The shim must be SQLite's file system before the archive opens.
  data::ARC_FILE.close();
  support::VfsShim shim;
  data::ARC_FILE.share();
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  addEntries(200);
  // A failFrom of -1 means no read fails, which the first run needs to get its count.
  long reads = 0, failFrom = -1;
  shim.onRead = [&](const support::VfsShim::File& f) {
    // Only reads of the archive's main database file count. Reads of other files pass, so the
    // fault cannot hit the printer record or a temporary file.
    if (!f.mainDb() || f.path == nullptr || std::string(f.path).find("ARCHIVE.DAT") == std::string::npos)
      return SQLITE_OK;
    ++reads;
    // Every read from failFrom on fails, not just one, so trying again cannot get the run past the
    // error.
    return failFrom >= 0 && reads >= failFrom ? SQLITE_IOERR_READ : SQLITE_OK;
  };
  // A run without faults counts the reads; the second fails every read from halfway on.
  keys(ToDisk);
  PRINT_ARCH();
  ASSERT_EQ(fileBytes("OUT.TXT"), expectedReport(200, "  ", "  "));
  ASSERT_GT(reads, 2);
  // Half the reads of the good run puts the fault somewhere in the middle. The count goes back to
  // zero because the second run is measured from its own start.
  failFrom = reads / 2;
  reads = 0;
  keys(ToDisk);
  PRINT_ARCH();
  shim.onRead = nullptr;
  const std::string log = fileBytes(shell::ErrorLogName);
  ASSERT_EQ(log.size(), shell::ErrorLogEntrySize) << "reported once";
  EXPECT_EQ(log.substr(55, 12), "PRINT_ARCH/8");
  int warnings = 0;
  bool shown = false;
  for (const rt::Screen& f : term_->frames) {
    const bool red = f.dump().find("PRINT_ARCH/8") != std::string::npos;
    // A window stays up over several frames, so only the change from absent to present is counted.
    // A second window after a gap would make two.
    if (red && !shown) ++warnings;
    shown = red;
  }
  EXPECT_EQ(warnings, 1) << "one warning window";
  const std::string report = fileBytes("OUT.TXT");
  ASSERT_LT(report.size(), expectedReport(200, "  ", "  ").size()) << "the run stopped";
  // Whatever was printed stands with its footer: the report is the whole report of the
  // first entries it printed.
  bool whole = false;
  // How many entries get out before the fault depends on how SQLite reads its pages, so any count
  // from 1 to 199 is accepted. The match must be exact, which also requires the footer after the
  // last detail.
  for (int n = 1; n < 200 && !whole; ++n) whole = report == expectedReport(n, "  ", "  ");
  EXPECT_TRUE(whole) << report.substr(report.size() > 300 ? report.size() - 300 : 0);
  EXPECT_EQ(g::ActionCode, g::action::None);
}

TEST_F(PrintArchTest, CancelInTheDestinationPrintsNothing) {
  addEntries(3);
  // The scripts cancel at the first choice, with Esc and with Ctrl-Esc, and then after the file
  // name was taken but before the final confirmation. Even then the file must not have been
  // created.
  for (const char* script : {"Esc", "Ctrl-Esc", "Down Down Enter \"OUT.TXT\" Enter Ctrl-Esc"}) {
    SCOPED_TRACE(script);
    keys(script);
    PRINT_ARCH();
    EXPECT_FALSE(std::filesystem::exists("OUT.TXT"));
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_NE(g::ActionCode, g::action::None) << "the destination was left unconfirmed";
  }
}

TEST_F(PrintArchTest, ScreenOutputGoesThroughATemporaryFileThatIsRemoved) {
  addEntries(3);
  storePrinterCodes("C1", "R1");
  std::string seen;
  std::string name;
  keys("Down Enter Enter");
  // While the viewer has it, the temporary file named as the destination holds the report.
  term_->onPresent = [&](const rt::Screen&) {
    const std::string destination = g::ReportDestination.str();
    if (rt::TempFile::isTempName(destination) && std::filesystem::exists(destination)) {
      name = destination;
      seen = fileBytes(destination);
    }
  };
  PRINT_ARCH();
  EXPECT_TRUE(rt::TempFile::isTempName(name));
  EXPECT_EQ(seen, expectedReport(3, "C1", "R1"));
  EXPECT_TRUE(tempFiles().empty()) << "the temporary file is gone";
  EXPECT_EQ(g::ReportDestination.view(), name);
}

TEST_F(PrintArchTest, ScreenOutputStoppedWithCtrlEscIsRemovedToo) {
  addEntries(3);
  keys("Down Enter Enter Ctrl-Esc");
  PRINT_ARCH();
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(PrintArchTest, APrinterIsHandedTheSpooledReportRaw) {
  addEntries(60);
  storePrinterCodes("\x1B\x0F", "\x1B@");
  installFakeLp();
  // The array counts from zero and the ports from one, so index 1 is LPT2.
  g::PrinterPort[1] = "office";
  keys("Enter Down Enter Enter");  // Printer, LPT2
  PRINT_ARCH();
  EXPECT_EQ(lpJob(), expectedReport(60, "\x1B\x0F", "\x1B@"));
  const std::string args = lpArgs();
  // The last argument is the spool file, whose name differs from run to run. Cutting at "/$T"
  // leaves the options and the directory, which can be compared exactly.
  EXPECT_EQ(args.substr(0, args.rfind("/$T")), "-d\noffice\n-o\nraw\n" + dir_.string());
  EXPECT_TRUE(tempFiles().empty()) << "the spool file is gone";
  EXPECT_EQ(g::ReportDestination.view(), "LPT2");
  EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName));
}

TEST_F(PrintArchTest, AStoppedPrinterReportCarriesTheNoticeInTheSameJob) {
  addEntries(5);
  storePrinterCodes("C1", "R1");
  installFakeLp();
  keys("Enter Enter Enter Pause Ctrl-Esc");  // Printer, LPT1 (the default printer)
  PRINT_ARCH();
  EXPECT_EQ(lpJob(), expectedReport(1, "C1", "R1") +
                         "**********************\r\n*  REPORT CANCELLED  *\r\n**********************\r\n\f\r\n");
  EXPECT_EQ(lpArgs().substr(0, 8), "-o\nraw\n/") << "no queue named: the default printer";
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(PrintArchTest, APrinterThatRefusesTheJobIsReportedAndLogged) {
  addEntries(2);
  installFakeLp("lp: The printer or class does not exist.");
  g::PrinterPort[0] = "nosuch";
  keys("Enter Enter Enter");
  PRINT_ARCH();
  const std::string log = fileBytes(shell::ErrorLogName);
  ASSERT_EQ(log.size(), shell::ErrorLogEntrySize);
  // The log cuts the message to its field, so only the start of the queue name is there; the
  // notice on row 25 carries the full text. The "lp: " in front of the program's own message is
  // dropped.
  EXPECT_EQ(log.substr(15, 32), "Printer refused: LPT1 (queue nos") << "the cause first";
  EXPECT_EQ(log.substr(55, 15), "PRINT_ARCH/9   ");
  bool warned = false, noticed = false;
  for (const rt::Screen& f : term_->frames) {
    warned = warned || f.dump().find("Printer refused: LPT1 (queue n") != std::string::npos;
    noticed =
        noticed || text(f, 25).find("Printer refused: LPT1 (queue nosuch: The printer or class does not exist.)") !=
                       std::string::npos;
  }
  EXPECT_TRUE(warned) << "the warning window named the cause and the printer";
  EXPECT_TRUE(noticed) << "the notice after it gave the whole cause";
  EXPECT_TRUE(tempFiles().empty()) << "the spool file is removed after a failure too";
}

// The detail lines of the disk report of the first `details` entries, blanks squeezed as the
// PDF's text gives them.
std::vector<std::string> squeezedDetails(int details) {
  std::vector<std::string> out;
  for (int i = 1; i <= details; ++i) {
    std::string line = detail(i), squeezed;
    // The line from detail ends in CR LF, which the text taken from a PDF does not have.
    line.resize(line.size() - 2);
    // A blank is kept only after a character that is not blank, so leading blanks vanish and runs
    // shrink to one: "Job 1", its padding and "Y" become "Job 1 Y".
    for (char c : line)
      if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed.push_back(c);
    out.push_back(squeezed);
  }
  return out;
}

// The lines of `want` found in `got` in order: all of them when the PDF holds the report.
size_t foundInOrder(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  // Lines in between, such as headings and footers, are passed over. A missing line stops the
  // count there: looking for a, b, c in a, c gives 1, so the result also tells how far the match
  // got.
  size_t at = 0;
  for (const std::string& line : got)
    if (at < want.size() && line == want[at]) ++at;
  return at;
}

TEST_F(PrintArchTest, ADiskFileNamedPdfGetsTheReportsPagesAsPdf) {
  if (support::pdfToolsMissing()) GTEST_SKIP() << "pdftotext is not installed";
  addEntries(60);
  storePrinterCodes("\x1B\x0F", "\x1B@");
  // The mixed case shows that the ending is recognized however it is written, and that the name is
  // kept as typed.
  keys("Down Down Enter \"Arch.Pdf\" Enter Enter");
  PRINT_ARCH();
  EXPECT_TRUE(fileBytes("Arch.Pdf").starts_with("%PDF-"));
  const std::vector<std::string> text = support::pdfTextLines("Arch.Pdf");
  EXPECT_EQ(foundInOrder(text, squeezedDetails(60)), 60u);
  EXPECT_EQ(support::pdfPageCount("Arch.Pdf"), 2) << "the report's two pages";
  // The codes stored above consist of control bytes and an "@", and no detail holds an "@", so
  // finding one means a code was drawn as text.
  for (const std::string& line : text) {
    EXPECT_EQ(line.find('\x1B'), std::string::npos) << "a printer code printed: " << line;
    EXPECT_EQ(line.find('@'), std::string::npos) << "a printer code printed: " << line;
  }
  EXPECT_EQ(g::ReportDestination.str(), "Arch.Pdf");
  EXPECT_TRUE(tempFiles().empty());
  EXPECT_FALSE(std::filesystem::exists(shell::ErrorLogName)) << "no error was reported";
}

TEST_F(PrintArchTest, TheStoredCompressedOnCodeDrawsThePdfCondensed) {
  if (support::pdfToolsMissing()) GTEST_SKIP() << "pdftotext is not installed";
  addEntries(1);
  keys("Down Down Enter \"plain.pdf\" Enter Enter");
  PRINT_ARCH();
  storePrinterCodes("\x1B\x0F", "\x1B@");
  keys("Down Down Enter \"narrow.pdf\" Enter Enter");
  PRINT_ARCH();
  // The page line is the last line drawn, and the one whose right end is on the page at
  // either pitch: it comes in by four tenths of its width from the left margin (36 dots).
  auto right = [](const support::GreyPage& page) {
    int bottom = -1;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (page.dark(x, y)) bottom = y;
    int last = -1;
    for (int y = std::max(0, bottom - 10); y <= bottom; ++y)
      for (int x = 0; x < page.width; ++x)
        if (page.dark(x, y)) last = std::max(last, x);
    return last;
  };
  const int plain = right(support::pdfPage("plain.pdf", 1, 72));
  const int narrow = right(support::pdfPage("narrow.pdf", 1, 72));
  // This rules out a blank page and keeps the divisor below above zero.
  ASSERT_GT(plain, 36);
  // Widths are measured from the margin: if the plain line ended at 396, the condensed one should
  // end near 36 + 0.6 * 360 = 252. The tolerance allows for rounding to whole dots.
  EXPECT_NEAR(static_cast<double>(narrow - 36) / (plain - 36), 0.6, 0.03);
}

TEST_F(PrintArchTest, AStoppedPdfReportEndsWithTheNotice) {
  if (support::pdfToolsMissing()) GTEST_SKIP() << "pdftotext is not installed";
  addEntries(60);
  storePrinterCodes("\x1B\x0F", "\x1B@");  // condensed: the whole detail line is on the page
  keys("Down Down Enter \"x.pdf\" Enter Enter Pause Pause Ctrl-Esc");
  PRINT_ARCH();
  const std::vector<std::string> text = support::pdfTextLines("x.pdf");
  EXPECT_EQ(foundInOrder(text, squeezedDetails(2)), 2u);
  EXPECT_EQ(foundInOrder(text, {"* REPORT CANCELLED *"}), 1u);
  // The form feed in the footer puts the notice on page 2, and the one that ends the notice must
  // not add an empty third page.
  EXPECT_EQ(support::pdfPageCount("x.pdf"), 2) << "the report's page and the notice's";
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(PrintArchTest, APdfQueueIsHandedThePdfOfTheReport) {
  if (support::pdfToolsMissing()) GTEST_SKIP() << "pdftotext is not installed";
  installFakeLp();
  addEntries(60);
  storePrinterCodes("\x1B\x0F", "\x1B@");
  g::PrinterPort[1] = "office pdf";
  keys("Enter Down Enter Enter");  // Printer, LPT2
  PRINT_ARCH();
  const std::string job = lpJob();
  ASSERT_TRUE(job.starts_with("%PDF-")) << job.substr(0, 20);
  const std::string args = lpArgs();
  // The word pdf in the port setting chooses the format and is not passed to lp as part of the
  // queue name. The raw option is absent as well.
  EXPECT_EQ(args.substr(0, 10), "-d\noffice\n");
  EXPECT_EQ(args.find("raw"), std::string::npos);
  // The PDF helpers take a file name, so the recorded job is written out first, in binary to keep
  // its bytes.
  std::ofstream("job.pdf", std::ios::binary) << job;
  EXPECT_EQ(foundInOrder(support::pdfTextLines("job.pdf"), squeezedDetails(60)), 60u);
  EXPECT_EQ(support::pdfPageCount("job.pdf"), 2);
  EXPECT_EQ(g::ReportDestination.str(), "LPT2");
  EXPECT_TRUE(tempFiles().empty());
}

}  // namespace
}  // namespace reporttest
