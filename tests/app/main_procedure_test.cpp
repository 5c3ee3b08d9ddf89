/*
 * Runs the whole start, from the settings file to the main menu, with scripted keys, then checks
 * what it left: the frames the test terminal recorded, the global state and the files in the
 * current directory. Starts that must end the program run in a child process and are judged by
 * exit code, standard error and the files on disk. The last test calls OPTIONS() directly, since
 * only the menu's choice of program matters there.
 */
#include "app/main_procedure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/main_menu.h"
#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/term/keys.h"
#include "runtime/term/program.h"
#include "runtime/ui/help.h"
#include "runtime/ui/keyboard.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "shell/open_files.h"
#include "shell/settings.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

namespace fs = std::filesystem;

class MainProcedureTest : public ShellTest {
 protected:
  // Death tests see what row 25 showed through standard error.
  void echoRow25() {
    // EXPECT_EXIT runs the start in a child process, whose recorded frames never reach the test;
    // writing row 25 out at each present puts it where the matcher can read it.
    term_->onPresent = [](const rt::Screen& s) {
      std::fprintf(stderr, "row25[%s]\n", rt::clip(s.rowText(25)).c_str());
    };
  }
  // Searches the whole recording and not the final screen, because the menu window is closed again
  // when SUNDRY() returns. Row 4 is its top border, which carries the title.
  bool menuShown() const {
    for (const rt::Screen& f : term_->frames)
      if (f.rowText(4).find("MISCELLANEOUS OPTIONS") != std::string::npos) return true;
    return false;
  }
};

TEST_F(MainProcedureTest, StartsUpOpensTheFilesAndLeavesOnTheMenuKeys) {
  struct Row {
    const char* id;
    const char* script;
  };
  const Row rows[] = {{"esc", "Esc"}, {"ctrl-esc", "Ctrl-Esc"}, {"f2", "F2"}, {"key 260", "Key260"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Files or key aliases left by the row before would let the checks below pass without this
    // start having done anything.
    shell::closeDataFiles();
    rt::resetKeyboard();
    shell::forgetExtraKeys();
    keys(r.script);
    g::FormMessage.set("stale");
    SUNDRY();
    EXPECT_TRUE(menuShown());
    EXPECT_EQ(term_->script().extraKeys(), 0) << "the menu left on the key itself";
    EXPECT_EQ(rt::helpFile(), "LOG.HLP");
    // After the data directory, beside the program and where it is installed.
    ASSERT_EQ(rt::helpDirectories().size(), 2u);
    EXPECT_TRUE(fs::equivalent(rt::helpDirectories()[0], std::string(SUNDRY_BINARY_DIR) + "/tests"));
    EXPECT_EQ(rt::helpDirectories()[1], rt::helpDirectories()[0] + "/../share/sundry");
    EXPECT_TRUE(g::FormMessage.blank());
    EXPECT_EQ(rt::aliased(rt::key::F10), rt::key::CtrlEnter);
    EXPECT_EQ(rt::aliased(rt::key::F2), rt::key::CtrlEsc);
    EXPECT_EQ(rt::aliased(rt::key::EscAlias), rt::key::Esc);
    for (const data::FileEntry& e : data::openingOrder()) EXPECT_TRUE(e.file->isOpen()) << e.displayName;
    EXPECT_FALSE(fs::exists("ERROR.LOG"));
  }
}

TEST_F(MainProcedureTest, AFileErrorAtStartIsReportedAndTheMenuIsReachedEvenAfterEsc) {
  { std::ofstream("CLIENTS.DAT", std::ios::binary) << "not a data file"; }
  keys("Esc");  // dismisses the warning; the menu must still come up and wait
  SUNDRY();
  EXPECT_TRUE(menuShown());
  EXPECT_EQ(term_->script().extraKeys(), 1) << "the menu waited for a key of its own";
  // The exact size pins the log, so a second entry or a longer one would show.
  EXPECT_EQ(fs::file_size("ERROR.LOG"), 70u);
  EXPECT_FALSE(data::CLI_FILE.isOpen());
  EXPECT_TRUE(data::TER_FILE.isOpen()) << "opening went on after the failed file";
}

TEST_F(MainProcedureTest, NoClockWithBothSwitchesOff) {
  rt::setFixedClock(rt::dayNumber(2026, 12, 22), (10 * 60) * 6000);
  keys("Pause Pause Esc");
  SUNDRY();
  for (const rt::Screen& f : term_->frames) ASSERT_EQ(rt::clip(f.rowText(1)), "");
}

TEST_F(MainProcedureTest, TheSettingsFileSwitchesTheClockOn) {
  std::ofstream(shell::SettingsFileName) << "TimeSwitch = 1\n";
  // Times are hundredths of a second since midnight, 6000 to the minute: 15 * 60 + 30 is 930
  // minutes, which the clock shows as 03:30PM.
  rt::setFixedClock(rt::dayNumber(2026, 12, 22), (15 * 60 + 30) * 6000);
  keys("Pause Esc");
  SUNDRY();
  bool shown = false;
  for (const rt::Screen& f : term_->frames) shown = shown || text(f, 1, 70, 9) == " 03:30PM ";
  EXPECT_TRUE(shown);
  // Only TimeSwitch is set, so the ten cells from column 3 must stay blank in every frame, the
  // clock's own included.
  for (const rt::Screen& f : term_->frames) ASSERT_EQ(text(f, 1, 3, 10), std::string(10, ' '));
}

TEST_F(MainProcedureTest, AMalformedSettingsLineEndsTheProgramWithCode1) {
  std::ofstream(shell::SettingsFileName) << "# ok\nSingleMulti M\n";
  echoRow25();
  EXPECT_EXIT(SUNDRY(), ::testing::ExitedWithCode(1), "SUNDRY.INI line 2: expected name = value");
  // The child works in the same directory, so a data file it had made would be found here.
  EXPECT_FALSE(fs::exists("LOG.DAT"));
}

TEST_F(MainProcedureTest, AnInvalidModeInTheSettingsEndsTheProgramWithCode1) {
  // applySettings refuses only an empty mode, so Q gets past it and is refused when the files are
  // opened, before LOG.DAT exists.
  std::ofstream(shell::SettingsFileName) << "SingleMulti = Q\n";
  echoRow25();
  EXPECT_EXIT(SUNDRY(), ::testing::ExitedWithCode(1), "Invalid SingleMulti_ Value: Q");
  EXPECT_FALSE(fs::exists("LOG.DAT"));
}

TEST_F(MainProcedureTest, ASettingsErrorIsLeftOnStandardErrorAfterTheTerminalIsRestored) {
  // The screen's message goes with the screen; the same words stay on standard error,
  // written after the terminal is given back (the exit hook stands for the restore).
  struct Row {
    const char* id;
    const char* settings;
    const char* expected;
  };
  const Row rows[] = {
      {"unknown setting", "PrinterQ = 3\n", "SUNDRY.INI line 1: unknown setting PrinterQ"},
      {"bad switch", "# ok\nDateSwitch = 2\n", "SUNDRY.INI line 2: DateSwitch must be 0 or 1"},
      {"invalid mode", "SingleMulti = Q\n", "Invalid SingleMulti_ Value: Q"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    std::ofstream(shell::SettingsFileName) << r.settings;
    // The pattern is anchored at both ends, so standard error must hold these two lines in this
    // order and nothing else; echoRow25() would add lines of its own and is left out.
    EXPECT_EXIT(
        {
          rt::setExitHook([] { std::fputs("terminal restored\n", stderr); });
          SUNDRY();
        },
        ::testing::ExitedWithCode(1), std::string("^terminal restored\nSUNDRY: ") + r.expected + "\n$");
    EXPECT_FALSE(fs::exists("LOG.DAT"));
  }
}

TEST_F(MainProcedureTest, AccountsReceivableRunsAndTheMenuComesBackOnIt) {
  {
    // The inner block closes the file before it is run; a script still open for writing, or still
    // in the buffer, could not be started properly.
    std::ofstream p("RCVBL.EXE");
    p << "#!/bin/sh\necho ran >> marker.txt\n";
  }
  fs::permissions("RCVBL.EXE", fs::perms::owner_all);
  keys("Enter Enter Esc");
  SUNDRY();
  std::ifstream in("marker.txt");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "ran\nran\n") << "Enter runs the remembered item again";
  EXPECT_EQ(term_->script().suspends(), 2);
  EXPECT_EQ(term_->script().extraKeys(), 0);
  const rt::Screen& last = term_->frames.back();
  // The menu window starts at screen row 4, column 23, so its cell (3, 11), where the first item
  // begins, is screen cell (6, 33).
  EXPECT_EQ(last.at(6, 33).attr, 0x70) << "the highlight is on Accounts Receivable";
}

TEST_F(MainProcedureTest, OnlyTheTwoProgramItemsRunPrograms) {
  for (const char* program : {"RCVBL.EXE", "TALLYUP.EXE"}) {
    std::ofstream p(program);
    p << "#!/bin/sh\necho " << program << " >> ran.txt\n";
    p.close();
    fs::permissions(program, fs::perms::owner_all);
  }
  // `back`: the keys that come back to the main menu and leave it (a menu item opens a menu).
  struct Row {
    int item;
    const char* ran;
    const char* back = "Esc";
  };
  const Row rows[] = {
      {1, "RCVBL.EXE\n"}, {3, "", "Esc Esc"}, {8, "", "Esc Esc"}, {9, "TALLYUP.EXE\n"}, {11, "", "Esc Esc"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    // The scripts append, so output of an earlier row must go first. For items that open a menu
    // the file then stays missing, and reading it gives the expected empty string.
    fs::remove("ran.txt");
    std::string script;
    for (int i = 1; i < r.item; ++i) script += "Down ";
    keys(script + "Enter " + r.back);
    rt::resetKeyboard();
    OPTIONS();
    std::ifstream in("ran.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), r.ran);
    EXPECT_EQ(term_->script().extraKeys(), 0) << "the menu came back and Esc left it";
  }
}

}  // namespace
}  // namespace shelltest
