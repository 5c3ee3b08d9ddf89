// Temporary files: their names, exclusive creation, and removal on every way out.
#include "runtime/files/tempfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/base/signal_cleanup.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(TempFileTest, CreatesANewEmptyFileNamedAsTheSystemNamesThemAndRemovesItOnDestruction) {
  support::ScratchDir dir("sundry-tmp-");
  ASSERT_TRUE(dir.ok());
  std::string path;
  {
    // The inner block ends the owner's life while the directory still exists, so the file's
    // disappearance is the work of its destructor.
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
  // The owners stay alive in the vector, so 200 files exist side by side and no name becomes free
  // for reuse.
  for (int i = 0; i < 200; ++i) {
    all.push_back(std::make_unique<rt::TempFile>());
    ASSERT_TRUE(all.back()->ok());
    EXPECT_TRUE(names.insert(all.back()->name()).second) << all.back()->name();
    EXPECT_NE(all.back()->name(), "$T100000.TMP");
  }
  // Destroys the owners and removes their files; the planted file, 14 bytes long, must outlast
  // this.
  all.clear();
  EXPECT_EQ(std::filesystem::file_size("$T100000.TMP"), 14u) << "the planted file is untouched";
}

// Draws the numbers given, then the last one again and again; the random draw is back when
// it goes.
class FixedDraws {
 public:
  explicit FixedDraws(std::vector<int32_t> numbers) : numbers_(std::move(numbers)) {
    rt::TempFile::setNameDraw([this] {
      ++drawn;
      return numbers_[std::min(next_++, numbers_.size() - 1)];
    });
  }
  ~FixedDraws() { rt::TempFile::setNameDraw(nullptr); }
  int drawn = 0;

 private:
  std::vector<int32_t> numbers_;
  size_t next_ = 0;
};

TEST(TempFileTest, ANameAlreadyTakenIsPassedOverAndItsFileLeftAsItWas) {
  support::ScratchDir dir("sundry-tmp-", support::ScratchDir::Cwd::Enter);
  ASSERT_TRUE(dir.ok());
  std::ofstream("$T123456.TMP") << "someone else's";
  {
    FixedDraws draws({123456, 123456, 654321});
    rt::TempFile t;
    ASSERT_TRUE(t.ok()) << rt::errorText();
    EXPECT_EQ(t.name(), "$T654321.TMP");
    EXPECT_EQ(draws.drawn, 3);
  }
  {
    // Every name drawn is taken: the draws end, and nothing is made or changed.
    FixedDraws draws({123456});
    rt::TempFile t;
    EXPECT_FALSE(t.ok());
    EXPECT_EQ(rt::errorCode(), rt::err::DiskError);
    EXPECT_EQ(draws.drawn, 1000);
  }
  std::ifstream in("$T123456.TMP");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "someone else's") << "never opened, never emptied";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1)
      << "no other file was left";
}

TEST(TempFileTest, AMissingDirectoryFailsAndRemoveTakesTheFileAtOnce) {
  support::ScratchDir dir("sundry-tmp-");
  ASSERT_TRUE(dir.ok());
  // The constructor does not throw on a missing directory. The failure shows in ok() and the error
  // code.
  rt::TempFile t("sub-missing");
  EXPECT_FALSE(t.ok()) << "no such directory";
  EXPECT_NE(rt::errorCode(), 0);

  std::filesystem::create_directory("sub");
  rt::TempFile u("sub");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u.path(), "sub/" + u.name());
  EXPECT_TRUE(u.remove());
  EXPECT_EQ(rt::errorCode(), 0);
  // path() still gives the old path after the removal.
  EXPECT_FALSE(std::filesystem::exists(u.path()));
  EXPECT_TRUE(u.remove()) << "harmless twice";
}

// A process ended by a signal runs no destructor: the terminal's handler removes the files
// still owned then. One removed earlier is not touched again, even when its name has been
// taken by a file of someone else's since.
TEST(TempFileTest, FilesStillOwnedAreRemovedWhenASignalEndsTheProcess) {
  // The files are created in the current directory, so the scratch directory is entered before the
  // fork and the child inherits it.
  support::ScratchDir dir("sundry-tmp-", support::ScratchDir::Cwd::Enter);
  ASSERT_TRUE(dir.ok());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct sigaction action {};
    // The handler removes the files, restores the default action and raises the signal again, so
    // that the process really dies of it and the parent can see that.
    action.sa_handler = [](int sig) {
      rt::removeFilesAtSignal();
      ::signal(sig, SIG_DFL);
      ::raise(sig);
    };
    ::sigaction(SIGTERM, &action, nullptr);
    static rt::TempFile report, index, earlier;
    // Only report and index still own a file when the signal comes. _exit() keeps the child from
    // running destructors or further tests; status 2 means the setup failed, 3 that the signal did
    // not end the process.
    if (!report.ok() || !index.ok() || !earlier.ok() || !earlier.remove()) _exit(2);
    // Takes the name that earlier has given up; a cleanup that still remembered the name would
    // delete this file.
    std::ofstream(earlier.path()) << "someone else's";
    ::raise(SIGTERM);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "exit status " << status;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(".")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // A fatal check, because left[0] is read next.
  ASSERT_EQ(left.size(), 1u) << "the two owned files are gone";
  EXPECT_TRUE(rt::TempFile::isTempName(left[0])) << left[0] << ": someone else's, under the name removed earlier";
}

TEST(TempFileTest, NamesOfTemporaryFiles) {
  struct Row {
    const char* name;
    bool temp;
  } rows[] = {{"$T123456.TMP", true}, {"$t123456.tmp", true},  {"$T12345.TMP", false}, {"$T1234567.TMP", false},
              {"T123456.TMP", false}, {"$T12345A.TMP", false}, {"$T123456.TXT", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(rt::TempFile::isTempName(r.name), r.temp);
  }
}

}  // namespace
