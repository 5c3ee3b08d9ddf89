// The owner password in the data tool: read from a descriptor or typed on a terminal with
// echo off (restored afterwards, also when interrupted), never shown and never in any file
// in the clear; a wrong one is refused with a message that says so.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "tests/tools/tool_runner.h"

namespace {

using tooltest::runTool;
using tooltest::TempDir;

// Drives the built tool over an owner file, with the password given on descriptor 3 through
// runTool or typed on a pseudo-terminal through OnTerminal. The tests start from makeOwnerDemo in
// a temporary directory, then dump or load and search the output, and in places the files' raw
// bytes, for text that must or must not be there. The terminal tests keep a fixed order: wait for
// the prompt, check the echo, type, finish, and only then judge the wait status and the restored
// echo.
constexpr const char* Password = "314159265";

// Every byte of every file in `dir`, journals included.
std::string allFileBytes(const std::string& dir) {
  std::string bytes;
  // Files are joined in whatever order the iterator gives, so the result suits a search for text,
  // not a comparison of two directories.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) bytes += tooltest::readFileBytes(entry.path().string());
  return bytes;
}

// ASSERT_EQ needs a void function and leaves only this one: after a failed demo the calling test
// carries on, with the failure recorded.
void makeOwnerDemo(const TempDir& dir) {
  auto made = runTool(dir.path(), {"demo", ".", "--password-fd", "3"}, "", Password);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out.find(Password), std::string::npos);
  EXPECT_EQ(made.err.find(Password), std::string::npos);
}

TEST(HwdataPassword, OwnerRecordIsStoredEncryptedAndReadBackWithThePassword) {
  TempDir dir;
  makeOwnerDemo(dir);
  const std::string bytes = allFileBytes(dir.path());
  EXPECT_EQ(bytes.find(Password), std::string::npos);
  // The dump below shows both texts are in the record, so their absence from the raw bytes means
  // they are stored encrypted, not that they are missing.
  EXPECT_EQ(bytes.find("Pat Morrow"), std::string::npos);
  EXPECT_EQ(bytes.find("Morrow Computer"), std::string::npos);

  auto dumped = runTool(dir.path(), {"dump", "OWNER.DAT", "--password-fd", "3"}, "", Password);
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_NE(dumped.out.find("Pat Morrow,Morrow Computer Services,118 Birch Lane,Burlington,VT,5401"), std::string::npos)
      << dumped.out;
  EXPECT_EQ(dumped.out.find(Password), std::string::npos);

  // What was dumped loads into a fresh file under a password and stays encrypted there.
  TempDir copy;
  tooltest::writeFileBytes(copy.file("owner.csv"), dumped.out);
  auto loaded = runTool(copy.path(), {"load", "OWNER.DAT", "owner.csv", "--password-fd", "3"}, "", "271828182");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  // The CSV holds the record in the clear and allFileBytes reads every file in the directory, so
  // it must go before the search.
  std::remove(copy.file("owner.csv").c_str());
  EXPECT_EQ(allFileBytes(copy.path()).find("Pat Morrow"), std::string::npos);
  auto again = runTool(copy.path(), {"dump", "OWNER.DAT", "--password-fd", "3"}, "", "271828182");
  ASSERT_EQ(again.status, 0) << again.err;
  // The copy has a different password from the source, yet its dump must match byte for byte.
  EXPECT_EQ(again.out, dumped.out);
}

TEST(HwdataPassword, WrongOrMissingPasswordIsRefusedWithoutShowingIt) {
  TempDir dir;
  makeOwnerDemo(dir);
  // Nine digits, like the real one, so it is refused for not matching and not for its form.
  auto wrong = runTool(dir.path(), {"dump", "OWNER.DAT", "--password-fd", "3"}, "", "123456789");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("rong"), std::string::npos) << wrong.err;  // "wrong" / "Wrong"
  EXPECT_EQ(wrong.err.find("123456789"), std::string::npos);
  EXPECT_EQ(wrong.out.find("Pat Morrow"), std::string::npos);

  auto empty = runTool(dir.path(), {"dump", "OWNER.DAT", "--password-fd", "3"}, "", "");
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("no password"), std::string::npos) << empty.err;

  // No terminal and no descriptor: the tool says how to give the password.
  auto noTerminal = runTool(dir.path(), {"dump", "OWNER.DAT"});
  EXPECT_EQ(noTerminal.status, 1);
  EXPECT_NE(noTerminal.err.find("--password-fd"), std::string::npos) << noTerminal.err;
}

TEST(HwdataPassword, AnEmptiedOwnerFileKeepsItsPassword) {
  TempDir dir;
  makeOwnerDemo(dir);
  auto dumped = runTool(dir.path(), {"dump", "OWNER.DAT", "--password-fd", "3"}, "", Password);
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  tooltest::writeFileBytes(dir.file("owner.csv"), dumped.out);
  {
    tooltest::InDirectory in(dir.path());
    data::OwnerRecord buffer{};
    rt::DataFile owner(data::OWN_LAYOUT, &buffer);
    owner.open();
    owner.setOwnerPassword(Password);
    owner.get(int32_t{1});
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    // remove takes no argument and acts on the record just fetched, which is why the get is
    // checked first. The block then closes the file before the tool opens it.
    owner.remove();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    owner.close();
  }
  // The refused load comes before the accepted one, while the file is still empty: no record is
  // left, yet the password must still be held against the new one.
  auto other = runTool(dir.path(), {"load", "OWNER.DAT", "owner.csv", "--password-fd", "3"}, "", "999999999");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("Wrong Owner Password"), std::string::npos) << other.err;
  EXPECT_NE(other.err.find("nothing was loaded"), std::string::npos) << other.err;
  auto same = runTool(dir.path(), {"load", "OWNER.DAT", "owner.csv", "--password-fd", "3"}, "", Password);
  EXPECT_EQ(same.status, 0) << same.err;
  auto shortOne = runTool(dir.path(), {"load", "OWNER.DAT", "owner.csv", "--password-fd", "3"}, "", "31415");
  EXPECT_EQ(shortOne.status, 1);
  EXPECT_NE(shortOne.err.find("nine decimal digits"), std::string::npos) << shortOne.err;
}

// The tool on a pseudo-terminal, as a user at a terminal runs it.
class OnTerminal {
 public:
  // forkpty returns in both processes: the parent keeps the master side and the child's pid, while
  // the child has the new terminal as its standard streams and controlling terminal.
  OnTerminal(const std::string& dir, const std::vector<std::string>& args) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      std::string tool = tooltest::toolPath();
      argv.push_back(tool.data());
      // execv wants writable char pointers and args is const. The pointers are taken once the
      // copies are all made, as a growing vector could move its strings.
      std::vector<std::string> copies(args);
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      // _exit skips the exit handlers and stdio buffers inherited from the test process. 126 and
      // 127 stay distinct from the 0 and 1 the tests expect.
      _exit(127);
    }
  }
  ~OnTerminal() {
    // Covers a test that an ASSERT left before finish. Once reaped, the pid may belong to another
    // process and must not be signalled.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool started() const { return pid_ > 0; }

  // Reads until `text` has appeared (or the end, or 10 seconds).
  bool readUntil(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The search covers everything seen since the start, so text that has already appeared returns
    // at once. A second prompt therefore needs a word of its own, as "confirm" is after
    // "password".
    while (seen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      // A wait of at most 100 ms, so that the deadline is looked at again even when the tool stays
      // silent.
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(master_, buf, sizeof buf);
      // On Linux, reading the master fails with EIO once the other side is closed, so an error
      // here counts as the end of output.
      if (n <= 0) return seen_.find(text) != std::string::npos;
      seen_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // Bytes written to the master arrive as keystrokes: the terminal ends a line at "\n" and turns
  // "\x03" into SIGINT.
  void type(const std::string& keys) {
    ssize_t n = ::write(master_, keys.data(), keys.size());
    (void)n;
  }
  // Waits for the tool to end and reads what it still wrote; the wait status.
  int finish() {
    // A text not expected in the output, so reading goes on to the end; a tool blocked on a full
    // terminal could not exit. The length 7 (1 + 5 + 1) is needed: without it the string would
    // stop at the first NUL, be empty and be found at once.
    readUntil(std::string("\0never\0", 7));
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }
  // The master reports the settings of the terminal it shares with the tool, and stays open after
  // finish, so the echo can be checked once the tool has ended.
  bool echoOn() const {
    termios t{};
    return tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }
  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  std::string seen_;
};

TEST(HwdataPassword, TypedPasswordIsNotEchoedAndTheTerminalIsRestored) {
  TempDir dir;
  makeOwnerDemo(dir);
  OnTerminal tool(dir.path(), {"dump", "OWNER.DAT"});
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.readUntil("password")) << tool.seen();
  // Checked as soon as the prompt is seen, so the tool has to turn the echo off before it writes
  // the prompt.
  EXPECT_FALSE(tool.echoOn());
  tool.type(std::string(Password) + "\n");
  int status = tool.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << tool.seen();
  EXPECT_NE(tool.seen().find("Pat Morrow"), std::string::npos) << tool.seen();
  EXPECT_EQ(tool.seen().find(Password), std::string::npos) << tool.seen();
  EXPECT_TRUE(tool.echoOn());
}

TEST(HwdataPassword, InterruptAtThePromptRestoresTheEcho) {
  TempDir dir;
  makeOwnerDemo(dir);
  OnTerminal tool(dir.path(), {"dump", "OWNER.DAT"});
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.readUntil("password")) << tool.seen();
  EXPECT_FALSE(tool.echoOn());
  tool.type("3141\x03");  // Ctrl-C halfway through
  int status = tool.finish();
  // The tool must die of the signal itself, after restoring the echo; an exit code such as 130
  // would not pass.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << tool.seen();
  EXPECT_TRUE(tool.echoOn());
  EXPECT_EQ(tool.seen().find("3141"), std::string::npos) << tool.seen();
}

TEST(HwdataPassword, LoadingIntoAnEmptyFileAsksTwiceOnTheTerminal) {
  TempDir source;
  makeOwnerDemo(source);
  auto dumped = runTool(source.path(), {"dump", "OWNER.DAT", "--password-fd", "3"}, "", Password);
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  struct Case {
    const char* id;
    const char* again;
    int exitCode;
  };
  // The second entry differs only in its last digit, so both are well formed and only the
  // comparison can refuse it.
  const Case cases[] = {{"typed-the-same", Password, 0}, {"typed-differently", "314159266", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A new directory for each case: an OWNER.DAT left by the first would already have its
    // password.
    TempDir dir;
    tooltest::writeFileBytes(dir.file("owner.csv"), dumped.out);
    OnTerminal tool(dir.path(), {"load", "OWNER.DAT", "owner.csv"});
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.readUntil("password")) << tool.seen();
    tool.type(std::string(Password) + "\n");
    ASSERT_TRUE(tool.readUntil("confirm")) << tool.seen();
    tool.type(std::string(c.again) + "\n");
    int status = tool.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << tool.seen();
    EXPECT_EQ(tool.seen().find(Password), std::string::npos) << tool.seen();
    EXPECT_TRUE(tool.echoOn());
    if (c.exitCode != 0) { EXPECT_NE(tool.seen().find("differ"), std::string::npos) << tool.seen(); }
  }
}

}  // namespace
