// The archive browse: the client list ("CLIENTS") and one client's archive ("ARCHIVE  LOG")
// cell for cell, the client filter's order, paging and marks, the client's name, the
// archived-entry form called from the archive, and an empty archive.
#include "browse/view_archs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browse_engine.h"
#include "browse/view_it.h"
#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"

namespace browsetest {
namespace {

using support::Station;

// Dates are plain day numbers, so the tests reach later days by adding to the result.
int32_t day(int m, int d) { return rt::dayNumber(1992, m, d); }

// Runs the two archive tables over shared client and archive files. Tests add records through the
// global buffers, script the keys, and then check the screens kept for each key read or, after
// watchArchive, the rows kept for each pass.
class ArchiveBrowseTest : public support::ScreenTest {
 protected:
  ArchiveBrowseTest() : ScreenTest("sundry-archive-") {}
  void SetUp() override {
    ScreenTest::SetUp();
    // The base set-up's fatal failure does not stop this function by itself; without the return,
    // files would be created in a half-prepared fixture.
    if (HasFatalFailure()) return;
    EXTRAKEYS_(static_cast<int16_t>(rt::key::F10), static_cast<int16_t>(rt::key::F2));
    g::SingleMulti_ = "M";
    support::createShared(data::CLI_FILE);
    support::createShared(data::ARC_FILE);
  }
  void TearDown() override {
    // watchArchive and the locator test leave their observer installed, and it refers to the
    // fixture or to a test's locals. It has to go before either can be called again.
    browse::setPassObserver(nullptr);
    ScreenTest::TearDown();
  }
  static void addClient(const char* code, const char* name) {
    data::CLI_FILE.clear();
    data::CLI.CODE.set(code);
    data::CLI.NAME.set(name);
    data::CLI_FILE.add();
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
  static int32_t addArc(const char* client, int32_t date, const char* project = "PRJ", const char* job = "work",
                        int64_t hours = 100, int64_t rate = 5000) {
    data::ARC_FILE.clear();
    data::ARC.CLIENT.set(client);
    data::ARC.DATE.set(date);
    data::ARC.PROJECT.set(project);
    data::ARC.JOB.set(job);
    data::ARC.HOURS.set(hours);
    data::ARC.RATE.set(rate);
    // Hours and rate are both held in hundredths, so their product is divided by 100 to stay in
    // hundredths: 1250 (12.50 hours) times 123450 (1,234.50) gives 1543125, which is 15,431.25.
    data::ARC.TOTAL.set(hours * rate / 100);
    data::ARC_FILE.add();
    // EXPECT is used because ASSERT needs a function returning void, and this one returns the
    // record number.
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    return data::ARC_FILE.pointer();
  }
  // Record numbers on the archive table's rows at each of its passes.
  void watchArchive() {
    rows_.clear();
    browse::setPassObserver([this](const browse::Run& run) {
      // The observer is called for any table that runs, so the client list's passes are dropped
      // here to keep rows_ and reads_ to the archive alone.
      if (run.table().file != &data::ARC_FILE) return;
      std::vector<int32_t> rows;
      for (size_t i = 1; i <= run.rowCount(); ++i) rows.push_back(run.rowRecord(i));
      rows_.push_back(rows);
      // This is a running total, so the cost of one move is the difference between two
      // neighbouring entries.
      reads_.push_back(run.counters().reads);
    });
  }
  // VIEW_IT for `client`, as the client list calls it.
  void archiveOf(const char* client, std::string_view script) {
    // VIEW_IT takes no arguments: the client and the action code reach it through globals, which
    // must be set before the call.
    g::ArchiveClient.set(client);
    keys(script);
    g::ActionCode = g::action::Change;
    VIEW_IT();
  }
  static std::string row(const rt::Screen& s, int r) { return text(s, r, 3, 76); }
  // The screen's text from `col` for `width` columns on each of the archive's 19 rows that
  // is not blank.
  static std::vector<std::string> shownRows(const rt::Screen& s, int col, int width) {
    std::vector<std::string> out;
    for (int r = 6; r <= 24; ++r) {
      std::string t = text(s, r, col, width);
      // Blank rows are skipped, so the result gives the order of the entries but not the rows they
      // stood on.
      if (t.find_first_not_of(' ') != std::string::npos) out.push_back(t);
    }
    return out;
  }

  // One inner list per archive pass, holding record numbers from the top row down; reads_ runs
  // parallel to it.
  std::vector<std::vector<int32_t>> rows_;
  std::vector<long> reads_;
};

// A position counted from 1 and the text expected to start there. The client list test counts from
// its window's corner, the archive test from the screen's.
struct Cell {
  int row, col;
  const char* text;
};

TEST_F(ArchiveBrowseTest, TheClientListCellForCell) {
  // BETA is added first, so ACME on the top row shows that the list follows the code and not the
  // record number.
  addClient("BETA", "Beta Builders");
  addClient("ACME", "Acme Anvils");
  patternScreen();
  // Kept for two checks: the cells beside the window's shadow must still have these attributes,
  // and the whole screen must match this copy after the return.
  const rt::Screen before = rt::screen();
  keys("Ctrl-Esc");
  VIEW_ARCHS();
  const rt::Screen& s = term_->screenAtKey(1);
  const rt::Layout layout = browse::viewArchsTable(nullptr).layout;
  // Subtracting 1 lets the cells below count from 1 within the window. The width of 43 leaves 37
  // of 80 columns, and half of that, rounded down, is the 18 on the left.
  const int top = layout.screenRow() - 1, left = layout.screenCol() - 1;
  EXPECT_EQ(left, 18) << "centred: 43 columns";
  const Cell cells[] = {
      {1, 18, "CLIENTS"},
      {2, 9, "Load Client Code :"},
      {4, 3, "ACME   Acme Anvils                   "},
      {5, 3, "BETA   Beta Builders                 "},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text(s, top + c.row, left + c.col, static_cast<int>(std::string(c.text).size())), c.text);
  }
  auto at = [&](int r, int c) { return s.at(top + r, left + c); };
  EXPECT_EQ(at(1, 1).ch, rt::glyph::TL1);
  EXPECT_EQ(at(1, 1).attr, 0x70);
  EXPECT_EQ(at(23, 41).ch, rt::glyph::BR1);
  EXPECT_EQ(at(3, 1).ch, rt::glyph::LT1) << "the separator joins the frame";
  EXPECT_EQ(at(1, 16).ch, rt::glyph::H1);
  EXPECT_EQ(at(1, 26).ch, rt::glyph::H1);
  for (int c = 17; c <= 25; ++c) EXPECT_EQ(at(1, c).attr, 0x0E) << "title column " << c;
  EXPECT_EQ(at(2, 28).attr, 0x1E) << "the locator's first position";
  EXPECT_EQ(at(2, 29).attr, 0x1F);
  // The bar covers columns 3 to 39 only; column 40 is kept for the marks that tell of records
  // above or below the page.
  for (int c = 3; c <= 39; ++c) EXPECT_EQ(at(4, c).attr, 0x70) << "bar column " << c;
  EXPECT_EQ(at(4, 40).attr, 0x1B) << "the marks' column, no bar";
  EXPECT_EQ(at(5, 3).attr, 0x1F);
  EXPECT_EQ(at(4, 2).ch, ' ') << "no record above";
  EXPECT_EQ(at(22, 40).ch, ' ') << "none below";
  // The frame ends at row 23, column 41. The shadow lies outside it, in column 42 and row 24, and
  // starts only below the top right corner and right of the bottom left one.
  EXPECT_EQ(at(4, 42).attr, 0x08);
  EXPECT_EQ(at(24, 4).attr, 0x08);
  EXPECT_EQ(at(3, 42).attr, before.at(top + 3, left + 42).attr) << "the corners show through";
  EXPECT_EQ(at(24, 3).attr, before.at(top + 24, left + 3).attr);
  EXPECT_EQ(rt::screen().dump(), before.dump()) << "the screen as it was afterwards";
}

TEST_F(ArchiveBrowseTest, TheLocatorFindsAClientByCode) {
  for (const char* code : {"ACME", "BETA", "CORP", "DELTA", "ECHO"}) addClient(code, code);
  // Letter case does not count in the code key; a code past the last lands on the last.
  struct Case {
    // The keys typed into the locator, and the six columns of code expected under the bar at the
    // last pass. In the last case Backspace empties the locator again and the bar is back on the
    // first client.
    const char* typed;
    const char* onBar;
  } cases[] = {{"\"be\"", "BETA  "}, {"\"d\"", "DELTA "}, {"\"ZZ\"", "ECHO  "}, {"\"c\" Backspace", "ACME  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    browse::Table t = browse::viewArchsTable(nullptr);
    std::string onBar;
    // Each pass overwrites onBar, so the value left is from the last one. The lambda refers to
    // this iteration's locals, so the next iteration must install its own before it runs the
    // table.
    browse::setPassObserver([&](const browse::Run& run) {
      const rt::Screen& s = rt::screen();
      // Selected rows count from 1, so row 1 is the area's first row itself.
      const int row = run.table().areaRow + run.selectedRow() - 1;
      onBar = text(s, t.layout.screenRow() - 1 + row, t.layout.screenCol() - 1 + 3, 6);
    });
    keys(std::string(c.typed) + " Ctrl-Esc");
    VIEW_ARCHS();
    EXPECT_EQ(onBar, c.onBar);
  }
}

TEST_F(ArchiveBrowseTest, TheArchiveCellForCell) {
  addClient("ACME", "Acme Anvils");
  // The description is longer than its column: 45 characters fit from column 34 to 78, which cuts
  // it after "forty". Column 79 stays free for the marks.
  addArc("ACME", day(1, 15), "WEB", "A job description that runs on past the forty-fifth column of it", 1250, 123450);
  keys("Ctrl-Esc");
  archiveOf("ACME", "Ctrl-Esc");
  const rt::Screen& s = term_->screenAtKey(1);
  const Cell cells[] = {
      {1, 34, "ARCHIVE  LOG"},
      {2, 23, "Client:"},
      {2, 30, "Acme Anvils                   "},
      {4, 4, "DATE   PROJECT RATE HOURS DESCRIPTION"},
      {6, 3, "01/15/92"},
      {6, 12, "WEB   "},
      {6, 19, "1,234.50"},
      {6, 28, "12.50"},
      {6, 34, "A job description that runs on past the forty"},
      {6, 79, " "},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text(s, c.row, c.col, static_cast<int>(std::string(c.text).size())), c.text);
  }
  // Columns 32 and 48 stand just outside the title, so these checks fix both ends of its colour.
  EXPECT_EQ(s.at(1, 32).ch, rt::glyph::H1);
  for (int c = 33; c <= 47; ++c) EXPECT_EQ(s.at(1, c).attr, 0x0E) << "title column " << c;
  EXPECT_EQ(s.at(1, 48).attr, 0x70);
  for (int c = 2; c <= 79; ++c) EXPECT_EQ(s.at(4, c).attr, 0x0E) << "heading column " << c;
  EXPECT_EQ(s.at(3, 1).ch, rt::glyph::LT1);
  EXPECT_EQ(s.at(5, 80).ch, rt::glyph::RT1);
  EXPECT_EQ(s.at(25, 1).ch, rt::glyph::BL1);
  for (int c = 3; c <= 78; ++c) EXPECT_EQ(s.at(6, c).attr, 0x70) << "bar column " << c;
  EXPECT_EQ(s.at(7, 3).attr, 0x1F);
}

TEST_F(ArchiveBrowseTest, OnlyTheClientsEntriesInDateOrderTiesByRecordNumber) {
  addClient("A", "Client A");
  addClient("B", "Client B");
  // Both clients on the same dates; on one date A has three entries whose projects run
  // against their record numbers (a key with the project in it would reorder them).
  addArc("B", day(1, 1), "B1");
  addArc("A", day(1, 3), "ZZZ");
  addArc("B", day(1, 3), "B2");
  addArc("A", day(1, 3), "MMM");
  addArc("A", day(1, 2), "EARLY");
  addArc("A", day(1, 3), "AAA");
  addArc("a", day(1, 3), "LOWER");  // another code in letter case: not A's
  addArc("B", day(1, 4), "B3");
  keys("Ctrl-Esc");
  archiveOf("A", "Ctrl-Esc");
  // In a new file A's three entries of January 3 are records 2, 4 and 6, so ZZZ, MMM, AAA is
  // record order, while project order would be the reverse. The 15 columns hold the date, a blank
  // and the six of the project.
  EXPECT_EQ(shownRows(term_->screenAtKey(1), 3, 15),
            (std::vector<std::string>{"01/02/92 EARLY ", "01/03/92 ZZZ   ", "01/03/92 MMM   ", "01/03/92 AAA   "}));
  archiveOf("B", "Ctrl-Esc");
  EXPECT_EQ(shownRows(term_->screenAtKey(1), 3, 15),
            (std::vector<std::string>{"01/01/92 B1    ", "01/03/92 B2    ", "01/04/92 B3    "}));
}

TEST_F(ArchiveBrowseTest, PagingAndMarksCoverTheClientAlone) {
  addClient("A", "Client A");
  // Other clients' entries before, between and after A's 25 entries.
  for (int i = 0; i < 5; ++i) addArc("0", day(1, 1) + i);
  std::vector<int32_t> a;
  for (int i = 0; i < 25; ++i) {
    a.push_back(addArc("A", day(2, 1) + i));
    // B's entries alternate with A's in the file, so A's record numbers are two apart and a page
    // cannot be right by taking neighbouring records.
    addArc("B", day(2, 1) + i);
  }
  for (int i = 0; i < 5; ++i) addArc("Z", day(6, 1) + i);
  // With 25 entries and 19 rows, the last full page starts at index 6, since 25 - 19 = 6.
  auto slice = [&](size_t from, size_t to) { return std::vector<int32_t>(a.begin() + from, a.begin() + to); };
  struct Case {
    const char* id;
    const char* keys;
    std::vector<int32_t> rows;
    bool up, down;
  } cases[] = {
      {"first page", "", slice(0, 19), false, true},
      {"pgdn to the end", "PgDn", slice(6, 25), true, false},
      {"ctrl-pgdn", "Ctrl-PgDn", slice(6, 25), true, false},
      {"ctrl-pgdn, ctrl-pgup", "Ctrl-PgDn Ctrl-PgUp", slice(0, 19), false, true},
      {"pgup on the first page", "PgUp", slice(0, 19), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    watchArchive();
    archiveOf("A", c.keys);
    ASSERT_FALSE(rows_.empty());
    EXPECT_EQ(rows_.back(), c.rows);
    // The key after the scripted ones is read once they have all taken effect, so its screen is
    // the final page; with no keys that is key 1.
    const rt::Screen& s = term_->screenAtKey(keyCount(c.keys) + 1);
    // Comparing the two truth values checks that a mark is absent as well as present.
    EXPECT_EQ(s.at(6, 2).ch == rt::glyph::UpArrow, c.up) << "client 0 has earlier entries, A has not";
    EXPECT_EQ(s.at(6, 79).ch == rt::glyph::UpArrow, c.up);
    EXPECT_EQ(s.at(24, 2).ch == rt::glyph::DownArrow, c.down) << "Z has later entries";
    EXPECT_EQ(s.at(24, 79).ch == rt::glyph::DownArrow, c.down);
  }
}

TEST_F(ArchiveBrowseTest, AMoveReadsThePageNotTheOtherClients) {
  addClient("A", "Client A");
  data::ARC_FILE.stream();
  // Ten entries a day spread the 3000 over 300 days, with the two clients taking turns. A's 40
  // entries, a week apart, reach day 273, so their dates fall among the others'.
  for (int i = 0; i < 3000; ++i) addArc(i % 2 ? "B" : "0", day(1, 1) + i / 10);
  for (int i = 0; i < 40; ++i) addArc("A", day(1, 1) + i * 7);
  data::ARC_FILE.flush();
  watchArchive();
  archiveOf("A", "PgDn Ctrl-PgDn Ctrl-PgUp PgDn PgUp");
  ASSERT_GE(reads_.size(), 5u);
  EXPECT_LT(reads_[0], 40) << "the first page, its ends";
  // The limit is about two reads for each of the 19 rows, far below the 3000 entries of other
  // clients, so passing over those would exceed it.
  for (size_t i = 1; i < reads_.size(); ++i) EXPECT_LT(reads_[i] - reads_[i - 1], 40) << "move " << i;
}

TEST_F(ArchiveBrowseTest, TheClientsNameIsReadAgainAndBlankWhenGone) {
  addClient("A", "First Name");
  addArc("A", day(1, 1));
  addArc("GONE", day(1, 1));
  // Shared mode: another station's new name shows at the next pass.
  keysWithStation(
      "Down",
      [] {
        // This connection has its own record, so the rename reaches the file without touching the
        // name held in data::CLI; the table must read the file to show it.
        Station<data::ClientRecord> other(data::CLI_FILE);
        other.record.CODE.set("A");
        other.file().get(data::CLI_CODE_KEY);
        other.record.NAME.set("Second Name");
        other.file().put();
      },
      "Down Ctrl-Esc");
  // The globals are set here and not through archiveOf, which would load a new key script over the
  // one with the station in it.
  g::ArchiveClient.set("A");
  g::ActionCode = g::action::Change;
  VIEW_IT();
  EXPECT_EQ(text(term_->screenAtKey(1), 2, 30, 12), "First Name  ");
  EXPECT_EQ(text(term_->screenAtKey(3), 2, 30, 12), "Second Name ");

  // GONE has an archive entry but no client record, and the previous run showed a name, so the 30
  // blanks also show that no earlier name is left over.
  archiveOf("GONE", "Ctrl-Esc");
  EXPECT_EQ(text(term_->screenAtKey(1), 2, 30, 30), std::string(30, ' '));
  EXPECT_EQ(text(term_->screenAtKey(1), 6, 3, 8), "01/01/92") << "its entries still show";
}

TEST_F(ArchiveBrowseTest, FromTheListTheNameIsReadAgainInSharedMode) {
  addClient("A", "First Name");
  addClient("B", "Other Client");
  addArc("A", day(1, 1));
  // Through the client list, whose table reads the client file too: another station renames
  // A while its archive is open, and the next pass (Down on the one row ends the accept)
  // shows the new name.
  keysWithStation(
      "Enter",
      [] {
        Station<data::ClientRecord> other(data::CLI_FILE);
        other.record.CODE.set("A");
        other.file().get(data::CLI_CODE_KEY);
        other.record.NAME.set("Second Name");
        other.file().put();
        EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
      },
      "Down Ctrl-Esc Ctrl-Esc");
  VIEW_ARCHS();
  // Key 1 is the Enter read by the list, so the archive's first screen belongs to key 2.
  EXPECT_EQ(text(term_->screenAtKey(2), 2, 30, 12), "First Name  ");
  EXPECT_EQ(text(term_->screenAtKey(3), 2, 30, 12), "Second Name ");
  EXPECT_EQ(term_->script().extraKeys(), 0);
}

TEST_F(ArchiveBrowseTest, AClientWithoutEntriesShowsTheNoticeAndTheListAgain) {
  addClient("A", "Client A");
  addClient("B", "Client B");
  addArc("A", day(1, 1));
  // Down to B, Enter: the notice waits for a key, then the list is back with the bar on B.
  keys("Down Enter Enter Ctrl-Esc");
  VIEW_ARCHS();
  // Keys 1 and 2 choose B, key 3 is the one the notice waits for, and key 4 is read by the list
  // again.
  EXPECT_NE(term_->screenAtKey(3).dump().find("No Records Available!"), std::string::npos);
  const rt::Screen& back = term_->screenAtKey(4);
  EXPECT_EQ(back.dump().find("No Records Available!"), std::string::npos);
  EXPECT_NE(back.dump().find("CLIENTS"), std::string::npos);
  // The bar's place is checked through the global: Enter set it to the second client's code.
  EXPECT_EQ(g::ArchiveClient.str(), "B");
  EXPECT_EQ(term_->script().extraKeys(), 0);
}

TEST_F(ArchiveBrowseTest, AnEmptyClientFileShowsTheNoticeAndReturns) {
  keys("Enter");
  VIEW_ARCHS();
  EXPECT_NE(term_->screenAtKey(1).dump().find("No Records Available!"), std::string::npos);
  // No key was asked for beyond the one that dismissed the notice, so no table opened after it.
  EXPECT_EQ(term_->script().extraKeys(), 0);
}

TEST_F(ArchiveBrowseTest, AddingIsRefusedInBothTables) {
  addClient("A", "Client A");
  addArc("A", day(1, 1));
  keys("Ins Ctrl-C Ctrl-M Enter Ins Ctrl-C Ctrl-Esc Ctrl-Esc");
  VIEW_ARCHS();
  // Three refusals in the client list and two in the archive; the Enter between them adds no beep.
  EXPECT_EQ(term_->beeps(), 5);
  EXPECT_NE(g::FormMessage.str().find("You may not add records!"), std::string::npos);
  EXPECT_EQ(term_->script().extraKeys(), 0);
}

TEST_F(ArchiveBrowseTest, EditingAnEntryFromTheArchive) {
  addClient("A", "Client A");
  const int32_t first = addArc("A", day(1, 1), "P1", "first", 100);
  addArc("A", day(1, 2), "P2", "second", 200);
  // Enter opens the form on the entry; new hours, then Enter through to the total saves at
  // once (no "Enter To Save" stop), and the row shows them.
  const std::string script = "Enter Enter Enter Enter \"12.50\" Enter Enter Enter Enter Enter Ctrl-Esc";
  archiveOf("A", script);
  Station<data::ArchiveRecord> reader(data::ARC_FILE);
  // Read by record number over a separate connection, so the hours checked are those on file and
  // not those in the form's buffer.
  reader.file().get(first);
  EXPECT_EQ(reader.record.HOURS.get(), 1250);
  // The script's last key is read by the table after the form has closed, and the edited entry,
  // having the earlier date, is on the first row.
  EXPECT_EQ(text(term_->screenAtKey(keyCount(script)), 6, 28, 5), "12.50");
  EXPECT_EQ(g::ActionCode, g::action::Change) << "the table gives the code back as it found it";
  EXPECT_EQ(term_->script().extraKeys(), 0);
}

TEST_F(ArchiveBrowseTest, DeletingTheLastEntryEmptiesTheArchiveView) {
  addClient("A", "Client A");
  addClient("B", "Client B");
  addArc("A", day(1, 1));
  addArc("B", day(1, 1));
  // From the list: Enter on A, Del on its one entry, Enter on the delete prompt. The next
  // key shows the notice and a key after it returns to the list.
  keys("Enter Del Enter Down Enter Ctrl-Esc");
  VIEW_ARCHS();
  // Key 4, Down, is the one after the delete prompt, so the notice is on the screen when key 5 is
  // read, and key 6 is read by the list.
  EXPECT_NE(term_->screenAtKey(5).dump().find("No Records Available!"), std::string::npos);
  EXPECT_NE(term_->screenAtKey(6).dump().find("CLIENTS"), std::string::npos);
  Station<data::ArchiveRecord> reader(data::ARC_FILE);
  // Only B's entry is left, so the delete took A's record and no other.
  EXPECT_EQ(reader.file().records(), 1);
  EXPECT_EQ(term_->script().extraKeys(), 0);
}

TEST_F(ArchiveBrowseTest, DelOnAClientOpensItsArchiveToo) {
  addClient("A", "Client A");
  addArc("A", day(1, 1), "P1", "kept");
  keys("Del Ctrl-Esc Ctrl-Esc");
  VIEW_ARCHS();
  // Key 2 is the first one read after Del, and the archive is already open by then.
  EXPECT_NE(term_->screenAtKey(2).dump().find("ARCHIVE  LOG"), std::string::npos);
  Station<data::ArchiveRecord> reader(data::ARC_FILE);
  EXPECT_EQ(reader.file().records(), 1) << "nothing deleted";
  EXPECT_EQ(term_->script().extraKeys(), 0);
}

}  // namespace
}  // namespace browsetest
