// The fresh-run reset puts the program's globals back as a freshly started program has them.
#include "tests/support/fresh_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "runtime/ui/help.h"
#include "runtime/ui/keyboard.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "shell/message_window.h"
#include "tests/support/scratch_dir.h"

namespace support {
namespace {

// What can be read back of the program's globals, each part named for the failure message
// (the files' directories and group sizes, the idle procedure, the pass observer and the exit
// hook have no reader; a fresh run sets them all the same).
std::vector<std::pair<std::string, std::string>> readState() {
  std::vector<std::pair<std::string, std::string>> parts;
  auto add = [&](std::string name, std::string value) { parts.emplace_back(std::move(name), std::move(value)); };
  add("g::SingleMulti_", g::SingleMulti_);
  add("g::DateSwitch", std::to_string(g::DateSwitch));
  add("g::TimeSwitch", std::to_string(g::TimeSwitch));
  add("g::ActionCode", std::to_string(g::ActionCode));
  add("g::FormMessage", std::string(g::FormMessage.raw()));
  add("g::SelectedProject", std::string(g::SelectedProject.raw()));
  add("g::ArchiveClient", std::string(g::ArchiveClient.raw()));
  add("g::SavedClient", std::string(g::SavedClient.raw()));
  add("g::ReportDestination", std::string(g::ReportDestination.raw()));
  for (size_t i = 0; i < g::PrinterPort.size(); ++i) add("g::PrinterPort " + std::to_string(i + 1), g::PrinterPort[i]);
  for (const data::FileEntry& e : data::allFiles()) {
    add(std::string(e.displayName) + " buffer", std::string(static_cast<const char*>(e.record), e.recordSize));
    add(std::string(e.displayName) + " open", e.file->isOpen() ? "yes" : "no");
  }
  add("CLI memo", std::string(data::CLI_MEMO, sizeof data::CLI_MEMO));
  add("key code", std::to_string(rt::keyCode()));
  add("type-ahead", std::to_string(rt::peekKey()));
  add("F10 alias", std::to_string(rt::aliased(rt::key::F10)));
  add("Ctrl-Esc alert", rt::isAlerted(rt::key::CtrlEsc) ? "yes" : "no");
  for (int slot = 1; slot <= 3; ++slot) add("extra key " + std::to_string(slot), std::to_string(shell::extraKey(slot)));
  const rt::Screen& s = rt::screen();
  add("screen", s.dump() + std::to_string(s.at(1, 1).attr) + "/" + std::to_string(s.cursorRow()) + "," +
                    std::to_string(s.cursorCol()) + (s.cursorVisible() ? " shown" : " hidden"));
  add("today", std::to_string(rt::today()));
  add("help file", rt::helpFile());
  std::string helpDirectories;
  for (const std::string& dir : rt::helpDirectories()) helpDirectories += dir + ";";
  add("help directories", helpDirectories);
  add("message line", shell::MessageWindow::line());
  add("terminal", std::to_string(reinterpret_cast<uintptr_t>(&rt::terminal())));
  add("error", std::to_string(rt::errorCode()) + " " + rt::errorText());
  add("data set here", rt::databaseOf("") ? rt::databaseOf("")->conninfo : "files");
  return parts;
}

// Changes every global that resetRunState() puts back.
void disturbEverything(const std::string& dir) {
  static rt::ScriptTerminal other;
  rt::setTerminal(&other);
  g::SingleMulti_ = "M";
  g::DateSwitch = g::TimeSwitch = 1;
  g::ActionCode = g::action::Change;
  g::FormMessage.set("message");
  for (auto* s : {&g::SelectedProject, &g::ArchiveClient, &g::SavedClient}) s->set("CODE");
  g::ReportDestination.set("LPT2");
  g::PrinterPort = {"office", "/dev/usb/lp0", "q3", "q4"};
  for (const data::FileEntry& e : data::allFiles()) {
    std::memset(e.record, 'x', e.recordSize);
    e.file->setDirectory(dir);
    e.file->create();
  }
  std::memset(data::CLI_MEMO, 'm', sizeof data::CLI_MEMO);
  EXTRAKEYS_(rt::key::F10, rt::key::F2, rt::key::EscAlias);
  rt::alertKey(rt::key::CtrlEsc);
  rt::pushKey('q');
  rt::setKeyCode(rt::key::Tab);
  rt::screen().fill(1, 1, 5, 5, 'z', 0x1E);
  rt::screen().setCursor(3, 3);
  rt::setFixedClock(rt::dayNumber(1992, 1, 15), 100);
  rt::setHelpFile("LOG.HLP");
  rt::setHelpDirectories({dir});
  {
    shell::MessageWindow w;
    w.setLine("Rebuilding", 'C');
  }
  rt::keepDataSetIn("", {"host=/nowhere", "elsewhere"});
  rt::fail(rt::err::FileNotFound, "File Not Found");
}

// The parts that resetRunState() left otherwise than at start (and those the disturbance
// missed, which would prove nothing), named on standard error.
int partsNotReset() {
  int wrong = 0;
  const auto atStart = readState();
  ScratchDir dir("sundry-fresh-");
  disturbEverything(dir.path());
  const auto disturbed = readState();
  resetRunState();
  const auto reset = readState();
  for (size_t i = 0; i < atStart.size(); ++i) {
    if (disturbed[i].second == atStart[i].second) {
      std::fprintf(stderr, "not disturbed: %s\n", atStart[i].first.c_str());
      ++wrong;
    }
    if (reset[i].second != atStart[i].second) {
      std::fprintf(stderr, "not reset: %s\n", atStart[i].first.c_str());
      ++wrong;
    }
  }
  return wrong;
}

// Run in a freshly started copy of the test program, whose globals are as at start.
TEST(FreshRun, ResetPutsEveryGlobalBackAsTheProgramStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(partsNotReset() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace support
