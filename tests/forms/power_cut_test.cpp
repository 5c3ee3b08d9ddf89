// The log-entry form's save cut by a power failure at each of its syncs: LOG.DAT then holds
// the entry as it was or as the form saved it, every other entry as it was, and is sound.
#include "tests/support/power_cut.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/files.h"
#include "forms/ed_view.h"
#include "runtime/base/errors.h"
#include "shell/globals.h"
#include "tests/forms/form_fixture.h"
#include "tests/support/crash_points.h"

namespace formtest {
namespace {

// An entry by the fields the saves below touch.
struct Kept {
  std::string project, job;
  // In hundredths: 12.50 typed in the form is 1250 here.
  int64_t hours;
  bool operator==(const Kept&) const = default;
};

class FormPowerCutTest : public FormTest {
 protected:
  // Reads LOG.DAT of the current directory, in record order, which the comparisons of whole lists
  // rely on.
  std::vector<Kept> kept() {
    std::vector<Kept> out;
    for (const auto& [n, r] : entries()) out.push_back({r.PROJECT.str(), r.JOB.str(), r.HOURS.get()});
    return out;
  }
};

TEST_F(FormPowerCutTest, ASaveCutAtAnySyncLeavesTheEntryAsItWasOrAsSaved) {
  const int32_t first = addEntry("PRJ1", "CLI1", "ORIGINAL WORK", 100);
  addEntry("PRJ2", "CLI2", "OTHER WORK", 200);
  const std::vector<Kept> before = {{"PRJ1", "ORIGINAL WORK", 100}, {"PRJ2", "OTHER WORK", 200}};
  ASSERT_EQ(kept(), before);
  const struct {
    const char* id;
    int16_t action;
    const char* script;
    std::vector<Kept> saved;
  } rows[] = {
      {"a change",
       g::action::Change,
       "Enter Enter Enter \"12.50\" F10",
       {{"PRJ1", "ORIGINAL WORK", 1250}, {"PRJ2", "OTHER WORK", 200}}},
      {"an add",
       g::action::Add,
       "\"NEWP\" Enter \"CLI9\" Enter \"03/04/25\" Enter \"7.25\" Enter \"Some work\" Enter \"N\" "
       "Enter \"45.00\" Enter \"326.25\" Enter Enter",
       {{"PRJ1", "ORIGINAL WORK", 100}, {"PRJ2", "OTHER WORK", 200}, {"NEWP", "Some work", 725}}},
  };
  // Closed before the copy, so the template is a finished file. Each run starts from it.
  data::LOG_FILE.close();
  const std::filesystem::path tmpl = dir_ / "template";
  std::filesystem::create_directory(tmpl);
  std::filesystem::copy(dir_ / "LOG.DAT", tmpl / "LOG.DAT");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    support::CrashRun test;
    test.templateDir = tmpl;
    test.runDir = dir_ / "run";
    test.powerCut = true;
    // Replays the save in the run's directory. A result other than 0 names the step that failed: 2
    // the directory, 3 the opening, 4 the read, 5 an error logged or a form left without saving.
    test.run = [&](const std::filesystem::path& dir) {
      if (::chdir(dir.c_str()) != 0) return 2;
      data::LOG_FILE.share();
      if (rt::errorCode() != 0) return 3;
      if (r.action == g::action::Add) {
        data::LOG_FILE.clear();
      } else {
        data::LOG_FILE.get(first);
        if (rt::errorCode() != 0) return 4;
      }
      keys(r.script);
      g::ActionCode = r.action;
      ED_VIEW();
      // Part of the run, so whatever the close still writes can be cut too.
      data::LOG_FILE.close();
      return std::filesystem::exists("ERROR.LOG") || g::ActionCode != 0 ? 5 : 0;
    };
    int lost = 0;
    // Goes into the run's directory to read the entries and back again, since the paths of the
    // next run must not depend on where this check ended. A run that was not cut has to show the
    // saved entries, a cut one may show either list.
    test.check = [&](const std::filesystem::path& dir, bool completed) {
      const std::filesystem::path home = std::filesystem::current_path();
      std::filesystem::current_path(dir);
      const std::vector<Kept> left = kept();
      std::filesystem::current_path(home);
      EXPECT_TRUE(left == before || left == r.saved) << left.size() << " entries";
      if (completed) { EXPECT_EQ(left, r.saved); }
      if (left == before) ++lost;
      EXPECT_EQ(support::integrityCheck(dir / "LOG.DAT"), "ok");
    };
    const support::CrashResult result = support::killAtEveryChange(test);
    EXPECT_TRUE(result.completed);
    // If no cut had left the old entries, the cuts would all have come too late to test anything.
    EXPECT_GT(lost, 0) << "some cuts came before the save reached the disk";
    // A second row would only bury the first failure under its own.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace formtest
