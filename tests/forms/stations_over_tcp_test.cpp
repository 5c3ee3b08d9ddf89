// Three stations as three processes, each with a data directory of its own whose data set is
// kept in one schema of the test server, reached over TCP as from other machines. Two of them
// change the same log entry and the same client through the real forms, the second save of
// each refused as "Changed By Another Station!", while the third archives a project. Nothing is
// lost: the saves that went through stand, the refused ones changed nothing, and every entry
// lies in exactly one of the log and the archive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "browse/lu_status.h"
#include "data/files.h"
#include "forms/ed_view.h"
#include "forms/fu_update.h"
#include "process/archive.h"
#include "process/station_turns.h"
#include "runtime/base/errors.h"
#include "runtime/files/data_set.h"
#include "runtime/term/keys.h"
#include "runtime/term/terminal.h"
#include "shell/error_report.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "tests/support/fresh_run.h"
#include "tests/support/log_entries.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_recorder.h"
#include "tests/support/station.h"

namespace formtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConflict = "Changed By Another Station!";
constexpr int kArchived = 2000;  // entries of the archived project: a run of a second or more

// The test server over TCP: SUNDRY_TEST_PG_TCP where it is set, else what the server wrote
// beside its socket when it started (scripts/pg-test-server).
std::optional<std::string> tcpConninfo() {
  if (const char* given = std::getenv("SUNDRY_TEST_PG_TCP"); given != nullptr && *given != '\0') return given;
  const auto unix = support::testServerConninfo();
  if (!unix) return std::nullopt;
  const size_t at = unix->find("host=");
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + 5, to = unix->find(' ', from);
  std::ifstream in(fs::path(unix->substr(from, to == std::string::npos ? std::string::npos : to - from)) /
                   "tcp.conninfo");
  std::string line;
  if (!std::getline(in, line) || line.empty()) return std::nullopt;
  return line;
}

// The stations meet through marks (files) in a directory they all see.
class Meeting {
 public:
  explicit Meeting(fs::path dir) : dir_(std::move(dir)) {}
  void mark(const std::string& name) const { std::ofstream{dir_ / name}; }
  bool marked(const std::string& name) const { return fs::exists(dir_ / name); }
  // Waits for the mark; false after 30 s without it.
  bool await(const std::string& name) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!marked(name)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // What a station tells the test, a line `key=value` each.
  void tell(const std::string& station, const std::string& key, const std::string& value) const {
    std::ofstream(dir_ / (station + ".told"), std::ios::app) << key << '=' << value << '\n';
  }
  std::map<std::string, std::string> told(const std::string& station) const {
    std::map<std::string, std::string> out;
    std::ifstream in(dir_ / (station + ".told"));
    for (std::string line; std::getline(in, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }

 private:
  fs::path dir_;
};

bool shows(const rt::Screen& s, const char* text) { return s.dump().find(text) != std::string::npos; }

// A form run by a station: `keys` read with `beforeSave` run just before the key after the
// first `typed` keys; what the screen showed after that key is told as `<what>_conflict`.
struct FormRun {
  std::string typed, after;
  std::function<void()> beforeSave;
};
void runForm(const Meeting& meeting, const std::string& station, const std::string& what, const FormRun& run,
             const std::function<void()>& form) {
  support::ScreenRecorder term(run.typed + " " + run.after);
  const size_t saveKey = support::ScreenRecorder::keyCount(run.typed) + 1;
  if (run.beforeSave) term.beforeKey(saveKey, run.beforeSave);
  rt::setTerminal(&term);
  form();
  rt::setTerminal(nullptr);
  const bool conflict = term.keysRead() >= saveKey + 1 && shows(term.screenAtKey(saveKey + 1), kConflict);
  meeting.tell(station, what + "_conflict", conflict ? "yes" : "no");
  meeting.tell(station, what + "_action", std::to_string(g::ActionCode));
  meeting.tell(station, what + "_keys_left", std::to_string(term.script().pending()));
}

// The log-entry form on entry `n`, as the browse table calls it to change the entry; false
// when the entry cannot be read.
bool changeEntry(const Meeting& meeting, const std::string& station, int32_t n, const FormRun& run) {
  data::LOG_FILE.get(n);
  if (rt::errorCode() != 0) return false;
  g::ActionCode = g::action::Change;
  runForm(meeting, station, "entry", run, [] { ED_VIEW(); });
  return true;
}
// The client form on client `n`, as the call list calls it; false when it cannot be read.
bool changeClient(const Meeting& meeting, const std::string& station, int32_t n, const FormRun& run) {
  data::CLI_FILE.get(n);
  if (rt::errorCode() != 0) return false;
  g::SavedClient.set(data::CLI.CODE.raw());
  g::ActionCode = g::action::Change;
  runForm(meeting, station, "client", run, [] { FU_UPDATE(LU_STATUS); });
  return true;
}

class StationsOverTcp : public support::FreshRunTest {
 protected:
  void SetUp() override {
    FreshRunTest::SetUp();
    tcp_ = tcpConninfo();
    if (!tcp_) GTEST_SKIP() << "no throwaway PostgreSQL server over TCP";
    base_.emplace("sundry-tcp-stations-");
    ASSERT_TRUE(base_->ok());
    ASSERT_TRUE(schema_.ok());
    place_ = {*tcp_, schema_.name()};
    for (const char* d : {"setup", "a", "b", "c", "meeting"}) fs::create_directory(base_->path() + "/" + d);
  }
  void TearDown() override {
    FreshRunTest::TearDown();
    if (base_)
      for (const char* d : {"setup", "a", "b", "c"})
        if (rt::databaseOf(base_->path() + "/" + d)) rt::keepDataSetInFiles(base_->path() + "/" + d);
  }

  fs::path dir(const char* d) const { return fs::path(base_->path()) / d; }

  // Runs `work` as a station of its own: a child process in data directory `home`, its data
  // set in the test's schema over TCP, the program's files of the forms and the archive shared,
  // multi-user. Its pid.
  pid_t station(const char* home, const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    support::resetRunState();
    rt::keepDataSetIn(dir(home).string(), place_);
    if (::chdir(dir(home).c_str()) != 0) _exit(20);
    EXTRAKEYS_(static_cast<int16_t>(rt::key::F10), static_cast<int16_t>(rt::key::F2));
    g::SingleMulti_ = "M";
    for (rt::DataFile* f : {&data::LOG_FILE, &data::ARC_FILE, &data::CLI_FILE, &data::STA_FILE, &data::TER_FILE}) {
      f->share();
      if (rt::errorCode() != 0) _exit(21);
    }
    const int status = work();
    support::resetRunState();
    if (fs::exists(shell::ErrorLogName)) _exit(22);
    _exit(status);
  }

  static int exitOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }

  std::optional<std::string> tcp_;
  std::optional<support::ScratchDir> base_;
  support::ScratchSchema schema_;
  rt::DatabasePlace place_;
};

TEST_F(StationsOverTcp, EveryConflictingSaveIsRefusedAndNothingIsLostWhileAThirdStationArchives) {
  // The data set, made through a data directory of its own.
  int32_t entry = 0, client = 0;
  {
    support::InDirectory in(dir("setup"));
    rt::keepDataSetIn(dir("setup").string(), place_);
    for (rt::DataFile* f : {&data::LOG_FILE, &data::ARC_FILE, &data::CLI_FILE, &data::STA_FILE, &data::TER_FILE})
      support::createShared(*f);
    ASSERT_FALSE(HasFatalFailure());
    entry = support::addLogEntry({.project = "KEEP", .client = "ALPHA", .job = "THE ENTRY", .hours = 100});
    data::LOG_FILE.stream();
    for (int i = 0; i < kArchived; ++i)
      support::addLogEntry({.project = "MOVE", .job = "moved " + std::to_string(i), .hours = 50});
    data::LOG_FILE.flush();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    data::CLI_FILE.clear();
    data::CLI.CODE.set("ALPHA");
    data::CLI.NAME.set("Alpha");
    std::memset(data::CLI_MEMO, ' ', sizeof data::CLI_MEMO);
    std::memcpy(data::CLI_MEMO, "old notes", 9);
    data::CLI_FILE.add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    client = data::CLI_FILE.pointer();
    support::resetRunState();
  }
  const Meeting meeting(dir("meeting"));

  // The third station archives the project, and marks its first entry and its end.
  const pid_t archiving = station("c", [&meeting] {
    process::StationTurns::setTurn(std::chrono::milliseconds(100));
    process::setBetweenReadAndWrite([&meeting, begun = false]() mutable {
      if (!begun) meeting.mark("archive-begun");
      begun = true;
    });
    g::SelectedProject.set("MOVE");
    ARCHIVE();
    meeting.mark("archive-done");
    return rt::errorCode() == 0 ? 0 : 1;
  });

  // The first station reads the entry and the client into its forms; each save of its waits
  // for the second station's.
  const pid_t first = station("a", [&meeting, entry, client] {
    if (!meeting.await("archive-begun")) return 1;
    const bool entryRead = changeEntry(meeting, "a", entry,
                                       {"Enter Enter Enter \"12.50\"", "F10 Ctrl-Esc Ctrl-Esc", [&meeting] {
                                          meeting.mark("a-read-entry");
                                          meeting.await("b-saved-entry");
                                          meeting.tell("a", "archiving", meeting.marked("archive-done") ? "no" : "yes");
                                        }});
    if (!entryRead) return 2;
    const bool clientRead = changeClient(meeting, "a", client,
                                         {"Enter Enter \"New Name\" Enter", "Ctrl-Enter Ctrl-Esc Ctrl-Esc", [&meeting] {
                                            meeting.mark("a-read-client");
                                            meeting.await("b-saved-client");
                                          }});
    return clientRead ? 0 : 3;
  });

  // The second station changes both meanwhile, through the same forms.
  const pid_t second = station("b", [&meeting, entry, client] {
    if (!meeting.await("a-read-entry")) return 1;
    if (!changeEntry(meeting, "b", entry, {"Enter Enter Enter \"7.25\"", "F10", nullptr})) return 2;
    meeting.mark("b-saved-entry");
    if (!meeting.await("a-read-client")) return 3;
    std::string toNotes;
    for (int i = 0; i < 17; ++i) toNotes += "Enter ";
    if (!changeClient(meeting, "b", client, {toNotes + "\"Call B. \"", "Ctrl-Enter", nullptr})) return 4;
    meeting.mark("b-saved-client");
    return 0;
  });

  EXPECT_EQ(exitOf(second), 0) << "the second station";
  EXPECT_EQ(exitOf(first), 0) << "the first station";
  EXPECT_EQ(exitOf(archiving), 0) << "the archiving station";

  const auto a = meeting.told("a"), b = meeting.told("b");
  EXPECT_EQ(b.at("entry_conflict"), "no");
  EXPECT_EQ(b.at("entry_action"), "0") << "the second station's entry saved";
  EXPECT_EQ(b.at("client_conflict"), "no");
  EXPECT_EQ(a.at("entry_conflict"), "yes") << "the first station's entry save refused";
  EXPECT_EQ(a.at("entry_action"), std::to_string(g::action::Change)) << "left without saving";
  EXPECT_EQ(a.at("client_conflict"), "yes") << "the first station's client save refused";
  EXPECT_EQ(a.at("client_action"), std::to_string(g::action::Change));
  EXPECT_EQ(a.at("archiving"), "yes") << "the archive ran while the entry was saved";
  for (const auto* told : {&a, &b}) {
    EXPECT_EQ(told->at("entry_keys_left"), "0");
    EXPECT_EQ(told->at("client_keys_left"), "0");
  }

  // What the set holds now, through the setup directory.
  support::InDirectory in(dir("setup"));
  rt::keepDataSetIn(dir("setup").string(), place_);  // the run state's reset forgot it
  for (rt::DataFile* f : {&data::LOG_FILE, &data::ARC_FILE, &data::CLI_FILE}) {
    f->share();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
  data::LOG_FILE.get(entry);
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  EXPECT_EQ(data::LOG.HOURS.get(), 725) << "the second station's hours stand";
  EXPECT_EQ(data::LOG.JOB.str(), "THE ENTRY");
  std::map<std::string, int> seen;
  for (data::LOG_FILE.setPhysical(), data::LOG_FILE.next(); rt::errorCode() == 0; data::LOG_FILE.next())
    ++seen[data::LOG.JOB.str() + (data::LOG.PROJECT.str() == "MOVE" ? " left in the log" : "")];
  for (data::ARC_FILE.setPhysical(), data::ARC_FILE.next(); rt::errorCode() == 0; data::ARC_FILE.next())
    ++seen[data::ARC.JOB.str()];
  EXPECT_EQ(seen.size(), static_cast<size_t>(kArchived + 1));
  EXPECT_EQ(seen["THE ENTRY"], 1);
  for (int i = 0; i < kArchived; ++i) EXPECT_EQ(seen["moved " + std::to_string(i)], 1) << i;
  data::CLI_FILE.get(client);
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  EXPECT_EQ(data::CLI.NAME.str(), "Alpha") << "the refused name change left nothing";
  EXPECT_EQ(std::string(data::CLI_MEMO, 17), "Call B. old notes") << "the second station's notes stand";
}

}  // namespace
}  // namespace formtest
