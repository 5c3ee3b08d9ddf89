// A joint run whose last commit changes only the attached file (the archive), cut by a power
// failure at each of its syncs and at its end: the archive keeps the entry whole or not at
// all, and once the run has returned, keeps it: the super-journal of a joint commit serves
// though the log itself is unchanged.
#include "tests/support/power_cut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "tests/support/crash_points.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Files {
  explicit Files(const std::filesystem::path& dir) {
    for (rt::DataFile* f : {&log, &arc}) f->setDirectory(dir.string());
  }
  data::LogRecord logRec{};
  data::ArchiveRecord arcRec{};
  rt::DataFile log{data::LOG_LAYOUT, &logRec}, arc{data::ARC_LAYOUT, &arcRec};
};

TEST(JointPowerCut, AnArchiveOnlyCommitOfAJointRunOutlastsAPowerCutOnceItReturned) {
  support::ScratchDir base("sundry-joint-power-");
  ASSERT_TRUE(base.ok());
  const std::filesystem::path tmpl = base.file("template");
  std::filesystem::create_directory(tmpl);
  {
    Files made(tmpl);
    made.log.create();
    made.arc.create();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
  support::CrashRun test;
  test.templateDir = tmpl;
  test.runDir = base.file("run");
  test.powerCut = true;
  test.run = [](const std::filesystem::path& dir) {
    Files f(dir);
    f.log.share();
    f.arc.share();
    if (rt::errorCode() != 0) return 2;
    f.log.streamJoint(f.arc);
    f.arc.clear();
    f.arcRec.PROJECT.set("ONLY");
    f.arcRec.JOB.set("archived alone");
    f.arcRec.HOURS.set(int64_t{150});
    f.arc.add();
    f.log.flush();
    f.log.close();
    f.arc.close();
    return rt::errorCode() == 0 ? 0 : 3;
  };
  test.check = [](const std::filesystem::path& dir, bool completed) {
    Files f(dir);
    f.log.share();
    f.arc.share();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
    const int32_t kept = f.arc.records();
    EXPECT_TRUE(kept == 0 || kept == 1) << kept;
    if (kept == 1) {
      f.arc.next();
      EXPECT_EQ(f.arcRec.JOB.str(), "archived alone");
      EXPECT_EQ(f.arcRec.HOURS.get(), 150);
    }
    if (completed) { EXPECT_EQ(kept, 1) << "the run returned, its commit is to last"; }
    EXPECT_EQ(f.log.records(), 0);
    f.log.close();
    f.arc.close();
    for (const char* file : {"LOG.DAT", "ARCHIVE.DAT"}) EXPECT_EQ(support::integrityCheck(dir / file), "ok") << file;
  };
  const support::CrashResult result = support::killAtEveryChange(test);
  EXPECT_TRUE(result.completed);
  EXPECT_GT(result.crashes, 0);
}

}  // namespace
