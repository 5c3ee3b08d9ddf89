/*
 * Returns the program's globals to their start values around each test, so that tests sharing a
 * process do not affect one another. The order of the reset matters: terminal and hooks go first,
 * then files and settings, while the screen and the error state come last because earlier steps
 * may touch them.
 */
#include "tests/support/fresh_run.h"

#include <cstring>
#include <string>
#include <system_error>

#include "browse/browse_engine.h"
#include "data/files.h"
#include "process/station_turns.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/term/program.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/help.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/window.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "shell/message_window.h"

namespace support {
namespace {

void resetDataFiles() {
  for (const data::FileEntry& e : data::allFiles()) {
    // Closing comes first, as it commits buffered writes, which belong to the directory still set.
    e.file->close();
    e.file->setDirectory("");
    e.file->setStreamGroup(rt::DataFile::DefaultStreamGroup);
    std::memset(e.record, 0, e.recordSize);
  }
  std::memset(data::CLI_MEMO, 0, sizeof data::CLI_MEMO);
  rt::forgetDataSets();
}

void resetSettingsAndCodes() {
  g::SingleMulti_ = "S";
  g::DateSwitch = 0;
  g::TimeSwitch = 0;
  g::ActionCode = g::action::None;
  g::FormMessage.set("");
  g::SelectedProject.set("");
  g::ArchiveClient.set("");
  g::SavedClient.set("");
  g::ReportDestination.set("");
  g::PrinterPort = {};
}

// The message window's line outlives its windows; it is set through a window, which restores
// what it covered when it closes (the screen is blanked after this anyway).
void blankMessageLine() {
  shell::MessageWindow w;
  w.setLine("");
}

}  // namespace

void resetRunState() {
  // Detached first, so that nothing below reaches a test's terminal.
  rt::setTerminal(nullptr);
  browse::setPassObserver(nullptr);
  process::setBetweenReadAndWrite(nullptr);
  rt::setExitHook(nullptr);
  resetDataFiles();
  resetSettingsAndCodes();
  rt::resetKeyboard();
  shell::forgetExtraKeys();
  rt::setFixedClock(0, 0);
  rt::setHelpFile("");
  rt::setHelpDirectories({});
  blankMessageLine();
  rt::screen() = rt::Screen{};
  // Last, so that no error recorded by a step above survives the reset.
  rt::clearError();
}

void FreshRunTest::SetUp() {
  std::error_code ec;
  // On failure the path is empty, which TearDown takes as nowhere to return to.
  startDir_ = std::filesystem::current_path(ec);
  resetRunState();
}

void FreshRunTest::TearDown() {
  // An expectation, not an assertion, so the reset below still runs when it fails.
  EXPECT_EQ(rt::Window::topWindow(), nullptr) << "the test left a window open";
  resetRunState();
  std::error_code ec;
  if (!startDir_.empty() && std::filesystem::current_path(ec) != startDir_) {
    std::filesystem::current_path(startDir_, ec);
  }
}

}  // namespace support
