// The progress line of the data tool's long commands, with a clock and a terminal of the
// test's own: what reaches the terminal for a run of steps, notes and the end.
#include "tools/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using hwdata::Progress;

// Return to column 0, then clear to the end of the line. In the expected texts it stands before
// each progress line and also alone, where a shown line is taken away.
constexpr const char* Erase = "\r\x1b[K";

// One entry of a case's script. The clock is set to atMs before the event is carried out, and
// entries without a text or share keep the defaults.
struct Event {
  enum Kind { Step, Note, Finish, Clear, Share } kind;
  int64_t atMs;
  const char* text = "";  // of a note
  double share = 0;       // the share done from now on (of a Share)
};

// Each case plays its events on a fresh reporter and compares the whole byte stream, so an extra
// redraw fails as surely as a missing one.
TEST(HwdataProgress, WritesWhatEachRunShows) {
  struct Case {
    const char* id;
    int stride;
    int64_t total;
    int width;  // of the terminal, 0 when not known
    std::vector<Event> events;
    // An unfinished line therefore ends in one more Erase, while a finished one ends in its
    // newline.
    std::string expected;  // to the end of the reporter's scope, which takes a line left shown away
  };
  using E = Event;
  const std::string e = Erase;
  // Rates are cut, not rounded, and the time left is rounded up: 3 rows in 250 ms are 12 rows/s,
  // and the 7 rows left need 0.58 s, shown as 0:01; 4 rows in 600 ms give 6.6. A share turns rows
  // into a total by division, so 3 rows at 0.25 are about 12 and 4 rows at 0.5 are about 8. At
  // width 21 the text stops after 20 characters, which is just "L 1 of 10 rows (10%)"; the newline
  // of a final line is not counted.
  const std::vector<Case> cases = {
      {"nothing before a quarter of a second", 1, 10, 0, {{E::Step, 100}, {E::Step, 249}}, ""},
      {"at most four lines a second",
       1,
       10,
       0,
       {{E::Step, 100}, {E::Step, 249}, {E::Step, 250}, {E::Step, 400}, {E::Step, 499}, {E::Step, 500}},
       e + "L 3 of 10 rows (30%), 12 rows/s, 0:01 left" + e + "L 6 of 10 rows (60%), 12 rows/s, 0:01 left" + e},
      {"the clock only every stride steps",
       4,
       100,
       0,
       // Steps 1 to 3 at 1000 ms are not looked at; step 4 is.
       {{E::Step, 1000}, {E::Step, 1000}, {E::Step, 1000}, {E::Step, 1000}},
       e + "L 4 of 100 rows (4%), 4.0 rows/s, 0:24 left" + e},
      {"no total: rows and rate only",
       1,
       Progress::NoTotal,
       0,
       {{E::Step, 300}, {E::Step, 2000}},
       e + "L 1 rows, 3.3 rows/s" + e + "L 2 rows, 1.0 rows/s" + e},
      {"the final line ends with a newline",
       1,
       4,
       0,
       {{E::Step, 10}, {E::Step, 20}, {E::Step, 30}, {E::Step, 40}, {E::Finish, 2000}},
       e + "L 4 of 4 rows, 2.0 rows/s, done in 0:02\n"},
      {"a final line when nothing was shown, without a total",
       1,
       Progress::NoTotal,
       0,
       {{E::Step, 10}, {E::Finish, 100}},
       e + "L 1 rows, 10 rows/s, done in 0:00\n"},
      {"a note takes the line away and it comes back at the next step",
       1,
       10,
       0,
       {{E::Step, 300}, {E::Note, 310, "hwdata: a warning"}, {E::Step, 320}, {E::Finish, 1000}},
       e + "L 1 of 10 rows (10%), 3.3 rows/s, 0:03 left" + e + "hwdata: a warning\n" + e +
           "L 2 of 10 rows (20%), 6.2 rows/s, 0:02 left" + e + "L 2 of 10 rows, 2.0 rows/s, done in 0:01\n"},
      {"a note before any line is only the note",
       1,
       10,
       0,
       {{E::Note, 10, "hwdata: a warning"}},
       "hwdata: a warning\n"},
      {"clear takes a shown line away without a last line",
       1,
       10,
       0,
       {{E::Step, 300}, {E::Clear, 310}, {E::Clear, 320}},
       e + "L 1 of 10 rows (10%), 3.3 rows/s, 0:03 left" + e},
      {"a share done gives an estimated total",
       1,
       Progress::NoTotal,
       0,
       {{E::Share, 0, "", 0.25},
        {E::Step, 100},
        {E::Step, 200},
        {E::Step, 300},
        {E::Share, 300, "", 0.5},
        {E::Step, 600},
        {E::Finish, 1000}},
       e + "L 3 of about 12 rows (25%), 10 rows/s, 0:01 left" + e + "L 4 of about 8 rows (50%), 6.6 rows/s, 0:01 left" +
           e + "L 4 rows, 4.0 rows/s, done in 0:01\n"},
      {"no estimate from a share out of range",
       1,
       Progress::NoTotal,
       0,
       {{E::Share, 0, "", 0}, {E::Step, 300}, {E::Share, 300, "", 1.5}, {E::Step, 600}},
       e + "L 1 rows, 3.3 rows/s" + e + "L 2 rows, 3.3 rows/s" + e},
      {"a line cut to one less than the terminal's width",
       1,
       10,
       21,
       {{E::Step, 300}, {E::Finish, 400}},
       e + "L 1 of 10 rows (10%)" + e + "L 1 of 10 rows, 2.5 \n"},
      {"clear writes nothing when nothing is shown", 1, 10, 0, {{E::Step, 100}, {E::Clear, 110}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The run starts at 0, so an event's atMs is also the time elapsed that rates are worked out
    // from.
    int64_t now = 0;
    int clockReads = 0;
    double share = -1;
    // Declared outside the inner block because the reporter's destructor still writes to it, and
    // that output belongs to the comparison.
    std::string terminal;
    {
      Progress p(
          [&] {
            ++clockReads;
            return now;
          },
          [&](std::string_view bytes) { terminal += bytes; }, c.stride, c.width);
      p.start("L", "rows", c.total);
      // An estimator is installed only where the script has a Share, so the other cases without a
      // total run with none at all.
      if (std::any_of(c.events.begin(), c.events.end(), [](const Event& ev) { return ev.kind == Event::Share; }))
        p.estimateBy([&] { return share; });
      // Reads made by start() are left out of the count of reads per step.
      const int readsAtStart = clockReads;
      int steps = 0;
      for (const Event& ev : c.events) {
        now = ev.atMs;
        switch (ev.kind) {
          case Event::Step: p.step(), ++steps; break;
          case Event::Note: p.note(ev.text); break;
          case Event::Finish: p.finish(); break;
          case Event::Clear: p.clear(); break;
          // Nothing is called on the reporter here: the new share counts when the callback is next
          // asked.
          case Event::Share: share = ev.share; break;
        }
      }
      // Checked before the scope ends, so the destructor cannot add reads. With stride 4, four
      // steps must read the clock exactly once.
      if (c.stride > 1) { EXPECT_EQ(clockReads - readsAtStart, steps / c.stride); }
    }
    EXPECT_EQ(terminal, c.expected);
  }
}

// Neither finish() nor clear() is called, so the second Erase can come only from the destructor.
// One row in 500 ms gives the 2.0 rows/s.
TEST(HwdataProgress, ALineStillShownIsTakenAwayAtTheEndOfItsScope) {
  int64_t now = 0;
  std::string terminal;
  {
    Progress p([&] { return now; }, [&](std::string_view bytes) { terminal += bytes; }, 1);
    p.start("L", "rows");
    now = 500;
    p.step();
  }
  EXPECT_EQ(terminal, std::string(Erase) + "L 1 rows, 2.0 rows/s" + Erase);
}

TEST(HwdataProgress, DurationsAndRates) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  // Minutes get a leading zero only after hours: 3725 is 1 hour, 2 minutes and 5 seconds,
  // "1:02:05". Hours run on past 99, and a negative duration shows as zero.
  for (const Case& c : std::vector<Case>{{0, "0:00"},
                                         {9, "0:09"},
                                         {59, "0:59"},
                                         {60, "1:00"},
                                         {61, "1:01"},
                                         {3599, "59:59"},
                                         {3600, "1:00:00"},
                                         {3725, "1:02:05"},
                                         {100 * 3600 + 1, "100:00:01"},
                                         {-3, "0:00"}})
    EXPECT_EQ(hwdata::formatDuration(c.seconds), c.text) << c.seconds;

  struct Rate {
    int64_t done, ms;
    const char* text;
  };
  // One decimal below ten, whole numbers from ten on. No elapsed time gives a plain "0", so the
  // division by ms must be avoided there.
  for (const Rate& r : std::vector<Rate>{{0, 1000, "0.0"},
                                         {3, 2000, "1.5"},
                                         {99, 10000, "9.9"},
                                         {10, 1000, "10"},
                                         {1000000, 4000, "250000"},
                                         {5, 0, "0"}})
    EXPECT_EQ(hwdata::formatRate(r.done, r.ms), r.text) << r.done << " in " << r.ms;
}

}  // namespace
