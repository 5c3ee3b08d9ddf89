/*
 * These tests take rt::Report through its cycle: construct it with a path and its sections, open,
 * print the detail lines, close, then compare the file's bytes or the error code. They cover the
 * page layout, appending, failures and files the report is told to refuse. The last test asks a
 * forked child whether the process's record lock survives a refusal.
 */
#include "runtime/files/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "runtime/base/errors.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Of the 5 lines, 3 are left for details. The footer is built for each page from its number,
// counted from 1.
rt::ReportSections smallPages() {
  rt::ReportSections s;
  s.pageLength = 5;  // a header line, three details, a footer line
  s.header = {"HEAD"};
  s.footer = [](int page) { return std::vector<std::string>{"page " + std::to_string(page)}; };
  s.formFeed = true;
  return s;
}

TEST(Report, PagesAreHeaderDetailsFooterAndTheLastEndsAfterItsLastDetail) {
  support::ScratchDir dir;
  struct Row {
    int details;
    std::string want;
  };
  // Without details not even a header is written. Three details fill page 1 exactly and start no
  // second page; the fourth brings a new header, and page 2's footer follows it directly, with no
  // blank lines to fill the form.
  const Row rows[] = {
      {0, ""},
      {1, "HEAD\r\nd1\r\npage 1\r\n\f"},
      {3, "HEAD\r\nd1\r\nd2\r\nd3\r\npage 1\r\n\f"},
      {4, "HEAD\r\nd1\r\nd2\r\nd3\r\npage 1\r\n\fHEAD\r\nd4\r\npage 2\r\n\f"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.details);
    // Every row uses the same name, so opening without append has to empty what the row before
    // left.
    const std::string path = dir.file("R.TXT");
    rt::Report report(path, smallPages());
    ASSERT_TRUE(report.open());
    for (int i = 1; i <= r.details; ++i) report.print("d" + std::to_string(i));
    EXPECT_TRUE(report.close());
    EXPECT_EQ(bytes(path), r.want);
  }
}

TEST(Report, AppendKeepsWhatIsThereAndBytesGoOutUnchanged) {
  support::ScratchDir dir;
  const std::string path = dir.file("R.TXT");
  std::ofstream(path, std::ios::binary) << "setup\r\n";
  rt::Report report(path, {});
  ASSERT_TRUE(report.open(true));
  // The length is given because the text holds a zero byte, where a plain C string would end.
  report.print(std::string("\x1B\x0F\xB3\x00x", 5));
  EXPECT_TRUE(report.close());
  // 14 bytes: 7 of the setup line, the 5 printed and the line end.
  EXPECT_EQ(bytes(path), std::string("setup\r\n\x1B\x0F\xB3\x00x\r\n", 14));
}

TEST(Report, ErrorsAreReported) {
  support::ScratchDir dir;
  rt::Report closed(dir.file("R.TXT"), {});
  closed.print("x");
  EXPECT_EQ(rt::errorCode(), rt::err::FileNotOpen);
  // The directory "no" does not exist, so the file cannot be created.
  rt::Report nowhere(dir.file("no/R.TXT"), {});
  EXPECT_FALSE(nowhere.open());
  EXPECT_EQ(rt::errorCode(), rt::err::DiskError);
  // A full disk: every line is lost, and close says so.
  rt::Report full("/dev/full", smallPages());
  // Opening the device succeeds; only writing to it fails.
  ASSERT_TRUE(full.open());
  full.print("x");
  EXPECT_FALSE(full.close());
  EXPECT_EQ(rt::errorCode(), rt::err::DiskError);
  EXPECT_EQ(rt::errorText(), "Disk full: full (/dev/full)") << "the cause and the name first";
}

TEST(Report, AFileTheReportMayNotWriteIsLeftAsItWasAndOthersAreEmptied) {
  support::ScratchDir dir;
  const std::string kept = dir.file("KEPT.DAT"), other = dir.file("R.TXT");
  std::ofstream(kept, std::ios::binary) << "the data";
  std::ofstream(other, std::ios::binary) << "an old report";
  struct stat keptId {};
  ASSERT_EQ(::stat(kept.c_str(), &keptId), 0);
  // The file is known by device and inode, not by its path, so another name for it would be
  // refused too.
  auto refused = [&](const struct stat& st) { return st.st_dev == keptId.st_dev && st.st_ino == keptId.st_ino; };
  // Opening afresh could empty the file and appending could add to it; a refusal must prevent
  // both.
  for (bool append : {false, true}) {
    SCOPED_TRACE(append);
    rt::Report report(kept, smallPages());
    report.refuseFiles(refused);
    EXPECT_FALSE(report.open(append));
    EXPECT_EQ(rt::errorCode(), rt::err::AccessDenied);
    report.print("x");
    EXPECT_FALSE(report.isOpen());
    (void)report.close();
    EXPECT_EQ(bytes(kept), "the data");
  }
  // The same predicate lets a different file through, and its old text is replaced.
  rt::Report report(other, {});
  report.refuseFiles(refused);
  ASSERT_TRUE(report.open());
  report.print("new");
  EXPECT_TRUE(report.close());
  EXPECT_EQ(bytes(other), "new\r\n");
}

// Whether another process is kept from locking the first byte of `path` for writing.
bool lockedForOthers(const std::string& path) {
  // The question needs another process: POSIX record locks never conflict within the one that
  // holds them, and a forked child does not inherit them.
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_len = 1;
    // F_GETLK takes no lock; it overwrites `probe` with a conflicting one, or sets l_type to
    // F_UNLCK when there is none.
    const bool locked = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::_exit(locked ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that could not open the file also exits with 0 and counts as not locked.
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// A refused file may be a data file whose locks this process holds (SQLite's are POSIX
// locks, dropped when any descriptor of the file in the process closes): refusing it must
// keep them.
TEST(Report, RefusingAFileKeepsTheLocksThisProcessHoldsOnIt) {
  support::ScratchDir dir;
  const std::string kept = dir.file("KEPT.DAT");
  std::ofstream(kept, std::ios::binary) << "the data";
  const int holder = ::open(kept.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(holder, F_SETLK, &lock), 0);
  // Shows that the probe sees the lock, so that the same question after the refusal means
  // something.
  ASSERT_TRUE(lockedForOthers(kept));
  {
    // The inner block destroys the report before the second probe, so a descriptor closed only by
    // its destructor would be noticed too.
    rt::Report report(kept, {});
    report.refuseFiles([](const struct stat&) { return true; });
    EXPECT_FALSE(report.open());
  }
  EXPECT_TRUE(lockedForOthers(kept));
  ::close(holder);
}

}  // namespace
