// Temporary files: their names, exclusive creation, and removal on every way out.
#include "runtime/files/tempfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "runtime/base/errors.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(TempFileTest, CreatesANewEmptyFileNamedAsTheSystemNamesThemAndRemovesItOnDestruction) {
  support::ScratchDir dir("sundry-tmp-");
  ASSERT_TRUE(dir.ok());
  std::string path;
  {
    rt::TempFile t;
    ASSERT_TRUE(t.ok()) << rt::errorText();
    path = t.path();
    EXPECT_TRUE(rt::TempFile::isTempName(t.name())) << t.name();
    EXPECT_EQ(t.name(), path) << "in the current directory the path is the name";
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "removed when the owner goes";
}

TEST(TempFileTest, NeverOpensAnExistingFileAndGivesEachOwnerItsOwnName) {
  support::ScratchDir dir("sundry-tmp-");
  ASSERT_TRUE(dir.ok());
  // Many owners at once: every name differs, and a file planted under a name is never taken.
  std::ofstream("$T100000.TMP") << "someone else's";
  std::set<std::string> names;
  std::vector<std::unique_ptr<rt::TempFile>> all;
  for (int i = 0; i < 200; ++i) {
    all.push_back(std::make_unique<rt::TempFile>());
    ASSERT_TRUE(all.back()->ok());
    EXPECT_TRUE(names.insert(all.back()->name()).second) << all.back()->name();
    EXPECT_NE(all.back()->name(), "$T100000.TMP");
  }
  all.clear();
  EXPECT_EQ(std::filesystem::file_size("$T100000.TMP"), 14u) << "the planted file is untouched";
}

TEST(TempFileTest, AMissingDirectoryFailsAndRemoveTakesTheFileAtOnce) {
  support::ScratchDir dir("sundry-tmp-");
  ASSERT_TRUE(dir.ok());
  rt::TempFile t("sub-missing");
  EXPECT_FALSE(t.ok()) << "no such directory";
  EXPECT_NE(rt::errorCode(), 0);

  std::filesystem::create_directory("sub");
  rt::TempFile u("sub");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u.path(), "sub/" + u.name());
  EXPECT_TRUE(u.remove());
  EXPECT_EQ(rt::errorCode(), 0);
  EXPECT_FALSE(std::filesystem::exists(u.path()));
  EXPECT_TRUE(u.remove()) << "harmless twice";
}

TEST(TempFileTest, NamesOfTemporaryFiles) {
  struct Row {
    const char* name;
    bool temp;
  } rows[] = {{"$T123456.TMP", true}, {"$t123456.tmp", true}, {"$T12345.TMP", false},
              {"$T1234567.TMP", false}, {"T123456.TMP", false}, {"$T12345A.TMP", false},
              {"$T123456.TXT", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(rt::TempFile::isTempName(r.name), r.temp);
  }
}

}  // namespace
