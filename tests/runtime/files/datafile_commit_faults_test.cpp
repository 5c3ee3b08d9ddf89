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
       [](support::VfsShim& s) { s.onSync = [](const File&) { return SQLITE_IOERR_FSYNC; }; }, rt::err::DiskError,
       "Sync Error: LOG.DAT", false},
      {"the database's pages cannot be written",
       [](support::VfsShim& s) {
         s.onWrite = [](const File& f) { return f.mainDb() ? SQLITE_IOERR_WRITE : SQLITE_OK; };
       },
       rt::err::DiskError, "Write Error: LOG.DAT", false},
      {"the disk fills as the database's pages are written",
       [](support::VfsShim& s) { s.onWrite = [](const File& f) { return f.mainDb() ? SQLITE_FULL : SQLITE_OK; }; },
       rt::err::DiskError, "Disk full: LOG.DAT", false},
      {"the database's sync fails",
       [](support::VfsShim& s) {
         s.onSync = [](const File& f) { return f.mainDb() ? SQLITE_IOERR_FSYNC : SQLITE_OK; };
       },
       rt::err::DiskError, "Sync Error: LOG.DAT", false},
      {"the journal cannot be removed",
       [](support::VfsShim& s) {
         s.onDelete = [](const char* path) { return endsWith(path, "-journal") ? SQLITE_IOERR_DELETE : SQLITE_OK; };
       },
       rt::err::DiskError, "Journal Error: LOG.DAT", true},
      // A reader that never lets go: the commit waits its time-out (5 s) and gives up, and the
      // transaction SQLite leaves open must be rolled back.
      {"a reader keeps the commit waiting",
       [](support::VfsShim& s) {
         s.onLock = [](const File& f, int level) {
           return f.mainDb() && level == SQLITE_LOCK_EXCLUSIVE ? SQLITE_BUSY : SQLITE_OK;
         };
       },
       rt::err::FileLocked, "File Is Locked: LOG.DAT", true},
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

class DataFileCommitFaults : public dftest::OnEachBackend {};

TEST_P(DataFileCommitFaults, AWriteWhoseOwnCommitFailsIsReportedAndLeavesTheRecordAsItWas) {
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
        dftest::TwoStations stations(dir.path());
        auto& [rec, theirs, file, other] = stations;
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
        if (o.op == Op::Add) { EXPECT_EQ(file.pointer(), 4); }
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

TEST_P(DataFileCommitFaults, AnOwnedFilesFirstWriteThatFailsLeavesItsPasswordStillToBeSet) {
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

// A log holding one entry of each job and an empty archive, made in `dir` and closed.
void makeLogAndArchive(const std::string& dir, rt::DataFile& log, rt::DataFile& arc, data::LogRecord& rec,
                       const std::vector<std::string>& jobs) {
  log.setDirectory(dir);
  arc.setDirectory(dir);
  log.create();
  arc.create();
  for (const std::string& job : jobs) {
    dftest::setLog(rec, "P", "C", 100, job.c_str());
    log.add();
  }
  log.close();
  arc.close();
}

// Closes both files, each committing what it holds, and opens them again exclusively.
void reopen(rt::DataFile& log, rt::DataFile& arc) {
  log.close();
  arc.close();
  EXPECT_CODE(0);
  log.open();
  arc.open();
}

TEST_P(DataFileCommitFaults, AJointCommitThatFailsIsReportedAndLeavesBothFilesAsTheyWere) {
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
        makeLogAndArchive(dir.path(), log, arc, rec, before);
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
        reopen(log, arc);
        ASSERT_CODE(0);
        EXPECT_EQ(jobsOf(log, rec), (std::vector<std::string>{"e0", "e1", "e2", "e3", "after"}));
        EXPECT_EQ(log.records(), 5);
        EXPECT_EQ(arc.records(), 1);
      }
    }
  }
}

TEST_P(DataFileCommitFaults, ACommitWhoseEveryWriteIsRefusedChangesNothingOnceTheDiskRecovers) {
  // From the commit on, no page of one file can be written: neither the commit's nor those of
  // the undoing that follows it, which puts the pages back from the journal. The journal stays
  // behind, hot, until the disk recovers: meanwhile the file gives no count at all rather
  // than one with the failed commit's writes, and after it neither this connection nor the
  // file opened again holds anything of the failed commit.
  enum class Kind { Plain, Buffered, Joint };
  const struct {
    const char* id;
    Kind kind;
    const char* refused;  // the file whose pages cannot be written
  } rows[] = {
      {"a write's own commit", Kind::Plain, "LOG.DAT"},
      {"buffered writing", Kind::Buffered, "LOG.DAT"},
      {"joint writing, the log refused", Kind::Joint, "LOG.DAT"},
      {"joint writing, the archive refused after the log was written", Kind::Joint, "ARCHIVE.DAT"},
  };
  const std::vector<std::string> before = {"e0", "e1", "e2", "e3"};
  for (const bool shared : {false, true}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(shared ? "shared: " : "exclusive: ") + r.id);
      TempDir dir;
      support::VfsShim shim;
      data::LogRecord rec{};
      data::ArchiveRecord arch{};
      rt::DataFile log(data::LOG_LAYOUT, &rec), arc(data::ARC_LAYOUT, &arch);
      makeLogAndArchive(dir.path(), log, arc, rec, before);
      ASSERT_CODE(0);
      const auto refuse = [&shim, &r] {
        shim.onWrite = [&r](const File& f) {
          return f.mainDb() && endsWith(f.path, r.refused) ? SQLITE_IOERR_WRITE : SQLITE_OK;
        };
      };
      shared ? log.share() : log.open();
      shared ? arc.share() : arc.open();
      ASSERT_CODE(0);
      if (r.kind == Kind::Buffered) log.stream();
      if (r.kind == Kind::Joint) log.streamJoint(arc);
      log.setPhysical();
      const int removals = r.kind == Kind::Plain ? 1 : 2;
      for (int i = 0; i < removals; ++i) {
        log.next();
        if (r.kind == Kind::Joint) {
          std::memcpy(&arch, &rec, sizeof arch);
          arc.add();
        }
        ASSERT_CODE(0);
        if (r.kind == Kind::Plain) refuse();
        log.remove();
      }
      if (r.kind != Kind::Plain) {
        ASSERT_CODE(0);
        refuse();
        log.flush();
      }
      EXPECT_EQ(rt::errorCode(), rt::err::DiskError) << rt::errorText();
      // A joint commit's failure is the host's, whichever file refused it.
      EXPECT_NE(rt::errorText().find("LOG.DAT"), std::string::npos) << rt::errorText();
      for (rt::DataFile* f : {&log, &arc}) {
        const int32_t seen = f->records();
        if (rt::errorCode() == 0) {
          EXPECT_EQ(seen, f == &log ? 4 : 0) << "no count holds the failed commit's writes";
        } else {
          EXPECT_CODE(rt::err::DiskError);
        }
      }
      shim.onWrite = nullptr;  // the disk recovers before the files are closed
      EXPECT_EQ(log.records(), 4);
      EXPECT_CODE(0);
      EXPECT_EQ(arc.records(), 0);
      EXPECT_CODE(0);
      EXPECT_EQ(jobsOf(log, rec), before) << "this connection reads the file as it was";
      reopen(log, arc);
      ASSERT_CODE(0);
      EXPECT_EQ(jobsOf(log, rec), before) << "the file kept nothing of the failed commit";
      EXPECT_EQ(log.records(), 4);
      EXPECT_EQ(arc.records(), 0) << "nothing reached the archive";
    }
  }
}

std::string jobOf(rt::DataFile& file, data::LogRecord& rec, int32_t number) {
  file.get(number);
  return rt::errorCode() == 0 ? rec.JOB.str() : "(error " + std::to_string(rt::errorCode()) + ")";
}

TEST_P(DataFileCommitFaults, AfterSQLiteUndidATransactionTheNextWriteFailsAndNothingIsWrittenOutsideIt) {
  // A read that fails with an I/O error inside a write transaction makes SQLite roll the whole
  // transaction back. The file must notice: the writes made in it are gone (the count and the
  // rows it read in it with them), the next write says so rather than commit on its own, and
  // what follows is grouped, or locked, as before.
  constexpr int kEntries = 600;  // the record read last lies on a page not read before
  enum class Kind { Buffered, Locked, Joint };
  const struct {
    const char* id;
    Kind kind;
    bool shared;
  } rows[] = {
      {"buffered, shared", Kind::Buffered, true}, {"buffered, exclusive", Kind::Buffered, false},
      {"locked, shared", Kind::Locked, true},     {"joint, shared", Kind::Joint, true},
      {"joint, exclusive", Kind::Joint, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    support::VfsShim shim;
    data::LogRecord rec{}, theirs{};
    data::ArchiveRecord arch{};
    rt::DataFile file(data::LOG_LAYOUT, &rec), other(data::LOG_LAYOUT, &theirs), arc(data::ARC_LAYOUT, &arch);
    for (rt::DataFile* f : {&file, &other, &arc}) f->setDirectory(dir.path());
    file.create();
    arc.create();
    file.stream();
    for (int i = 0; i < kEntries; ++i) {
      dftest::setLog(rec, "P", "C", 100, ("entry " + std::to_string(i)).c_str());
      file.add();
    }
    file.flush();
    file.close();
    arc.close();
    r.shared ? file.share() : file.open();
    r.shared ? arc.share() : arc.open();
    if (r.shared) other.share();
    ASSERT_CODE(0);
    if (r.kind == Kind::Buffered) file.stream();
    if (r.kind == Kind::Locked) file.lock(1);
    if (r.kind == Kind::Joint) file.streamJoint(arc);
    file.get(int32_t{1});
    rec.JOB.set("undone put");
    file.put();
    dftest::setLog(rec, "P", "C", 100, "undone add");
    file.add();
    if (r.kind == Kind::Joint) {
      std::memcpy(&arch, &rec, sizeof arch);
      arc.add();
    }
    ASSERT_CODE(0);
    ASSERT_EQ(file.records(), kEntries + 1);

    shim.onRead = [](const File& f) { return f.mainDb() ? SQLITE_IOERR_READ : SQLITE_OK; };
    file.get(int32_t{kEntries / 2});
    shim.onRead = nullptr;
    EXPECT_EQ(rt::errorText().substr(0, 19), "Read Error: LOG.DAT") << rt::errorText();
    // Under a lock every write was committed when it returned: only the lock was undone.
    const bool writesKept = r.kind == Kind::Locked;
    const int32_t count = writesKept ? kEntries + 1 : kEntries;
    EXPECT_EQ(file.records(), count) << "the count of the undone transaction is not kept";

    file.get(int32_t{2});
    ASSERT_CODE(0);
    rec.JOB.set("after");
    file.put();
    EXPECT_EQ(rt::errorCode(), rt::err::DiskError) << "the first write after the undoing is told of it";
    EXPECT_NE(rt::errorText().find("Undone"), std::string::npos) << rt::errorText();
    if (r.shared) { EXPECT_EQ(jobOf(other, theirs, 2), "entry 1") << "that write was not committed on its own"; }
    file.put();
    ASSERT_CODE(0);
    if (r.shared) {
      // Grouped again (nothing shows before the flush), or locked again.
      EXPECT_EQ(jobOf(other, theirs, 2), writesKept ? "after" : "entry 1");
      other.lock(0);
      EXPECT_CODE(rt::err::FileLocked) << "the other stations are kept out again";
    }
    if (r.kind == Kind::Locked)
      file.unlock();
    else
      file.flush();
    EXPECT_CODE(0);

    other.close();
    file.close();
    arc.close();
    file.open();
    arc.open();
    ASSERT_CODE(0);
    EXPECT_EQ(file.records(), count);
    EXPECT_EQ(jobOf(file, rec, 1), writesKept ? "undone put" : "entry 0");
    EXPECT_EQ(jobOf(file, rec, 2), "after");
    EXPECT_EQ(jobOf(file, rec, kEntries + 1), writesKept ? "undone add" : "(error 35)");
    EXPECT_EQ(arc.records(), 0);
  }
}

TEST_P(DataFileCommitFaults, RowsReadInsideAnUndoneTransactionAreNotGivenBack) {
  // An exclusive file keeps the rows it read ahead for as long as it likes, for no other
  // station can commit; rows read inside a transaction that was then undone, or the count taken
  // in it, would give records that were never committed. A read that fails on the other file
  // of a joint pair undoes the transaction of both while this file's rows stay read ahead.
  enum class Undo { GroupCommit, Delete, JointRead };
  const struct {
    const char* id;
    Undo undo;
  } rows[] = {{"the group commit fails", Undo::GroupCommit},
              {"a delete fails", Undo::Delete},
              {"a read of the joint archive fails", Undo::JointRead}};
  constexpr int kEntries = 600;
  for (const bool shared : {false, true}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(shared ? "shared: " : "exclusive: ") + r.id);
      TempDir dir;
      support::VfsShim shim;
      data::LogRecord rec{};
      data::ArchiveRecord arch{};
      rt::DataFile file(data::LOG_LAYOUT, &rec), arc(data::ARC_LAYOUT, &arch);
      file.setDirectory(dir.path());
      arc.setDirectory(dir.path());
      file.create();
      arc.create();
      file.stream();
      arc.stream();
      for (int i = 0; i < kEntries; ++i) {
        dftest::setLog(rec, "P", "C", 100, ("entry " + std::to_string(i)).c_str());
        file.add();
        std::memcpy(&arch, &rec, sizeof arch);
        arc.add();  // the archive's record read below lies on a page not read before
      }
      file.flush();
      arc.flush();
      file.close();
      arc.close();
      shared ? file.share() : file.open();
      shared ? arc.share() : arc.open();
      ASSERT_CODE(0);
      if (r.undo == Undo::JointRead) {
        file.streamJoint(arc);
      } else {
        file.setStreamGroup(3);
        file.stream();
      }
      dftest::setLog(rec, "P", "C", 100, "undone");
      file.add();
      ASSERT_EQ(file.records(), kEntries + 1);
      // The rows after record 598 are read ahead: 599 alone, then 600 and the undone add.
      file.get(int32_t{kEntries - 2});
      file.next();
      file.next();
      ASSERT_CODE(0);
      ASSERT_EQ(file.pointer(), kEntries);
      if (r.undo == Undo::GroupCommit) {
        file.put();
        file.put();
        ASSERT_CODE(0);
        shim.failWrites(true);
        file.next();  // the group commit of three writes falls due before this read, and fails
        shim.failWrites(false);
      } else if (r.undo == Undo::Delete) {
        shim.failWrites(true);
        file.remove();  // its record number goes into the numbers to reuse: a page not written yet
        shim.failWrites(false);
      } else {
        shim.onRead = [](const File& f) { return endsWith(f.path, "ARCHIVE.DAT") ? SQLITE_IOERR_READ : SQLITE_OK; };
        arc.get(int32_t{kEntries / 2});
        shim.onRead = nullptr;
      }
      EXPECT_EQ(rt::errorCode(), rt::err::DiskError) << rt::errorText();
      EXPECT_EQ(file.records(), kEntries);
      file.next();
      EXPECT_CODE(rt::err::RecordNotAvailable) << "record " << file.pointer() << ": " << rec.JOB.str();
      file.flush();
      file.close();
      arc.close();
      file.open();
      EXPECT_EQ(file.records(), kEntries);
    }
  }
}

TEST_P(DataFileCommitFaults, EndingATransactionThatSQLiteUndidSaysWhetherWritesWereLost) {
  // Undone by a read's I/O error, then ended at once: buffered writes were lost and ending them
  // says so; a hold or a lock held nothing uncommitted (each write under them commits when it
  // returns), so it ends quietly and leaves no transaction behind.
  constexpr int kEntries = 600;
  enum class Kind { Buffered, BufferedClosed, Held, Locked };
  const struct {
    const char* id;
    Kind kind;
    int code;
  } rows[] = {
      {"buffered, flushed", Kind::Buffered, rt::err::DiskError},
      {"buffered, closed", Kind::BufferedClosed, rt::err::DiskError},
      {"held, released", Kind::Held, 0},
      {"locked, unlocked", Kind::Locked, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    TempDir dir;
    support::VfsShim shim;
    dftest::TwoStations stations(dir.path());
    auto& [rec, theirs, file, other] = stations;
    dftest::makeSharedLog(stations, kEntries, 0);
    ASSERT_CODE(0);
    file.get(int32_t{1});
    if (r.kind == Kind::Held) file.hold();
    if (r.kind == Kind::Locked) file.lock(1);
    if (r.kind == Kind::Buffered || r.kind == Kind::BufferedClosed) {
      file.stream();
      rec.JOB.set("lost");
      file.put();
    }
    ASSERT_CODE(0);
    shim.onRead = [](const File& f) { return f.mainDb() ? SQLITE_IOERR_READ : SQLITE_OK; };
    file.get(int32_t{kEntries / 2});
    shim.onRead = nullptr;
    ASSERT_EQ(rt::errorCode(), rt::err::DiskError) << rt::errorText();
    if (r.kind == Kind::Held) file.release();
    if (r.kind == Kind::Locked) file.unlock();
    if (r.kind == Kind::Buffered) file.flush();
    if (r.kind == Kind::BufferedClosed) file.close();
    EXPECT_EQ(rt::errorCode(), r.code) << rt::errorText();
    if (r.code != 0) { EXPECT_NE(rt::errorText().find("Undone"), std::string::npos) << rt::errorText(); }
    EXPECT_EQ(jobOf(other, theirs, 1), "entry 0");
    other.lock(0);
    EXPECT_CODE(0) << "no write transaction is left";
    other.unlock();
    if (file.isOpen()) {
      // Writes go on one by one.
      file.get(int32_t{1});
      rec.JOB.set("after");
      file.put();
      EXPECT_CODE(0);
      EXPECT_EQ(jobOf(other, theirs, 1), "after");
    }
  }
}

}  // namespace

DATAFILE_ON_FILES(DataFileCommitFaults);
