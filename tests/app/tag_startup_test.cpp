// Start-up opens the tag file (created when missing) and leaves the form message blank; a tag
// file another station keeps exclusively is reported and the menu is reached all the same.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/main_procedure.h"
#include "data/files.h"
#include "process/tag_set.h"
#include "runtime/base/errors.h"
#include "runtime/ui/keyboard.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

namespace fs = std::filesystem;

class TagStartupTest : public ShellTest {};

TEST_F(TagStartupTest, StartUpOpensTheTagFileCreatingItWhenMissing) {
  ASSERT_FALSE(fs::exists("TagFile_.DAT"));
  keys("Esc");
  g::FormMessage.set("stale");
  SUNDRY();
  EXPECT_TRUE(fs::exists("TagFile_.DAT"));
  EXPECT_TRUE(data::TF_FILE.isOpen());
  EXPECT_TRUE(g::FormMessage.blank());
  EXPECT_FALSE(fs::exists("ERROR.LOG"));
  // Tags made in one run are there in the next.
  EXPECT_EQ(TAG_(tags::op::Tag, tags::LogTable, 12), tags::Mark);
  data::TF_FILE.close();
  rt::resetKeyboard();
  shell::forgetExtraKeys();
  keys("Esc");
  SUNDRY();
  EXPECT_EQ(TAG_(tags::op::IsTagged, tags::LogTable, 12), tags::Mark);
}

TEST_F(TagStartupTest, ATagFileThatCannotBeOpenedIsReportedAndTheMenuIsReached) {
  {
    rt::DataFile other(data::TF_FILE.layout(), &data::TF);
    other.create();  // kept open exclusively by "another station"
    ASSERT_EQ(rt::errorCode(), 0);
    keys("Enter Esc");  // the warning, then the menu
    SUNDRY();
    other.close();
  }
  EXPECT_FALSE(data::TF_FILE.isOpen());
  EXPECT_TRUE(fs::exists("ERROR.LOG"));
  EXPECT_EQ(term_->script().extraKeys(), 0) << "the menu came and Esc left it";
}

}  // namespace
}  // namespace shelltest
