/*
 * Plays key scripts into the window that asks where a report goes and checks what the caller gets
 * back: the action code, the destination text and the screen flag. Other tests look at the screens
 * captured as given keys were read, so their key numbers depend on the exact script. The last test
 * skips the window and puts file names straight to the check that refuses them, against links and
 * directories it first makes on disk.
 */
#include "reports/getdevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "reports/report_name.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/window.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "tests/reports/report_fixture.h"

namespace reporttest {
namespace {

// Every window test goes through run(), which resets the shared globals before each call, so many
// scripts can run in one test without one row's result passing for the next one's.
class GetDeviceTest : public ReportTest {
 protected:
  // Runs the destination window with `script`, the caller's action code set as a report sets it.
  void run(const std::string& script) {
    keys(script);
    rt::resetKeyboard();
    shell::forgetExtraKeys();
    // The scripts count on these keys: F10 confirms at the prompt and F2 leaves the window.
    EXTRAKEYS_(rt::key::F10, rt::key::F2, rt::key::EscAlias);
    // Change is the value a confirmed choice must replace with None and an abandoned one must
    // leave alone, so it has to be set before each call.
    g::ActionCode = g::action::Change;
    // Cleared so that a destination found afterwards comes from this run and not from the row
    // before.
    g::ReportDestination.set("");
    // 9 is neither of the expected results, 0 and 1, so a window that left the flag unset would
    // fail the row.
    screenFlag = 9;
    GETDEVICE_(screenFlag);
  }
  uint8_t screenFlag = 9;
};

TEST_F(GetDeviceTest, ChoicesGiveTheDestination) {
  // An expected screen of 1 goes with the destination CON; printer and disk give 0.
  struct Row {
    const char* id;
    const char* script;
    const char* destination;
    int screen;
    int beeps;
  };
  // Typing straight after a refusal replaces the name: "a.dat" refused, then "b", gives "b" and
  // one beep. Pressing End first keeps the text for editing: in the last row three Backspaces cut
  // "a.dat" to "a." and "txt" makes it "a.txt".
  const Row rows[] = {
      {"printer, no port picked", "Enter Enter Enter", "LPT1", 0, 0},
      {"printer, a port picked", "Enter Down Down Enter Enter", "LPT3", 0, 0},
      {"printer, the last port", "Enter End Enter Enter", "LPT4", 0, 0},
      {"printer by ctrl-enter completes the port too", "Ctrl-Enter Enter", "LPT1", 0, 0},
      {"tab takes the choice", "Tab Tab Enter", "LPT1", 0, 0},
      {"screen goes straight to the prompt", "Down Enter Enter", "CON", 1, 0},
      {"screen by its letter", "\"S\" Enter Enter", "CON", 1, 0},
      {"disk takes the name as entered", "Down Down Enter \"Report.txt\" Enter Enter", "Report.txt", 0, 0},
      {"ctrl-enter takes the typed name", "Down Down Enter \"x.txt\" Ctrl-Enter Enter", "x.txt", 0, 0},
      {"ctrl-enter on a refused name stays", "Down Down Enter \"a.dat\" Ctrl-Enter \"b\" Enter Enter", "b", 0, 1},
      {"f10 at the prompt confirms", "Down Enter F10", "CON", 1, 0},
      {"ctrl-enter at the prompt confirms", "Down Enter Ctrl-Enter", "CON", 1, 0},
      {"another key at the prompt beeps and stays", "Down Enter \"x\" Esc Enter", "CON", 1, 2},
      {"a refused name stays in the name", "Down Down Enter \"LOG.DAT\" Enter \"out.txt\" Enter Enter", "out.txt", 0,
       1},
      {"printer, back to the choice, then disk", "Enter Esc Down Down Enter \"a.txt\" Enter Enter", "a.txt", 0, 0},
      // Backing out of the name into the (hidden) ports does not pick a printer unseen.
      {"disk, back into the ports and on", "Down Down Enter Esc Enter \"b.txt\" Enter Enter", "b.txt", 0, 0},
      {"disk, then printer after all", "Down Down Enter Esc Esc Home Enter Down Enter Enter", "LPT2", 0, 0},
      // Choosing the disk again keeps the name the field holds, to be put right in place.
      {"a refused name, back to the choice, disk again",
       "Down Down Enter \"a.dat\" Enter Esc Esc Enter End Backspace Backspace Backspace \"txt\" Enter Enter", "a.txt",
       0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    run(r.script);
    EXPECT_EQ(g::ActionCode, g::action::None);
    EXPECT_EQ(g::ReportDestination.view(), r.destination);
    EXPECT_EQ(screenFlag, r.screen);
    EXPECT_EQ(term_->beeps(), r.beeps);
    // Nothing pending and no extra key asked for mean together that the window closed on exactly
    // the script's last key, neither sooner nor later.
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    EXPECT_EQ(rt::Window::topWindow(), nullptr);
  }
}

// The scripts leave from each stage: the choice, the ports, the prompt and the name. In "Enter Esc
// Esc" the first Esc only goes back from the ports to the choice, and the second leaves.
TEST_F(GetDeviceTest, LeavingWithoutConfirmingKeepsTheActionCode) {
  for (const char* script :
       {"Esc", "Ctrl-Esc", "F2", "Enter Esc Esc", "Down Enter Ctrl-Esc", "Down Down Enter \"x.txt\" Ctrl-Esc"}) {
    SCOPED_TRACE(script);
    run(script);
    EXPECT_EQ(g::ActionCode, g::action::Change);
    EXPECT_EQ(term_->script().pending(), 0u);
    EXPECT_EQ(term_->script().extraKeys(), 0);
  }
}

TEST_F(GetDeviceTest, WindowCellForCell) {
  patternScreen();
  // Copied before the window opens, as the reference for the shadow's characters, the transparent
  // corners and the restored screen.
  const rt::Screen before = rt::screen();
  run("Enter");  // Printer chosen: the ports are shown
  // A screen is taken as its key is about to be read: key 1 finds the window as opened, key 2
  // finds it after Enter took Printer.
  const rt::Screen& first = term_->screenAtKey(1);
  const rt::Screen& s = term_->screenAtKey(2);
  // Window row r, column c is screen row 8 + r, column 16 + c.
  auto at = [&](const rt::Screen& sc, int r, int c) { return sc.at(8 + r, 16 + c); };
  EXPECT_EQ(at(s, 1, 1), (rt::Cell{rt::glyph::TL1, 0x17}));
  EXPECT_EQ(at(s, 1, 48), (rt::Cell{rt::glyph::TR1, 0x17}));
  EXPECT_EQ(at(s, 6, 1), (rt::Cell{rt::glyph::BL1, 0x17}));
  EXPECT_EQ(at(s, 6, 48), (rt::Cell{rt::glyph::BR1, 0x17}));
  for (int r = 2; r <= 5; ++r) {
    EXPECT_EQ(at(s, r, 1), (rt::Cell{rt::glyph::V1, 0x17})) << r;
    EXPECT_EQ(at(s, r, 48), (rt::Cell{rt::glyph::V1, 0x17})) << r;
  }
  EXPECT_EQ(text(s, 9, 19, 44), " Please choose a destination for the report ");
  for (int c = 3; c <= 46; ++c) EXPECT_EQ(at(s, 1, c).attr, 0x0E) << c;
  EXPECT_EQ(text(s, 11, 21, 12), "Destination:");
  EXPECT_EQ(text(s, 12, 23, 4), "Name");
  EXPECT_EQ(text(s, 12, 32, 1), ":");
  EXPECT_EQ(text(s, 11, 42, 7), "Printer");
  EXPECT_EQ(text(s, 11, 50, 6), "Screen");
  EXPECT_EQ(text(s, 11, 57, 4), "Disk");
  EXPECT_EQ(text(s, 13, 30, 22), "Press <Enter> to begin");
  EXPECT_EQ(at(s, 3, 5).attr, 0x1F) << "the inner area is white on blue";
  EXPECT_EQ(at(s, 2, 2).attr, 0x1F);
  // Before the printer is chosen the ports are blank; then LPT1..LPT4 at 26, 31, 36, 41.
  EXPECT_EQ(text(first, 12, 17 + 16, 28), std::string(28, ' '));
  EXPECT_EQ(text(s, 12, 42, 19), "LPT1 LPT2 LPT3 LPT4");
  EXPECT_EQ(at(s, 4, 26).attr, rt::HighlightColour) << "LPT1 is highlighted";
  EXPECT_EQ(at(s, 4, 31).attr, 0x1F);
  EXPECT_EQ(at(first, 3, 26).attr, rt::HighlightColour) << "Printer is highlighted";
  // Shadow: row 7 from column 3, columns 49-50 from row 2; the corners stay transparent.
  for (int c = 3; c <= 50; ++c) EXPECT_EQ(at(s, 7, c), (rt::Cell{at(before, 7, c).ch, 0x08})) << c;
  for (int r = 2; r <= 6; ++r) EXPECT_EQ(at(s, r, 49), (rt::Cell{at(before, r, 49).ch, 0x08})) << r;
  for (auto [r, c] : {std::pair{7, 1}, {7, 2}, {1, 49}, {1, 50}})
    EXPECT_EQ(at(s, r, c), at(before, r, c)) << r << "," << c;
  EXPECT_EQ(rt::screen().dump(), before.dump()) << "the window closes on the way out";
}

TEST_F(GetDeviceTest, ScreenShowsConAsThePortAndDiskBlanksIt) {
  // Key 3 is the Ctrl-Esc, read at the prompt once Screen has been taken. Column 42 is window
  // column 26, where LPT1 would stand.
  run("Down Enter Ctrl-Esc");
  EXPECT_EQ(text(term_->screenAtKey(3), 12, 42, 4), "CON ");
  // The first Enter brings up the ports, so the blanks seen at key 6 show that choosing Disk
  // removed them. The 28 columns from 33 reach column 60, the end of LPT4.
  run("Enter Esc Down Down Enter Ctrl-Esc");
  EXPECT_EQ(text(term_->screenAtKey(6), 12, 33, 28), std::string(28, ' ')) << "no port items under the name";
}

TEST_F(GetDeviceTest, ARefusedNameShowsWhyUntilTheNextFieldCompletes) {
  // Each typed character counts as a key: three keys, the seven of LOG.dat and Enter make 11, so
  // the refusal is on the screen at key 12.
  const std::string script = "Down Down Enter \"LOG.dat\" Enter \"x\" Enter Enter";
  run(script);
  // Key 12 is read right after the refusal, key 14 (the prompt's Enter) after the next name.
  const rt::Screen& refused = term_->screenAtKey(12);
  EXPECT_EQ(text(refused, 10, 26, 30), rt::centre("Cannot be end with \".DAT\"", 30));
  EXPECT_EQ(refused.cursorRow(), 12) << "the cursor stays in the name";
  EXPECT_EQ(text(term_->screenAtKey(14), 10, 26, 30), std::string(30, ' '));
  EXPECT_EQ(g::ReportDestination.view(), "x");
}

TEST_F(GetDeviceTest, NamesThatWouldOverwriteTheSystemAreRefused) {
  std::filesystem::create_directory("sub");
  // Must exist before the hard link to it below, which cannot be made to a missing file as a
  // symbolic link can.
  std::ofstream("ERROR.LOG") << "x";
  std::filesystem::create_symlink(dir_ / "ERROR.LOG", "link.txt");
  // Lies outside the test's directory, so the process id keeps parallel runs apart. A leftover is
  // removed first because creating a link over an existing name throws, and the test deletes its
  // own at the end.
  const std::string outsideLink = "/tmp/sundry-report-link-" + std::to_string(::getpid());
  std::filesystem::remove(outsideLink);
  std::filesystem::create_symlink(dir_ / "ARCHIVE.DAT", outsideLink);
  // A link to a file that is not there yet would make that file: LOG.DAT, here.
  std::filesystem::create_symlink(dir_ / "LOG.DAT", "dangling.txt");
  // Other names of the system's files: hard links, a link to another data directory's file
  // (that name typed would be refused), the program itself.
  std::filesystem::create_hard_link("ARCHIVE.DAT", "hardarc.txt");
  std::filesystem::create_hard_link("ERROR.LOG", "harderr.txt");
  std::filesystem::create_directory("other");
  std::ofstream("other/LOG.DAT") << "x";
  std::filesystem::create_symlink(dir_ / "other" / "LOG.DAT", "otherlog.txt");
  std::filesystem::create_symlink("/proc/self/exe", "self.txt");
  std::error_code noLink;
  // A hard link cannot cross file systems, so failure is taken as an error code instead of an
  // exception, and the table then repeats self.txt in its place.
  std::filesystem::create_hard_link(std::filesystem::canonical("/proc/self/exe"), "hardself.txt", noLink);
  // An empty reason means the name is accepted.
  struct Row {
    std::string name;
    const char* why;
  };
  const char* Dat = "Cannot be end with \".DAT\"";
  const char* System = "Name is a file of the system";
  // Near misses mark the limits of the rules: LOG.DAT-lock is refused but NOTES.TXT-lock is not,
  // $T with six digits is refused but with five is not, and ERROR.LOG is refused here, by any path
  // or letter case, but accepted inside sub.
  const Row rows[] = {
      {"LOG.DAT", Dat},
      {"report.dat   ", Dat},
      {"x.Dat", Dat},
      {"LOG.DAT-journal", System},
      {"ARCHIVE.DAT-wal", System},
      {"CLIENTS.DAT-shm", System},
      {"LOG.DAT-lock", System},
      {"TagFile_.DAT-tags-lock", System},
      {"NOTES.TXT-lock", ""},
      {"ERROR.LOG", System},
      {"error.log", System},
      {"./ERROR.LOG", System},
      {"sub/../ERROR.LOG", System},
      {dir_.string() + "/ERROR.LOG", System},
      {"link.txt", System},
      {outsideLink, System},
      {"LOG.HLP", System},
      {"SUNDRY.INI", System},
      {"RCVBL.EXE", System},
      {"TALLYUP.EXE", System},
      {"$T123456.TMP", System},
      {"sub", "Name is a directory"},
      {"sub/", "Name is a directory"},
      {".", "Name is a directory"},
      {"nodir/out.txt", "File cannot be created"},
      {"dangling.txt", "Name is a file of the system"},
      {"hardarc.txt", System},
      {"harderr.txt", System},
      {"otherlog.txt", System},
      {"/proc/self/exe", System},
      {"self.txt", System},
      {noLink ? "self.txt" : "hardself.txt", System},
      {"other/notes.txt", ""},
      {"", "Enter a file name"},
      {"    ", "Enter a file name"},
      {"report.da", ""},
      {"report.txt", ""},
      {"REPORT.TXT", ""},
      {"sub/ERROR.LOG", ""},
      {"ERROR.LOG.txt", ""},
      {"LOG.DAT.txt", ""},
      {"$T12345.TMP", ""},
  };
  for (const Row& r : rows) {
    // The quotes make blank and space-padded names visible in a failure message.
    SCOPED_TRACE("\"" + r.name + "\"");
    EXPECT_EQ(reports::refusedReportName(r.name), r.why);
  }
  std::filesystem::remove(outsideLink);
}

}  // namespace
}  // namespace reporttest
