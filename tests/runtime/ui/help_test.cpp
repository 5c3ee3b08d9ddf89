// Help windows: the help file's sections, the window over the screen, and the notices.
#include "runtime/ui/help.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "runtime/term/keys.h"
#include "runtime/term/terminal_script.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/window.h"
#include "tests/support/fresh_run.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace key = rt::key;

// A section starts at its bracketed name. The text is shaped for edge cases: [ed_view] is in lower
// case with CRLF line ends, the blank line closing OPT_MENU must not be read as one of its lines,
// [EMPTY] is followed at once by the next name, [LONG] has 20 lines, [WIDE] has 70 digits before
// TOO MUCH, and the last name has 87 characters for an 80-column screen.
constexpr const char* HelpText =
    "# Help windows of the test\n"
    "[OPT_MENU]\n"
    "Choose an item with the arrow keys\n"
    "and press Enter.\n"
    "\n"
    "[ed_view]\r\n"
    "Ctrl-Enter saves \xe2\x94\x80 Esc backs up.\r\n"
    "\r\n"
    "[EMPTY]\n"
    "[LONG]\n"
    "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\n"
    "line 11\nline 12\nline 13\nline 14\nline 15\nline 16\nline 17\nline 18\nline 19\nline 20\n"
    "[WIDE]\n"
    "0123456789012345678901234567890123456789012345678901234567890123456789TOO MUCH\n"
    "[A_HELP_WINDOW_WHOSE_NAME_IS_MUCH_LONGER_THAN_THE_WHOLE_SCREEN_IS_WIDE_FROM_EDGE_TO_EDGE]\n"
    "Short text.\n";

// Gives a test its own LOG.HLP, a scripted terminal and a patterned screen, whose copy in before_
// is what a closed help window has to give back. Window tests play a key script through
// whileShown, inspect the screen it returns and then call expectScreenAsBefore.
class HelpTest : public support::FreshRunTest {
 protected:
  // A failed ASSERT in here makes GoogleTest skip the test body, so no test goes on without its
  // scratch directory.
  void SetUp() override {
    FreshRunTest::SetUp();
    scratch_.emplace("sundry-help-");
    ASSERT_TRUE(scratch_->ok());
    dir_ = scratch_->path();
    // Binary mode keeps the CRLF pairs as written. The unnamed stream is closed at the end of the
    // statement, so the whole text is in the file before a test reads it.
    std::ofstream(dir_ / "LOG.HLP", std::ios::binary) << HelpText;
    rt::setHelpFile((dir_ / "LOG.HLP").string());
    // The terminal is handed over by address, so term_ has to outlive its use; as a fixture member
    // it lasts for the whole test.
    rt::setTerminal(&term_);
    // A recognisable screen underneath, so that restoring it can be checked cell by cell.
    for (int row = 1; row <= rt::Screen::Rows; ++row) {
      for (int col = 1; col <= rt::Screen::Cols; ++col) {
        // Moving one column changes the letter, and moving down one and left one keeps the letter
        // but adds 6 to the colour before the mask. Row 1, column 1 gets 'C' in colour 8, so a
        // restore shifted by a cell shows up.
        rt::screen().at(row, col) =
            rt::Cell{static_cast<uint8_t>('A' + (row + col) % 26), static_cast<uint8_t>((row * 7 + col) & 0x7F)};
      }
    }
    rt::screen().setCursor(4, 9);
    // Copied only after the loop has filled the cells; a copy taken earlier would lack the pattern
    // and no later comparison could succeed.
    before_ = rt::screen();
  }
  void TearDown() override {
    FreshRunTest::TearDown();
    // The directory is still there while the base class tears down, and goes only afterwards.
    scratch_.reset();
  }
  // Runs `show` with the keys of `script`, keeping a copy of the screen as it was while the
  // first Pause of the script was waited through.
  template <typename F>
  rt::Screen whileShown(const char* script, F show) {
    // Keys are added behind those still waiting, so when a test calls this twice the first script
    // must have been used up by its own window.
    term_.append(script);
    std::optional<rt::Screen> seen;
    rt::setIdle(
        [&] {
          // The idle function can be called many times; keeping only the first copy fixes the
          // moment that is compared.
          if (!seen) seen = rt::screen();
        },
        1000);
    show();
    // The idle function refers to the local `seen`, so it must be taken out before this method
    // returns.
    rt::setIdle(nullptr);
    // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. If no
    // copy was made, the blank screen returned below makes the caller's text checks fail instead
    // of reading an empty optional.
    EXPECT_TRUE(seen.has_value()) << "the help window never waited for a key";
    return seen.value_or(rt::Screen{});
  }
  void expectScreenAsBefore() {
    for (int row = 1; row <= rt::Screen::Rows; ++row) {
      for (int col = 1; col <= rt::Screen::Cols; ++col) {
        // ASSERT leaves this helper at the first cell that differs, which avoids a message for
        // each of the remaining cells. It does not end the calling test, and the cursor checks
        // below are then skipped.
        ASSERT_EQ(rt::screen().at(row, col), before_.at(row, col)) << "row " << row << " col " << col;
      }
    }
    // Row 4 and column 9 are the position given in SetUp; the two must be changed together.
    EXPECT_EQ(rt::screen().cursorRow(), 4);
    EXPECT_EQ(rt::screen().cursorCol(), 9);
    EXPECT_TRUE(rt::screen().cursorVisible());
  }
  static bool contains(const rt::Screen& s, const std::string& text) {
    return s.dump().find(text) != std::string::npos;
  }

  std::optional<support::ScratchDir> scratch_;
  fs::path dir_;
  rt::ScriptTerminal term_;
  rt::Screen before_;
};

// Names match in either case, and the notice for a missing section repeats the name in capitals. A
// section without text still counts as found and yields one empty line, so a caller has a line to
// show.
TEST_F(HelpTest, ReadsTheNamedSectionOnly) {
  struct Row {
    const char* id;
    const char* name;
    bool found;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"first", "OPT_MENU", true, {"Choose an item with the arrow keys", "and press Enter."}},
      {"any-case-crlf", "ED_VIEW", true, {"Ctrl-Enter saves \xe2\x94\x80 Esc backs up."}},
      {"lower-asked", "opt_menu", true, {"Choose an item with the arrow keys", "and press Enter."}},
      {"empty-section", "EMPTY", true, {""}},
      {"missing", "ARC_MENU", false, {"No help for ARC_MENU"}},
      {"comment-is-no-section", "# Help windows of the test", false, {"No help for # HELP WINDOWS OF THE TEST"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    std::vector<std::string> lines;
    EXPECT_EQ(rt::readHelp(row.name, lines), row.found);
    EXPECT_EQ(lines, row.lines);
  }
}

// Of the 20 lines in the file the first 18 are kept and the last two dropped. With two frame rows,
// as in the window test below, that makes 20 rows on a 25-row screen.
TEST_F(HelpTest, LongSectionsAreCutToTheWindowLimit) {
  std::vector<std::string> lines;
  ASSERT_TRUE(rt::readHelp("LONG", lines));
  EXPECT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines.back(), "line 18");
}

TEST_F(HelpTest, MissingFileIsReported) {
  rt::setHelpFile((dir_ / "NONE.HLP").string());
  std::vector<std::string> lines;
  EXPECT_FALSE(rt::readHelp("OPT_MENU", lines));
  // ASSERT, because the lines below index the first element. They search for parts of the notice,
  // since the scratch directory's path differs from run to run.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Help file "), std::string::npos);
  EXPECT_NE(lines[0].find("NONE.HLP not found"), std::string::npos);
}

TEST_F(HelpTest, WindowShowsTheSectionCentredAndAnyKeyRestoresTheScreen) {
  const rt::Screen shown = whileShown("Pause Enter", [] { rt::showHelp("OPT_MENU"); });
  EXPECT_TRUE(contains(shown, "Choose an item with the arrow keys")) << rt::dumpScreen(shown);
  EXPECT_TRUE(contains(shown, " OPT_MENU ")) << rt::dumpScreen(shown);
  // Two text lines in a frame: four rows, centred on the 25 rows; text width 34 plus 4.
  const int top = (25 - 4) / 2 + 1, left = (80 - 38) / 2 + 1;
  // The sums give top 11 and left 22, so the frame runs from row 11, column 22 to row 14, column
  // 59.
  EXPECT_EQ(shown.at(top, left).ch, rt::glyph::TL1);
  EXPECT_EQ(shown.at(top + 3, left + 37).ch, rt::glyph::BR1);
  // Text begins two columns in from the left edge: one for the frame and one blank, which with the
  // same on the right makes up the 4 added to the width.
  EXPECT_EQ(shown.at(top + 1, left + 2).ch, 'C');
  EXPECT_EQ(shown.at(top + 1, left + 2).attr, 0x3F);
  EXPECT_FALSE(shown.cursorVisible());
  expectScreenAsBefore();
  EXPECT_EQ(term_.pending(), 0u);  // the closing key was taken, not left for the caller
}

TEST_F(HelpTest, TextIsShownAsCodePage437AndCutAtSeventyColumns) {
  rt::Screen shown = whileShown("Pause Esc", [] { rt::showHelp("ED_VIEW"); });
  // The file holds the line character as three UTF-8 bytes while a screen cell holds one byte, so
  // finding it in the dump proves the conversion in both directions.
  EXPECT_TRUE(contains(shown, "saves \xe2\x94\x80 Esc")) << rt::dumpScreen(shown);
  shown = whileShown("Pause Esc", [] { rt::showHelp("WIDE"); });
  EXPECT_TRUE(contains(shown, "0123456789")) << rt::dumpScreen(shown);
  // TOO starts at column 71 of its line, the first one past the cut.
  EXPECT_FALSE(contains(shown, "TOO")) << rt::dumpScreen(shown);
  expectScreenAsBefore();
}

// The window never outgrows the screen: a name too long for its top line is cut there, and
// the frame stays whole.
TEST_F(HelpTest, ATitleWiderThanTheScreenIsCutAndTheFrameStaysWhole) {
  const rt::Screen shown = whileShown("Pause Esc", [] {
    rt::showHelp("A_HELP_WINDOW_WHOSE_NAME_IS_MUCH_LONGER_THAN_THE_WHOLE_SCREEN_IS_WIDE_FROM_EDGE_TO_EDGE");
  });
  EXPECT_TRUE(contains(shown, "Short text.")) << rt::dumpScreen(shown);
  EXPECT_TRUE(contains(shown, " A_HELP_WINDOW_WHOSE_NAME")) << rt::dumpScreen(shown);
  const int top = (25 - 3) / 2 + 1;
  // One text line in a frame takes three rows, so top is 12 and the corners are on rows 12 and 14.
  // Columns 1 and 80 show that the window uses the full width and no more.
  EXPECT_EQ(shown.at(top, 1).ch, rt::glyph::TL1) << rt::dumpScreen(shown);
  EXPECT_EQ(shown.at(top, 80).ch, rt::glyph::TR1) << rt::dumpScreen(shown);
  EXPECT_EQ(shown.at(top + 2, 1).ch, rt::glyph::BL1) << rt::dumpScreen(shown);
  EXPECT_EQ(shown.at(top + 2, 80).ch, rt::glyph::BR1) << rt::dumpScreen(shown);
  expectScreenAsBefore();
}

TEST_F(HelpTest, MissingSectionOrFileShowsANoticeAndNothingBreaks) {
  rt::Screen shown = whileShown("Pause Tab", [] { rt::showHelp("ARC_MENU"); });
  EXPECT_TRUE(contains(shown, "No help for ARC_MENU")) << rt::dumpScreen(shown);
  expectScreenAsBefore();
  // As the program names it: relative to the current directory, here one without it.
  const fs::path previous = fs::current_path();
  fs::create_directory(dir_ / "elsewhere");
  // The current directory belongs to the whole process, so it is put back below before anything is
  // checked and before the scratch directory goes.
  fs::current_path(dir_ / "elsewhere");
  rt::setHelpFile("LOG.HLP");
  shown = whileShown("Pause Tab", [] { rt::showHelp("ARC_MENU"); });
  fs::current_path(previous);
  EXPECT_TRUE(contains(shown, "Help file LOG.HLP not found")) << rt::dumpScreen(shown);
  expectScreenAsBefore();
}

TEST_F(HelpTest, F1WhileWaitingShowsTheTopWindowsHelpAndNeverReachesTheCaller) {
  {
    rt::Window menu(5, 20, 3, 3, 0x1F);
    menu.setHelp("OPT_MENU");
    rt::Window inner(2, 10, 4, 4, 0x1F);  // no help of its own: the menu's is shown
    // Copied with both windows open, because closing the help has to bring back these windows and
    // not the bare pattern in before_.
    const rt::Screen beneath = rt::screen();
    // F1 opens the help, Enter closes it and Esc is the key waitKey returns; the caller sees
    // neither of the first two.
    const rt::Screen shown = whileShown("F1 Pause Enter Esc", [] { EXPECT_EQ(rt::waitKey(), key::Esc); });
    EXPECT_TRUE(contains(shown, "and press Enter.")) << rt::dumpScreen(shown);
    EXPECT_EQ(rt::keyCode(), key::Esc);
    EXPECT_EQ(rt::screen().dump(), beneath.dump());
  }
  // Checked after the inner block, whose end destroys both windows and so uncovers the patterned
  // screen.
  expectScreenAsBefore();
}

TEST_F(HelpTest, F1SeenWhilePollingShowsTheHelpAndIsNotReported) {
  rt::Window menu(5, 20, 3, 3, 0x1F);
  menu.setHelp("OPT_MENU");
  const rt::Screen shown = whileShown("F1 Pause Enter \"x\"", [] { EXPECT_EQ(rt::peekKey(), 'x'); });
  EXPECT_TRUE(contains(shown, "and press Enter.")) << rt::dumpScreen(shown);
  // The same 'x' comes again, so peekKey left it waiting while F1 and Enter were used up by the
  // help.
  EXPECT_EQ(rt::waitKey(), 'x');
}

// The program names the bare "LOG.HLP": the data directory's own file comes first, then the
// one beside the program, then the installed one; a file of that name in another program's
// format is passed over, never shown as ours.
TEST_F(HelpTest, TheHelpFileIsFoundInTheDataDirectoryFirstThenBesideTheProgram) {
  // The text stops after "from " so that each copy can name its own directory. It has no final
  // newline, so the last line must be read without one.
  const std::string ours = "# ours\n[OPT_MENU]\nfrom ";
  const std::string binary("HLP\x1a\x00\x01\x02[OPT_MENU]\x00", 16);
  struct Row {
    const char* id;
    // nullopt means that the directory gets no file at all, which differs from a file that is
    // there but passed over.
    std::optional<std::string> data, beside, installed;
    const char* shown;  // the first line read, or the notice
    bool found;
  };
  const Row rows[] = {
      {"data-directory-first", ours + "data", ours + "beside", ours + "installed", "from data", true},
      {"beside-the-program", std::nullopt, ours + "beside", ours + "installed", "from beside", true},
      {"installed", std::nullopt, std::nullopt, ours + "installed", "from installed", true},
      {"binary-of-another-program", binary, ours + "beside", std::nullopt, "from beside", true},
      {"text-of-another-layout", std::string("LOG.HLP 2.0\n[OPT_MENU]\nother\n"), ours + "beside", std::nullopt,
       "from beside", true},
      {"not-utf8", std::string("[OPT_MENU]\n\xb3 box \xc4\n"), ours + "beside", std::nullopt, "from beside", true},
      {"no-section", std::string("# only comments\n"), ours + "beside", std::nullopt, "from beside", true},
      {"crlf-is-ours", std::string("# ours\r\n[OPT_MENU]\r\nfrom data\r\n"), ours + "beside", std::nullopt, "from data",
       true},
      {"only-another-programs", binary, std::nullopt, std::nullopt, "Help file LOG.HLP has another format", false},
      {"none", std::nullopt, std::nullopt, std::nullopt, "Help file LOG.HLP not found", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // A new tree for each row, so a file put down for one row cannot be found by the next.
    support::ScratchDir where("sundry-help-where-");
    ASSERT_TRUE(where.ok());
    const fs::path data = fs::path(where.path()) / "data", bin = fs::path(where.path()) / "bin",
                   share = fs::path(where.path()) / "share" / "sundry";
    for (const fs::path& d : {data, bin, share}) fs::create_directories(d);
    const auto put = [](const fs::path& dir, const std::optional<std::string>& text) {
      if (text) std::ofstream(dir / "LOG.HLP", std::ios::binary) << *text;
    };
    put(data, r.data);
    put(bin, r.beside);
    put(share, r.installed);
    rt::setHelpFile("LOG.HLP");
    // The data directory is not in this list: it is searched as the current directory, set on the
    // next line. The path through ".." resolves because bin was created above.
    rt::setHelpDirectories({bin.string(), (bin / ".." / "share" / "sundry").string()});
    // Declared after `where` and so destroyed before it, at the end of each round.
    support::InDirectory inData(data);
    std::vector<std::string> lines;
    EXPECT_EQ(rt::readHelp("OPT_MENU", lines), r.found);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), r.shown);
    // The path is empty for a file of another format as well as for none at all, so only the
    // notice tells the two apart.
    EXPECT_EQ(rt::findHelpFile().empty(), !r.found);
  }
}

TEST_F(HelpTest, HelpSwitchedOffDoesNothing) {
  rt::setHelpFile("");
  // This key is left in the script on purpose: a window that opened after all would take it, and
  // the count below would drop to 0.
  term_.append("Enter");
  rt::showHelp("OPT_MENU");
  EXPECT_EQ(term_.pending(), 1u);  // no window, no key taken
  expectScreenAsBefore();
}

}  // namespace
