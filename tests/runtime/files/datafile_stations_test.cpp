// Several stations on one file: scans while another connection writes, holds and exclusive
// opens against a second process, and the owned file's encryption.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

using dftest::TempDir;

// A child process that runs `body` and exits with its result; the parent talks to it through
// two pipes (one byte each way).
class Child {
 public:
  template <class F>
  explicit Child(F body) {
    if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild_[1]);
      ::close(toParent_[0]);
      _exit(body(*this));
    }
    ::close(toChild_[0]);
    ::close(toParent_[1]);
    toChild_[0] = toParent_[1] = -1;
  }
  ~Child() {
    if (pid_ > 0) wait();
    for (int fd : {toChild_[0], toChild_[1], toParent_[0], toParent_[1]})
      if (fd >= 0) ::close(fd);
  }
  // In the child.
  void tellParent() { (void)!::write(toParent_[1], "x", 1); }
  void awaitParent() {
    char c;
    (void)!::read(toChild_[0], &c, 1);
  }
  // In the parent.
  bool awaitChild() {
    char c;
    return ::read(toParent_[0], &c, 1) == 1;
  }
  void tellChild() { (void)!::write(toChild_[1], "x", 1); }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }

 private:
  pid_t pid_ = -1;
  int toChild_[2] = {-1, -1}, toParent_[2] = {-1, -1};
};

void makeLog(const TempDir& dir, int n) {
  data::LogRecord rec{};
  rt::DataFile f(data::LOG_LAYOUT, &rec);
  f.setDirectory(dir.path());
  f.create();
  for (int i = 0; i < n; ++i) {
    dftest::setLog(rec, "P", "C", 100 + i, ("e" + std::to_string(i)).c_str());
    f.add();
  }
  f.close();
}

class DataFileStations : public dftest::OnEachBackend {};

TEST_P(DataFileStations, ScanNeverSkipsRepeatsOrStopsWhileAnotherStationWrites) {
  TempDir dir;
  makeLog(dir, 40);  // dates 100..139, numbers 1..40
  data::LogRecord mine{}, theirs{};
  rt::DataFile scan(data::LOG_LAYOUT, &mine), other(data::LOG_LAYOUT, &theirs);
  scan.setDirectory(dir.path());
  other.setDirectory(dir.path());
  scan.share();
  other.share();
  ASSERT_CODE(0);
  std::vector<int32_t> dates;
  std::set<int32_t> numbers;
  scan.setKey(1);
  int step = 0, originals = 0, ties = 0;
  for (scan.next(); rt::errorCode() == 0; scan.next(), ++step) {
    const int32_t date = mine.DATE.get();
    dates.push_back(date);
    EXPECT_TRUE(numbers.insert(scan.pointer()).second) << "read twice: " << scan.pointer();
    // The other station deletes the entry after this one, adds one before the position and
    // one of the same date (a tie, after it by number), then one far ahead.
    if (date + 1 <= 139 && step % 2 == 0) {
      theirs.DATE.set(date + 1);
      other.setKeyAtBuffer(1);
      other.next();
      if (rt::errorCode() == 0 && theirs.DATE.get() == date + 1) other.remove();
    }
    if (mine.JOB.str()[0] == 'e') {  // only for the entries that were there at the start
      dftest::setLog(theirs, "P", "C", date - 1, "behind");
      other.add();
      dftest::setLog(theirs, "P", "C", date, "tie");
      other.add();
      ASSERT_CODE(0);
      ++originals;
    } else {
      EXPECT_EQ(mine.JOB.str(), "tie") << "entries added behind the position are not read";
      ++ties;
    }
  }
  EXPECT_CODE(rt::err::RecordNotAvailable);
  // Every read is in key order, each entry once; every tie added after the position is read,
  // every entry deleted ahead of it is not.
  for (size_t i = 1; i < dates.size(); ++i) EXPECT_LE(dates[i - 1], dates[i]);
  EXPECT_EQ(ties, originals);
  EXPECT_EQ(originals, 20);  // every other entry was deleted just ahead of the scan
  EXPECT_EQ(dates.back(), 138);
}

TEST_P(DataFileStations, SecondProgramIsRefusedAnExclusiveFileAtOnce) {
  TempDir dir;
  makeLog(dir, 3);
  Child holder([&](Child& self) {
    data::LogRecord rec{};
    rt::DataFile f(data::LOG_LAYOUT, &rec);
    f.setDirectory(dir.path());
    f.open();
    if (rt::errorCode() != 0) return 1;
    self.tellParent();
    self.awaitParent();
    return 0;
  });
  ASSERT_TRUE(holder.awaitChild());
  data::LogRecord rec{};
  rt::DataFile f(data::LOG_LAYOUT, &rec);
  f.setDirectory(dir.path());
  const auto start = std::chrono::steady_clock::now();
  f.open();
  EXPECT_CODE(rt::err::AccessDenied);
  EXPECT_EQ(rt::errorText(), "File In Use: LOG.DAT");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(f.isOpen());
  holder.tellChild();
  EXPECT_EQ(holder.wait(), 0);
  f.open();
  EXPECT_CODE(0) << "free again once the other program closed it";
}

TEST_P(DataFileStations, ExclusiveUseIsRefusedWhileAnyStationHasTheFileOpen) {
  // The first station opens the file in a child process and stays idle (no transaction, so
  // SQLite itself holds no lock); the second, in this process, tries the other mode.
  struct Row {
    const char* id;
    bool firstExclusive, secondExclusive, refused;
  } rows[] = {
      {"shared, then exclusive", false, true, true},
      {"exclusive, then shared", true, false, true},
      {"exclusive, then exclusive", true, true, true},
      {"shared, then shared", false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    makeLog(dir, 3);
    Child first([&](Child& self) {
      data::LogRecord rec{};
      rt::DataFile f(data::LOG_LAYOUT, &rec);
      f.setDirectory(dir.path());
      if (r.firstExclusive)
        f.open();
      else
        f.share();
      if (rt::errorCode() != 0) return 1;
      f.next();  // a read, then idle
      self.tellParent();
      self.awaitParent();
      return 0;
    });
    ASSERT_TRUE(first.awaitChild());
    data::LogRecord rec{};
    rt::DataFile f(data::LOG_LAYOUT, &rec);
    f.setDirectory(dir.path());
    if (r.secondExclusive)
      f.open();
    else
      f.share();
    if (r.refused) {
      EXPECT_CODE(rt::err::AccessDenied);
      EXPECT_EQ(rt::errorText(), "File In Use: LOG.DAT");
      EXPECT_FALSE(f.isOpen());
    } else {
      EXPECT_CODE(0);
    }
    f.close();
    first.tellChild();
    EXPECT_EQ(first.wait(), 0);
  }
}

TEST_P(DataFileStations, AStationKilledWithTheFileOpenLeavesNothingLocked) {
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    TempDir dir;
    makeLog(dir, 3);
    Child victim([&](Child& self) {
      data::LogRecord rec{};
      rt::DataFile f(data::LOG_LAYOUT, &rec);
      f.setDirectory(dir.path());
      if (exclusive)
        f.open();
      else
        f.share();
      if (rt::errorCode() != 0) return 1;
      self.tellParent();
      ::raise(SIGKILL);
      return 0;
    });
    ASSERT_TRUE(victim.awaitChild());
    EXPECT_EQ(victim.wait(), 100) << "killed";
    data::LogRecord rec{};
    rt::DataFile f(data::LOG_LAYOUT, &rec);
    f.setDirectory(dir.path());
    f.open();
    EXPECT_CODE(0);
    EXPECT_EQ(f.records(), 3);
    f.close();
    EXPECT_FALSE(std::filesystem::exists(dir.file("LOG.DAT-lock"))) << "the last station out removes it";
  }
}

TEST_P(DataFileStations, AFileTheUserMayNotReadIsRefusedAsAccessDenied) {
  SKIP_ON_DATABASE();
  // Run as an ordinary user (root reads everything): a directory it may not enter, and a file
  // it may not read in a directory it may read.
  struct Row {
    const char* id;
    mode_t dirMode, fileMode;
  } rows[] = {{"directory closed", 0700, 0644}, {"file closed", 0755, 0600}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    makeLog(dir, 1);
    ASSERT_EQ(::chmod(dir.file("LOG.DAT").c_str(), r.fileMode), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), r.dirMode), 0);
    Child user([&](Child&) {
      if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
      data::LogRecord rec{};
      rt::DataFile f(data::LOG_LAYOUT, &rec);
      f.setDirectory(dir.path());
      f.share();
      if (rt::errorCode() != rt::err::AccessDenied) return 1;
      return rt::errorText() == "Access Denied: LOG.DAT" ? 0 : 2;
    });
    EXPECT_EQ(user.wait(), 0) << "1: another code, 2: another text";
    ::chmod(dir.path().c_str(), 0700);
  }
}

TEST_P(DataFileStations, AHoldKeepsOtherStationsFromWritingUntilPut) {
  TempDir dir;
  makeLog(dir, 3);
  Child holder([&](Child& self) {
    data::LogRecord rec{};
    rt::DataFile f(data::LOG_LAYOUT, &rec);
    f.setDirectory(dir.path());
    f.share();
    f.hold();
    f.get(int32_t{2});
    if (rt::errorCode() != 0) return 1;
    self.tellParent();
    self.awaitParent();
    rec.JOB.set("changed by the holder");
    f.put();
    return rt::errorCode() == 0 ? 0 : 2;
  });
  ASSERT_TRUE(holder.awaitChild());
  data::LogRecord rec{};
  rt::DataFile f(data::LOG_LAYOUT, &rec);
  f.setDirectory(dir.path());
  f.share();
  f.get(int32_t{2});
  EXPECT_CODE(0) << "reading a held record is allowed";
  f.hold(1);
  EXPECT_CODE(rt::err::HeldByAnother);
  EXPECT_EQ(rt::errorText(), "Record Held: LOG.DAT");
  f.lock(0);
  EXPECT_CODE(rt::err::FileLocked);
  holder.tellChild();
  EXPECT_EQ(holder.wait(), 0);
  f.hold(5);
  EXPECT_CODE(0);
  f.get(int32_t{2});
  EXPECT_EQ(rec.JOB.str(), "changed by the holder");
  rec.JOB.set("second station");
  f.put();
  EXPECT_CODE(0);
  f.close();
  f.share();
  f.get(int32_t{2});
  EXPECT_EQ(rec.JOB.str(), "second station");
}

// A station that waits for the write lock leaves a sign that the station holding it sees, so
// that a long run pauses for it. A database keeps no such sign: the answer there is always
// yes, and a run pauses at every turn as it did before.
TEST_P(DataFileStations, AStationWaitingForTheWriteLockIsSeenByTheStationHoldingIt) {
  TempDir dir;
  makeLog(dir, 3);
  // The waiting station first, before this process opens the file (a child must not inherit
  // this process's open database).
  Child waiter([&](Child& self) {
    data::LogRecord r{};
    rt::DataFile g(data::LOG_LAYOUT, &r);
    g.setDirectory(dir.path());
    g.share();
    if (rt::errorCode() != 0) return 1;
    self.tellParent();
    self.awaitParent();
    g.hold(5);
    g.get(int32_t{1});
    return rt::errorCode() == 0 ? 0 : 2;
  });
  ASSERT_TRUE(waiter.awaitChild());
  data::LogRecord rec{};
  rt::DataFile f(data::LOG_LAYOUT, &rec);
  f.setDirectory(dir.path());
  EXPECT_TRUE(f.othersWaitedSince(std::chrono::steady_clock::now())) << "a closed file cannot tell";
  f.share();
  const auto since = std::chrono::steady_clock::now();
  EXPECT_EQ(f.othersWaitedSince(since), onDatabase()) << "nobody has waited";
  f.hold();
  f.get(int32_t{1});
  ASSERT_CODE(0);
  waiter.tellChild();
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    seen = f.othersWaitedSince(since);
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(seen);
  EXPECT_CODE(0) << "asking sets no error";
  if (!onDatabase()) {
    EXPECT_FALSE(f.othersWaitedSince(std::chrono::steady_clock::now() + std::chrono::seconds(1)))
        << "the wait is stamped when it happened";
  }
  f.release();
  EXPECT_EQ(waiter.wait(), 0) << "the waiting station got in once the hold ended";
}

TEST_P(DataFileStations, AWriteThatFailsUnderAHoldStillEndsTheHold) {
  // Each row holds, then fails a put or a delete; another station must be able to hold (and
  // write) at once afterwards.
  struct Row {
    const char* id;
    bool owned;        // OWNER.DAT without its password; else LOG.DAT
    bool deleteFirst;  // another station deletes the record read before the hold
    bool noneCurrent;  // no record is current (get(0))
    bool remove;       // the write is a delete; else a put
    int code;
  } rows[] = {
      {"put, no current record", false, false, true, false, rt::err::RecordNotFound},
      {"delete, no current record", false, false, true, true, rt::err::RecordNotFound},
      {"put of a record another station deleted", false, true, false, false, rt::err::RecordNotFound},
      {"delete of a record another station deleted", false, true, false, true, rt::err::RecordNotFound},
      {"put in an owned file with a wrong password", true, false, false, false, rt::err::WrongPassword},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    const rt::FileLayout& layout = r.owned ? data::OWN_LAYOUT : data::LOG_LAYOUT;
    alignas(8) char mine[256] = {}, theirs[256] = {};
    {
      rt::DataFile maker(layout, mine);
      maker.setDirectory(dir.path());
      maker.create();
      if (r.owned) {
        maker.setOwnerPassword("123456789");
        std::memset(mine, ' ', layout.recordSize);
      } else {
        dftest::setLog(*reinterpret_cast<data::LogRecord*>(mine), "P", "C", 7, "entry");
      }
      maker.add();
      maker.add();
      ASSERT_CODE(0);
    }
    rt::DataFile f(layout, mine), other(layout, theirs);
    f.setDirectory(dir.path());
    other.setDirectory(dir.path());
    f.share();
    other.share();
    ASSERT_CODE(0);
    if (r.owned) {
      // Read with the password, then given a wrong one: the put has a record but no key.
      f.setOwnerPassword("123456789");
      f.get(int32_t{1});
      ASSERT_CODE(0);
      f.setOwnerPassword("987654321");
      f.hold();
    } else {
      f.get(int32_t{r.noneCurrent ? 0 : 1});
      if (r.deleteFirst) {
        other.get(int32_t{1});
        other.remove();
        ASSERT_CODE(0);
      }
      f.hold();
    }
    if (r.remove)
      f.remove();
    else
      f.put();
    EXPECT_CODE(r.code);
    other.hold(0);
    EXPECT_CODE(0) << "the failed write ended the hold";
    other.release();
    other.lock(0);
    EXPECT_CODE(0) << "no write transaction of the first station is left";
    other.unlock();
  }
}

TEST_P(DataFileStations, WritesUnderALockAreCommittedAtOnce) {
  TempDir dir;
  makeLog(dir, 1);
  data::LogRecord a{}, b{};
  rt::DataFile locker(data::LOG_LAYOUT, &a), reader(data::LOG_LAYOUT, &b);
  locker.setDirectory(dir.path());
  reader.setDirectory(dir.path());
  locker.share();
  reader.share();
  locker.lock(1);
  ASSERT_CODE(0);
  dftest::setLog(a, "P", "C", 5, "under lock");
  locker.add();
  ASSERT_CODE(0);
  EXPECT_EQ(reader.records(), 2) << "another station sees the add before the unlock";
  reader.hold(0);
  EXPECT_CODE(rt::err::HeldByAnother) << "the lock is still there";
  locker.unlock();
  reader.hold(1);
  EXPECT_CODE(0);
  reader.release();
}

TEST_P(DataFileStations, SeveralProcessesWriteAtOnceWithoutErrors) {
  TempDir dir;
  makeLog(dir, 0);
  constexpr int kStations = 4, kEach = 40;
  std::vector<pid_t> pids;
  for (int station = 0; station < kStations; ++station) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      data::LogRecord rec{};
      rt::DataFile f(data::LOG_LAYOUT, &rec);
      f.setDirectory(dir.path());
      f.share();
      if (rt::errorCode() != 0) _exit(1);
      for (int i = 0; i < kEach; ++i) {
        dftest::setLog(rec, "P", ("S" + std::to_string(station)).c_str(), i, "added");
        f.add();
        if (rt::errorCode() != 0) _exit(2);
        const int32_t mine = f.pointer();
        f.hold(5);
        f.get(mine);
        rec.JOB.set("rewritten");
        f.put();
        if (rt::errorCode() != 0) _exit(3);
        f.setKey(1);  // reading while the others write
        f.next();
        if (rt::errorCode() != 0) _exit(4);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "station exit " << WEXITSTATUS(status);
  }
  data::LogRecord rec{};
  rt::DataFile f(data::LOG_LAYOUT, &rec);
  f.setDirectory(dir.path());
  f.open();
  EXPECT_EQ(f.records(), kStations * kEach);
  std::set<int32_t> numbers;
  for (f.next(); rt::errorCode() == 0; f.next()) {
    EXPECT_EQ(rec.JOB.str(), "rewritten");
    numbers.insert(f.pointer());
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kStations * kEach)) << "every number given once";
}

// --- The owned and encrypted file -------------------------------------------------------------

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DataFileOwner : public dftest::OnEachBackend {};

TEST_P(DataFileOwner, RecordsAreSealedAndNeedTheRightPassword) {
  TempDir dir;
  const std::string password = "271828182";  // a test value, never the installation's
  data::OwnerRecord own{};
  {
    rt::DataFile f(data::OWN_LAYOUT, &own);
    f.setDirectory(dir.path());
    f.create();
    ASSERT_CODE(0);
    f.clear();
    own.NAME.set("Margaret Q. Plaintext");
    own.CITY.set("Springfield");
    own.ZIP.set(62704);
    f.add();
    EXPECT_CODE(rt::err::WrongPassword) << "no password, no write";
    f.setOwnerPassword(password);
    f.add();
    ASSERT_CODE(0);
  }
  const std::string bytes = fileBytes(dir.file("OWNER.DAT"));
  EXPECT_EQ(bytes.find("Margaret"), std::string::npos) << "the record is not in the clear";
  EXPECT_EQ(bytes.find("Springfield"), std::string::npos);
  EXPECT_EQ(bytes.find(password), std::string::npos) << "nor the password";

  struct Row {
    const char* id;
    const char* password;  // nullptr: none given
    int code;
    const char* text;
  } rows[] = {
      {"no password", nullptr, rt::err::WrongPassword, "No Owner Password: OWNER.DAT"},
      {"wrong password", "314159265", rt::err::WrongPassword, "Wrong Owner Password: OWNER.DAT"},
      {"right password", password.c_str(), 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    std::memset(&own, 0, sizeof own);
    rt::DataFile f(data::OWN_LAYOUT, &own);
    f.setDirectory(dir.path());
    f.open();
    ASSERT_CODE(0) << "opening needs no password";
    EXPECT_EQ(f.records(), 1);
    if (r.password) f.setOwnerPassword(r.password);
    f.setPhysical();
    f.next();
    EXPECT_CODE(r.code);
    if (r.code == rt::err::WrongPassword) {
      EXPECT_EQ(rt::errorText(), r.text);
      EXPECT_EQ(rt::errorText().find(password), std::string::npos);
      own.NAME.set("Mallory");
      f.add();
      EXPECT_CODE(rt::err::WrongPassword) << "a wrong password writes nothing";
      EXPECT_EQ(f.records(), 1);
    } else {
      EXPECT_EQ(own.NAME.str(), "Margaret Q. Plaintext");
      EXPECT_EQ(own.ZIP.get(), 62704);
    }
  }
}

TEST_P(DataFileOwner, AFileMadeAgainOnTheSameHandleSealsWithItsOwnNewKey) {
  TempDir dir;
  data::OwnerRecord own{};
  const std::string password = "271828182";
  rt::DataFile f(data::OWN_LAYOUT, &own);
  f.setDirectory(dir.path());
  for (const char* name : {"first file", "second file"}) {
    SCOPED_TRACE(name);
    dftest::removeDataFile(dir, data::OWN_LAYOUT);
    f.create();  // a new salt, so a new record key
    ASSERT_CODE(0);
    f.setOwnerPassword(password);
    std::memset(&own, ' ', sizeof own);
    own.NAME.set(name);
    f.add();
    ASSERT_CODE(0);
    f.close();
    // A fresh handle derives the key from the file's own salt: the record must open with it.
    data::OwnerRecord back{};
    rt::DataFile reader(data::OWN_LAYOUT, &back);
    reader.setDirectory(dir.path());
    reader.open();
    reader.setOwnerPassword(password);
    reader.get(int32_t{1});
    ASSERT_CODE(0);
    EXPECT_EQ(back.NAME.str(), name);
  }
}

}  // namespace

DATAFILE_ON_EACH_BACKEND(DataFileStations);
DATAFILE_ON_EACH_BACKEND(DataFileOwner);
