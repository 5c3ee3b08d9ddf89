#include "shell/globals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace {

template <size_t N>
bool allBlanks(const rt::String<N>& s) {
  return s.raw().find_first_not_of(' ') == std::string_view::npos;
}

// The shared strings start as blanks, byte for byte, before any procedure sets them: they are
// copied into record buffers and shown as they are. Checked in a freshly started copy of the
// test program, since other tests of this run set them.
TEST(Globals, SharedStringsStartAsBlanks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool ok = allBlanks(g::FormMessage) && allBlanks(g::SelectedProject) && allBlanks(g::ArchiveClient) &&
                        allBlanks(g::SavedClient) && allBlanks(g::ReportDestination);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
