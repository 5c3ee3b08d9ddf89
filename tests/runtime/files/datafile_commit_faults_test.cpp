// Data files whose commit fails, through the test file-system shim: a write committed on its
// own, the commit at the end of joint writing, and the writes after SQLite undid a transaction
// by itself. Each failure is reported, and the files stay as they were before the writes that
// failed; what the file kept from inside an undone transaction is never given back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"
#include "tests/support/vfs_shim.h"

namespace {

using dftest::TempDir;
using File = support::VfsShim::File;

bool endsWith(const char* path, const char* tail) {
  const size_t n = path ? std::strlen(path) : 0, m = std::strlen(tail);
  return n >= m && std::strcmp(path + n - m, tail) == 0;
}

// One way for a commit to fail: armed on the shim just before the commit, disarmed after.
struct CommitFault {
  const char* id;
  std::function<void(support::VfsShim&)> arm;
  int code;           // the error the write reports
  const char* cause;  // how its text begins
  bool sharedOnly;    // the step exists only in shared files
};

void disarm(support::VfsShim& shim) {
  shim.onWrite = nullptr;
  shim.onSync = nullptr;
  shim.onDelete = nullptr;
  shim.onLock = nullptr;
}

// The steps of a commit in a rollback journal, in order: the journal is synced, the database's
// pages are written and synced, and the journal is removed (the instant of the commit; an
// exclusive file keeps its journal and clears its header instead). Before all of them, a
// shared file waits for the readers to go.
const std::vector<CommitFault>& singleFileFaults() {
  static const std::vector<CommitFault> faults = {
      {"the journal's sync fails",
       [](support::VfsShim& s) { s.onSync = [](const File&) { return SQLITE_IOERR_FSYNC; }; },
       rt::err::DiskError,
       "Sync Error: LOG.DAT",
       false},
      {"the database's pages cannot be written",
       [](support::VfsShim& s) {
         s.onWrite = [](const File& f) { return f.mainDb() ? SQLITE_IOERR_WRITE : SQLITE_OK; };
       },
       rt::err::DiskError,
       "Write Error: LOG.DAT",
       false},
      {"the disk fills as the database's pages are written",
       [](support::VfsShim& s) { s.onWrite = [](const File& f) { return f.mainDb() ? SQLITE_FULL : SQLITE_OK; }; },
       rt::err::DiskError,
       "Disk Full: LOG.DAT",
       false},
      {"the database's sync fails",
       [](support::VfsShim& s) {
         s.onSync = [](const File& f) { return f.mainDb() ? SQLITE_IOERR_FSYNC : SQLITE_OK; };
       },
       rt::err::DiskError,
       "Sync Error: LOG.DAT",
       false},
      {"the journal cannot be removed",
       [](support::VfsShim& s) {
         s.onDelete = [](const char* path) { return endsWith(path, "-journal") ? SQLITE_IOERR_DELETE : SQLITE_OK; };
       },
       rt::err::DiskError,
       "Journal Error: LOG.DAT",
       true},
      // A reader that never lets go: the commit waits its time-out (5 s) and gives up, and the
      // transaction SQLite leaves open must be rolled back.
      {"a reader keeps the commit waiting",
       [](support::VfsShim& s) {
         s.onLock = [](const File& f, int level) {
           return f.mainDb() && level == SQLITE_LOCK_EXCLUSIVE ? SQLITE_BUSY : SQLITE_OK;
         };
       },
       rt::err::FileLocked,
       "File Is Locked: LOG.DAT",
       true},
  };
  return faults;
}

std::vector<std::string> jobsOf(rt::DataFile& file, data::LogRecord& rec) {
  std::vector<std::string> out;
  file.setPhysical();
  for (file.next(); rt::errorCode() == 0; file.next()) out.push_back(rec.JOB.str());
  EXPECT_CODE(rt::err::RecordNotAvailable);
  return out;
}

enum class Op { Add, Put, Remove };

TEST(DataFileCommitFaults, AWriteWhoseOwnCommitFailsIsReportedAndLeavesTheRecordAsItWas) {
  const struct {
    Op op;
    const char* name;
    std::vector<std::string> afterRetry;  // the jobs once the write is made again
  } ops[] = {
      {Op::Add, "add", {"e0", "e1", "e2", "added"}},
      {Op::Put, "put", {"e0", "changed", "e2"}},
      {Op::Remove, "delete", {"e0", "e2"}},
  };
  const std::vector<std::string> before = {"e0", "e1", "e2"};
  for (const bool shared : {false, true}) {
    for (const CommitFault& fault : singleFileFaults()) {
      if (fault.sharedOnly && !shared) continue;
      for (const auto& o : ops) {
        // One write is enough to show a reader that waits out the time-out.
        if (fault.code == rt::err::FileLocked && o.op != Op::Put) continue;
        SCOPED_TRACE(std::string(shared ? "shared: " : "exclusive: ") + o.name + ", " + fault.id);
        TempDir dir;
        support::VfsShim shim;
        data::LogRecord rec{}, theirs{};
        rt::DataFile file(data::LOG_LAYOUT, &rec), other(data::LOG_LAYOUT, &theirs);
        file.setDirectory(dir.path());
        other.setDirectory(dir.path());
        file.create();
        for (const std::string& job : before) {
          dftest::setLog(rec, "P", "C", 100, job.c_str());
          file.add();
        }
        if (shared) {
          file.share();
          other.share();
        } else {
          file.close();
          file.open();
        }
        ASSERT_CODE(0);
        ASSERT_EQ(file.records(), 3);
        file.get(int32_t{2});
        ASSERT_CODE(0);
        if (o.op == Op::Add) dftest::setLog(rec, "P", "C", 100, "added");
        if (o.op == Op::Put) rec.JOB.set("changed");
        const data::LogRecord buffer = rec;

        fault.arm(shim);
        if (o.op == Op::Add) file.add();
        if (o.op == Op::Put) file.put();
        if (o.op == Op::Remove) file.remove();
        disarm(shim);
        EXPECT_EQ(rt::errorCode(), fault.code) << rt::errorText();
        EXPECT_EQ(rt::errorText().substr(0, std::strlen(fault.cause)), fault.cause);
        EXPECT_EQ(file.pointer(), 2) << "the record read is still the current one";
        EXPECT_EQ(std::memcmp(&rec, &buffer, sizeof rec), 0) << "the record buffer is as it was";
        EXPECT_EQ(file.records(), 3);
        EXPECT_CODE(0);
        if (shared) {
          EXPECT_EQ(jobsOf(other, theirs), before) << "another station finds the file as it was";
          other.lock(0);
          EXPECT_CODE(0) << "no write transaction is left open";
          other.unlock();
        }

        // The same write made again, from the same buffer, does what the first should have.
        if (o.op == Op::Add) file.add();
        if (o.op == Op::Put) file.put();
        if (o.op == Op::Remove) file.remove();
        ASSERT_CODE(0);
        if (o.op == Op::Add) {
          EXPECT_EQ(file.pointer(), 4);
        }
        EXPECT_EQ(file.records(), static_cast<int32_t>(o.afterRetry.size()));
        EXPECT_EQ(jobsOf(file, rec), o.afterRetry);
        file.close();
        other.close();
        file.open();
        ASSERT_CODE(0);
        EXPECT_EQ(jobsOf(file, rec), o.afterRetry) << "as the file keeps it";
        EXPECT_EQ(file.records(), static_cast<int32_t>(o.afterRetry.size()));
      }
    }
  }
}

TEST(DataFileCommitFaults, AnOwnedFilesFirstWriteThatFailsLeavesItsPasswordStillToBeSet) {
  // The first write to a new owned file also writes the check value of its password; when the
  // commit fails, the check value goes with the record, and the next write writes it again.
  for (const CommitFault& fault : singleFileFaults()) {
    if (fault.sharedOnly) continue;
    SCOPED_TRACE(fault.id);
    TempDir dir;
    support::VfsShim shim;
    alignas(8) char rec[512] = {};
    rt::DataFile file(data::OWN_LAYOUT, rec);
    file.setDirectory(dir.path());
    file.create();
    file.setOwnerPassword("123456789");
    std::memset(rec, ' ', data::OWN_LAYOUT.recordSize);
    fault.arm(shim);
    file.add();
    disarm(shim);
    EXPECT_EQ(rt::errorCode(), fault.code) << rt::errorText();
    file.add();
    ASSERT_CODE(0);
    file.close();

    file.open();
    file.setOwnerPassword("987654321");
    file.add();
    EXPECT_CODE(rt::err::WrongPassword) << "another password cannot write to the file";
    file.get(int32_t{1});
    EXPECT_CODE(rt::err::WrongPassword);
    file.setOwnerPassword("123456789");
    file.get(int32_t{1});
    EXPECT_CODE(0);
    EXPECT_EQ(file.records(), 1);
  }
}

bool contains(const char* path, const char* part) { return path && std::strstr(path, part) != nullptr; }

TEST(DataFileCommitFaults, AJointCommitThatFailsIsReportedAndLeavesBothFilesAsTheyWere) {
  // A commit over two files goes through a super journal that names both journals: it is
  // written and synced, then each journal, then each file's pages (the log's first); removing
  // it is the instant of the commit. A failure at any step before leaves both files unchanged.
  const struct {
    const char* id;
    std::function<void(support::VfsShim&)> arm;
  } faults[] = {
      {"the first sync fails", [](support::VfsShim& s) { s.onSync = [](const File&) { return SQLITE_IOERR_FSYNC; }; }},
      {"the super journal cannot be written",
       [](support::VfsShim& s) {
         s.onWrite = [](const File& f) { return f.flags & SQLITE_OPEN_SUPER_JOURNAL ? SQLITE_IOERR_WRITE : SQLITE_OK; };
       }},
      {"the archive's pages cannot be written after the log's",
       [](support::VfsShim& s) {
         s.onWrite = [](const File& f) {
           return f.mainDb() && endsWith(f.path, "ARCHIVE.DAT") ? SQLITE_FULL : SQLITE_OK;
         };
       }},
      {"the archive's sync fails after the log's",
       [](support::VfsShim& s) {
         s.onSync = [](const File& f) {
           return f.mainDb() && endsWith(f.path, "ARCHIVE.DAT") ? SQLITE_IOERR_FSYNC : SQLITE_OK;
         };
       }},
      {"the super journal cannot be removed",
       [](support::VfsShim& s) {
         s.onDelete = [](const char* path) { return contains(path, "-mj") ? SQLITE_IOERR_DELETE : SQLITE_OK; };
       }},
  };
  enum class End { FlushLog, FlushArchive, CloseArchive };
  const struct {
    End end;
    const char* id;
  } ends[] = {{End::FlushLog, "flush on the log"},
              {End::FlushArchive, "flush on the archive"},
              {End::CloseArchive, "the archive closed"}};
  const std::vector<std::string> before = {"e0", "e1", "e2", "e3"};
  for (const bool shared : {false, true}) {
    for (const auto& fault : faults) {
      for (const auto& e : ends) {
        SCOPED_TRACE(std::string(shared ? "shared: " : "exclusive: ") + fault.id + ", " + e.id);
        TempDir dir;
        support::VfsShim shim;
        data::LogRecord rec{};
        data::ArchiveRecord arch{};
        rt::DataFile log(data::LOG_LAYOUT, &rec), arc(data::ARC_LAYOUT, &arch);
        log.setDirectory(dir.path());
        arc.setDirectory(dir.path());
        log.create();
        arc.create();
        for (const std::string& job : before) {
          dftest::setLog(rec, "P", "C", 100, job.c_str());
          log.add();
        }
        log.close();
        arc.close();
        shared ? log.share() : log.open();
        shared ? arc.share() : arc.open();
        ASSERT_CODE(0);
        log.streamJoint(arc);
        log.setPhysical();
        for (int i = 0; i < 2; ++i) {
          log.next();
          std::memcpy(&arch, &rec, sizeof arch);
          arc.add();
          log.remove();
        }
        ASSERT_CODE(0);

        fault.arm(shim);
        if (e.end == End::FlushLog) log.flush();
        if (e.end == End::FlushArchive) arc.flush();
        if (e.end == End::CloseArchive) arc.close();
        disarm(shim);
        EXPECT_EQ(rt::errorCode(), rt::err::DiskError) << rt::errorText();
        EXPECT_NE(rt::errorText().find("LOG.DAT"), std::string::npos) << rt::errorText();
        if (e.end == End::CloseArchive) {
          EXPECT_FALSE(arc.isOpen());
          shared ? arc.share() : arc.open();
          ASSERT_CODE(0);
        }
        EXPECT_EQ(log.records(), 4);
        EXPECT_EQ(jobsOf(log, rec), before);
        EXPECT_EQ(arc.records(), 0);
        arc.setPhysical();
        arc.next();
        EXPECT_CODE(rt::err::RecordNotAvailable) << "nothing reached the archive";

        // Each file is its own again and commits its own writes.
        dftest::setLog(rec, "P", "C", 100, "after");
        log.add();
        EXPECT_CODE(0);
        std::memcpy(&arch, &rec, sizeof arch);
        arc.add();
        EXPECT_CODE(0);
        log.close();
        arc.close();
        EXPECT_CODE(0);
        log.open();
        arc.open();
        ASSERT_CODE(0);
        EXPECT_EQ(jobsOf(log, rec), (std::vector<std::string>{"e0", "e1", "e2", "e3", "after"}));
        EXPECT_EQ(log.records(), 5);
        EXPECT_EQ(arc.records(), 1);
      }
    }
  }
}

}  // namespace
