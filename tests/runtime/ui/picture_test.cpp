/*
 * Checks how a picture turns a bound variable into the fixed-width text of a field and turns typed
 * text back into a value. The tests are tables whose rows pair a picture with a VarRef to a
 * fixture member; a loop stores a starting value through the reference, converts, and compares.
 * Numbers are given as scaled integers, so 1250 is 12.50 for a variable with two decimals. Refused
 * input must leave the variable as it was, which is why a known value is stored before each
 * reading. Dates also depend on the fixed clock set before each test.
 */
#include "runtime/ui/picture.h"

#include <gtest/gtest.h>

#include "runtime/base/clock.h"
#include "tests/support/fresh_run.h"

namespace rt {
namespace {

// The variables a field can be bound to, with a known today for partly typed dates.
class PictureTest : public support::FreshRunTest {
 protected:
  void SetUp() override {
    FreshRunTest::SetUp();
    // Late December is a telling choice: a typed "0" must give 1 January 2026, so only the year
    // may come from today, while a missing month or day becomes 1.
    setFixedClock(dayNumber(2026, 12, 22), 0);
  }

  // Holds up to 999.99, less than some pictures below can show, so the limit of the variable can
  // be tested apart from that of the picture.
  Decimal<5, 2> hours{};
  Decimal<7, 2> rate{};
  Decimal<11, 2> amount{};
  Decimal<7, 0> phone{};
  // A day number, where 0 stands for no date and is shown as the blank mask.
  Long day{};
  Long zip{};
  // Takes 0 to 255, which gives the tables a variable that refuses negative numbers.
  Byte flag{};
  Real real{};
  String<6> code{};
};

// The text has exactly the picture's width, and a value that does not fit becomes a row of #
// instead of losing digits: 999.99 needs six positions and gets "#####" in five. Fewer decimals
// are rounded, so 12.55 with one place shows 12.6. The dollar sign floats next to the first digit,
// with a minus in front of it.
TEST_F(PictureTest, FormatShowsEachKindInItsWidth) {
  struct Row {
    const char* id;
    Picture pic;
    VarRef var;
    // Counted in the variable's smallest unit: hundredths for hours, rate and amount, whole units
    // for the others.
    int64_t value;
    const char* shown;
  };
  const Row rows[] = {
      {"hours", Picture::number(5, 2), VarRef::of(hours), 1250, "12.50"},
      {"hours-small", Picture::number(5, 2), VarRef::of(hours), 5, " 0.05"},
      {"hours-negative", Picture::number(5, 2), VarRef::of(hours), -125, "-1.25"},
      {"hours-too-wide", Picture::number(5, 2), VarRef::of(hours), 99999, "#####"},
      {"rate-dollar-full", Picture::number(8, 2, true), VarRef::of(rate), 123450, "$1234.50"},
      {"rate-dollar-floats", Picture::number(8, 2, true), VarRef::of(rate), 1250, "  $12.50"},
      {"rate-dollar-negative", Picture::number(8, 2, true), VarRef::of(rate), -1250, " -$12.50"},
      {"rate-zero", Picture::number(7, 2), VarRef::of(rate), 0, "   0.00"},
      {"thousands", Picture::number(13, 2, true, true), VarRef::of(amount), 123456789, "$1,234,567.89"},
      {"thousands-short", Picture::number(9, 0, false, true), VarRef::of(zip), 999, "      999"},
      {"thousands-exact", Picture::number(9, 0, false, true), VarRef::of(zip), -1000, "   -1,000"},
      {"decimal-fewer-places", Picture::number(4, 1), VarRef::of(hours), 1255, "12.6"},
      {"real", Picture::number(6, 2), VarRef::of(real), 0, "  0.00"},
      {"phone", Picture::phone(), VarRef::of(phone), 5551234, "555-1234"},
      {"phone-short", Picture::phone(), VarRef::of(phone), 12, "000-0012"},
      {"phone-none", Picture::phone(), VarRef::of(phone), 0, "   -    "},
      {"zip", Picture::digits(5), VarRef::of(zip), 2134, "02134"},
      {"zip-none", Picture::digits(5), VarRef::of(zip), 0, "     "},
      {"zip-too-wide", Picture::digits(4), VarRef::of(zip), 12345, "####"},
      {"date", Picture::date(), VarRef::of(day), dayNumber(1992, 1, 15), "01/15/92"},
      {"date-2000s", Picture::date(), VarRef::of(day), dayNumber(2005, 3, 7), "03/07/05"},
      {"date-none", Picture::date(), VarRef::of(day), 0, "  /  /  "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Copying the reference does not copy the variable: storing through v changes the fixture
    // member that the row is bound to.
    VarRef v = r.var;
    // Using the variable's own number of decimals means the row's value is stored digit for digit,
    // with no rounding before format is called.
    v.setScaled(r.value, v.type == VarType::Decimal ? v.decimals : 0);
    EXPECT_EQ(r.pic.format(v), r.shown);
    // Holds for the # rows and the blank masks too; a shorter text would leave old characters
    // standing in the field.
    EXPECT_EQ(r.pic.format(v).size(), static_cast<size_t>(r.pic.width()));
  }
  // Text is cut or filled with blanks to the width, never marked with #.
  VarRef c = VarRef::of(code);
  c.setText("ABCDEF");
  EXPECT_EQ(Picture::text(4).format(c), "ABCD");
  c.setText("AB");
  EXPECT_EQ(Picture::text(4).format(c), "AB  ");
}

// A number must pass two limits, the picture's width and the variable's range. "100" is refused in
// a picture of 5 with 2 places because it would be shown as 100.00, six characters. In a picture
// of 7 it would fit, but "999.995" rounds to 1000.00, beyond what hours can hold, so the range
// counts after rounding.
TEST_F(PictureTest, DeformatReadsNumbersAsPeopleTypeThemAndRefusesTheRest) {
  const int64_t kUnchanged = 42;  // a value every variable below can hold
  struct Row {
    const char* id;
    Picture pic;
    VarRef var;
    const char* typed;
    bool ok;
    // What the variable holds afterwards, in its smallest unit; for a refused text this is the
    // starting value.
    int64_t value;
  };
  // Halves round away from zero: "12.345" gives 1235 and "-0.005" gives -1. The commas a picture
  // would add count towards its width, so "1234567" needs nine positions and fails in eight. Blank
  // input is a valid zero, but a lone minus is refused. Without a sign position even "-0" is
  // refused, while a plus is still allowed.
  const Row rows[] = {
      {"n1-plain", Picture::number(5, 2), VarRef::of(hours), "12.5", true, 1250},
      {"n2-blanks", Picture::number(5, 2), VarRef::of(hours), " 7 ", true, 700},
      {"n3-negative", Picture::number(5, 2), VarRef::of(hours), "-3", true, -300},
      {"n4-blank-is-zero", Picture::number(5, 2), VarRef::of(hours), "     ", true, 0},
      {"n5-round-up", Picture::number(5, 2), VarRef::of(hours), "12.345", true, 1235},
      {"n6-round-down", Picture::number(5, 2), VarRef::of(hours), "12.344", true, 1234},
      {"n7-round-negative", Picture::number(5, 2), VarRef::of(hours), "-0.005", true, -1},
      {"n8-dollar-commas", Picture::number(8, 2, true), VarRef::of(rate), "$1,234.50", true, 123450},
      {"n9-sign-after-dollar", Picture::number(8, 2, true), VarRef::of(rate), "$-12", true, -1200},
      {"n10-dollar-only", Picture::number(8, 2, true), VarRef::of(rate), "$", true, 0},
      {"n11-letters", Picture::number(5, 2), VarRef::of(hours), "1a", false, kUnchanged},
      {"n12-two-points", Picture::number(5, 2), VarRef::of(hours), "1.2.3", false, kUnchanged},
      {"n13-comma-after-point", Picture::number(8, 2), VarRef::of(rate), "1.2,5", false, kUnchanged},
      {"n14-lone-minus", Picture::number(5, 2), VarRef::of(hours), "-", false, kUnchanged},
      {"n15-two-signs", Picture::number(5, 2), VarRef::of(hours), "--1", false, kUnchanged},
      {"n16-wider-than-picture", Picture::number(5, 2), VarRef::of(hours), "100", false, kUnchanged},
      {"n17-picture-fits-variable-max", Picture::number(6, 2), VarRef::of(hours), "999.99", true, 99999},
      {"n18-beyond-variable", Picture::number(7, 2), VarRef::of(hours), "1000", false, kUnchanged},
      {"n19-rounds-beyond-variable", Picture::number(7, 2), VarRef::of(hours), "999.995", false, kUnchanged},
      {"n20-negative-byte", Picture::number(3, 0), VarRef::of(flag), "-1", false, kUnchanged},
      {"n21-byte-max", Picture::number(3, 0), VarRef::of(flag), "255", true, 255},
      {"n22-byte-over", Picture::number(3, 0), VarRef::of(flag), "256", false, kUnchanged},
      {"n23-negative-needs-a-position", Picture::number(5, 2), VarRef::of(hours), "-12.5", false, kUnchanged},
      {"n24-thousands-typed-plain", Picture::number(9, 0, false, true), VarRef::of(zip), "1234567", true, 1234567},
      {"n25-too-wide-with-commas", Picture::number(8, 0, false, true), VarRef::of(zip), "1234567", false, kUnchanged},
      // Hours: two digits, point, two digits, and no place for a sign.
      {"n26-no-place-for-a-minus", Picture::number(5, 2).withoutSign(), VarRef::of(hours), "-3", false, kUnchanged},
      {"n27-minus-zero-too", Picture::number(5, 2).withoutSign(), VarRef::of(hours), "-0", false, kUnchanged},
      {"n28-plus-is-no-sign-place", Picture::number(5, 2).withoutSign(), VarRef::of(hours), "+3", true, 300},
      {"n29-unsigned-plain", Picture::number(5, 2).withoutSign(), VarRef::of(hours), "12.5", true, 1250},
      {"p1-dash", Picture::phone(), VarRef::of(phone), "555-1234", true, 5551234},
      {"p2-no-dash", Picture::phone(), VarRef::of(phone), "5551234", true, 5551234},
      {"p3-blanks", Picture::phone(), VarRef::of(phone), " 555-1234 ", true, 5551234},
      {"p4-blank", Picture::phone(), VarRef::of(phone), "   -    ", true, 0},
      {"p5-dash-misplaced", Picture::phone(), VarRef::of(phone), "55-51234", false, kUnchanged},
      {"p6-short", Picture::phone(), VarRef::of(phone), "555-123", false, kUnchanged},
      {"p7-long", Picture::phone(), VarRef::of(phone), "555-12345", false, kUnchanged},
      {"p8-letters", Picture::phone(), VarRef::of(phone), "555-CALL", false, kUnchanged},
      {"d1-zip", Picture::digits(5), VarRef::of(zip), "2134", true, 2134},
      {"d2-zip-zero-led", Picture::digits(5), VarRef::of(zip), "02134", true, 2134},
      {"d3-zip-blank", Picture::digits(5), VarRef::of(zip), "", true, 0},
      {"d4-zip-long", Picture::digits(5), VarRef::of(zip), "123456", false, kUnchanged},
      {"d5-zip-letters", Picture::digits(5), VarRef::of(zip), "12a", false, kUnchanged},
      {"d6-zip-sign", Picture::digits(5), VarRef::of(zip), "-12", false, kUnchanged},
      // A field wider than 18 digits shows its zeros in front; it must read them back.
      {"d7-wide-zero-filled", Picture::digits(22), VarRef::of(zip), "0000000000000000000029", true, 29},
      {"d8-wide-too-big", Picture::digits(22), VarRef::of(zip), "1000000000000000000000", false, kUnchanged},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    VarRef v = r.var;
    const int scale = v.type == VarType::Decimal ? v.decimals : 0;
    // For hours and rate 42 is 0.42. No accepted row expects 42, so a reading that reports success
    // but stores nothing is caught as well.
    v.setScaled(kUnchanged, scale);
    EXPECT_EQ(r.pic.deformat(r.typed, v), r.ok);
    // Compared for refused rows too, which shows that a failed reading does not store part of the
    // number.
    EXPECT_EQ(v.getScaled(scale), r.value);
  }
}

// Parts may be split by slashes, dashes or blanks, or run together as digits: six digits are
// month, day and a two-digit year, eight have a four-digit year, and seven are refused. A date
// that is still being typed is accepted and its missing parts filled in, but a month or day of
// zero that is already ended by a separator is not.
TEST_F(PictureTest, DatesTypedInEveryForm) {
  const int32_t kUnchanged = 77;
  struct Row {
    const char* id;
    const char* typed;
    bool ok;
    // A year of 0 marks an accepted blank date, for which no day number is worked out.
    int y, m, d;
  };
  // Two-digit years run from 1950 to 2049, so 49 is 2049 and 50 is 1950. A single digit is a year
  // of its own: "01/15/9" gives 2009. In "011" the first two digits are the month and the third
  // the day, giving 1 January.
  const Row rows[] = {
      {"t1-full", "01/15/92", true, 1992, 1, 15},
      {"t2-short-month", "1/15/92", true, 1992, 1, 15},
      {"t3-digits", "011592", true, 1992, 1, 15},
      {"t4-dashes", "1-15-92", true, 1992, 1, 15},
      {"t5-four-digit-year", "01151992", true, 1992, 1, 15},
      {"t6-slashed-four-digit-year", "1/5/1992", true, 1992, 1, 5},
      {"t7-blanks-around", " 1/15/92", true, 1992, 1, 15},
      {"t8-blanks-inside-parts", " 1 /15/ 92", true, 1992, 1, 15},
      {"t9-blank-separated", "1 15 92", true, 1992, 1, 15},
      {"y1-49-is-2049", "01/01/49", true, 2049, 1, 1},
      {"y2-50-is-1950", "01/01/50", true, 1950, 1, 1},
      {"y3-99-is-1999", "12/31/99", true, 1999, 12, 31},
      {"y4-00-is-2000", "02/29/00", true, 2000, 2, 29},
      {"y5-leap-day", "02/29/92", true, 1992, 2, 29},
      {"p1-zero", "0", true, 2026, 1, 1},
      {"p2-month", "01", true, 2026, 1, 1},
      {"p3-month-ended", "01/", true, 2026, 1, 1},
      {"p4-day-begun", "01/1", true, 2026, 1, 1},
      {"p5-day-zero-begun", "1/0", true, 2026, 1, 1},
      {"p6-month-day", "01/15", true, 2026, 1, 15},
      {"p7-month-day-ended", "01/15/", true, 2026, 1, 15},
      {"p8-one-year-digit", "01/15/9", true, 2009, 1, 15},
      {"p9-digit-pairs", "0115", true, 2026, 1, 15},
      {"p10-digit-pairs-year-begun", "01159", true, 2009, 1, 15},
      {"p11-day-in-three-digits", "011", true, 2026, 1, 1},
      {"b1-empty", "", true, 0, 0, 0},
      {"b2-blank-mask", "  /  /  ", true, 0, 0, 0},
      {"r1-month-13", "13/01/92", false, 0, 0, 0},
      {"r2-feb-30", "02/30/92", false, 0, 0, 0},
      {"r3-feb-29-common-year", "02/29/93", false, 0, 0, 0},
      {"r4-letters", "ab/cd/ef", false, 0, 0, 0},
      {"r5-month-zero", "00/10/92", false, 0, 0, 0},
      {"r6-day-zero", "01/00/92", false, 0, 0, 0},
      {"r7-month-zero-ended", "0/", false, 0, 0, 0},
      {"r8-four-parts", "1/2/3/4", false, 0, 0, 0},
      {"r9-three-digit-year", "01/15/199", false, 0, 0, 0},
      {"r10-three-digit-month", "123/1/92", false, 0, 0, 0},
      {"r11-no-month", "/15/92", false, 0, 0, 0},
      {"r12-seven-digits", "0115199", false, 0, 0, 0},
      {"r13-inner-letter", "01/1x/92", false, 0, 0, 0},
      {"r14-blank-within-a-part", "1 5/92", false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    VarRef v = VarRef::of(day);
    // Set through the member while v refers to it, so the value read back below comes from the
    // same variable.
    day.set(kUnchanged);
    EXPECT_EQ(Picture::date().deformat(r.typed, v), r.ok);
    // Three outcomes: a refused text keeps 77, an accepted blank gives 0, and anything else gives
    // the day number of the row's date.
    const int32_t want = !r.ok ? kUnchanged : r.y == 0 ? 0 : dayNumber(r.y, r.m, r.d);
    EXPECT_EQ(day.get(), want);
    int32_t parsed = -5;
    // The field and the plain parser must agree on what is a date. What a refused text leaves in
    // `parsed` is not checked, so callers should not count on it.
    EXPECT_EQ(parseDate(r.typed, parsed), r.ok);
    if (r.ok) { EXPECT_EQ(parsed, want); }
  }
}

// Operators leave fields without changing them, and the shown text may then be read again, so that
// must not alter the value. The rows sit at the edges: -1234567.89 fills all 14 positions with its
// sign, dollar and commas, and the two dates are the first and last that a two-digit year can
// name.
TEST_F(PictureTest, WhatIsShownReadsBackAsTheSameValue) {
  struct Row {
    const char* id;
    Picture pic;
    VarRef var;
    int64_t value;
  };
  const Row rows[] = {
      {"hours", Picture::number(5, 2), VarRef::of(hours), -995},
      {"rate", Picture::number(8, 2, true), VarRef::of(rate), 999999},
      {"amount", Picture::number(14, 2, true, true), VarRef::of(amount), -123456789},
      {"phone", Picture::phone(), VarRef::of(phone), 4321},
      {"zip", Picture::digits(5), VarRef::of(zip), 501},
      {"date-1950", Picture::date(), VarRef::of(day), dayNumber(1950, 1, 1)},
      {"date-2049", Picture::date(), VarRef::of(day), dayNumber(2049, 12, 31)},
      {"date-none", Picture::date(), VarRef::of(day), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    VarRef v = r.var;
    const int scale = v.type == VarType::Decimal ? v.decimals : 0;
    v.setScaled(r.value, scale);
    const std::string shown = r.pic.format(v);
    // Overwrites the value with one that no row uses; otherwise a deformat that stored nothing
    // would pass.
    v.setScaled(1, scale);
    // ASSERT, as the comparison after a failed reading would only report the 1 stored above.
    ASSERT_TRUE(r.pic.deformat(shown, v)) << shown;
    EXPECT_EQ(v.getScaled(scale), r.value) << shown;
  }
}

// Unlike a number, a text that is too long is cut and still accepted. The leading blank counts as
// a character: " abcdef" in four positions becomes " abc", and the variable fills up to six with
// blanks.
TEST_F(PictureTest, TextIsTakenAsTypedAndCutAtTheWidth) {
  VarRef v = VarRef::of(code);
  EXPECT_TRUE(Picture::text(4).deformat(" abcdef", v));
  EXPECT_EQ(code.raw(), " abc  ");
  EXPECT_TRUE(Picture::text(10).deformat("ABCDEFGHIJ", v));
  EXPECT_EQ(code.raw(), "ABCDEF");  // and at the variable's size
}

// This looks at one character at a time, without regard to its place. "55-51234" has only
// characters a phone number accepts, yet deformat refuses it for the misplaced dash.
TEST_F(PictureTest, AcceptsOnlyTheCharactersOfItsKind) {
  struct Row {
    const char* id;
    Picture pic;
    const char* yes;
    const char* no;
  };
  const Row rows[] = {
      {"text", Picture::text(5), "aZ 9-\x81", "\x01\x1B"},
      {"date", Picture::date(), "0123456789/-", "a.x"},
      {"number", Picture::number(8, 2, true, true), "0123456789.-$,", "ae/"},
      {"number-without-sign", Picture::number(5, 2).withoutSign(), "0123456789.+", "-ae/"},
      {"phone", Picture::phone(), "0123456789-", "a./"},
      {"digits", Picture::digits(5), "0123456789", "-.a"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // The loops end at the zero byte, so that character cannot be listed in a row.
    for (const char* c = r.yes; *c != '\0'; ++c) EXPECT_TRUE(r.pic.accepts(*c)) << *c;
    for (const char* c = r.no; *c != '\0'; ++c) EXPECT_FALSE(r.pic.accepts(*c)) << *c;
  }
}

}  // namespace
}  // namespace rt
