/*
 * Covers how numbers and text are stored in record fields and read back. Packed decimals are
 * checked first as bare bytes, since decimal fields rest on them. VarRef is then tried on a record
 * with one field of each kind: a number goes in as an integer with a scale, and is rounded,
 * clamped or turned into text to suit the field. The last tests take the parsing of numbers and
 * the text helpers by themselves. Rounding goes half away from zero throughout.
 */
#include "runtime/base/values.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace rt {
namespace {

std::vector<uint8_t> encoded(int digits, int64_t value) {
  // The sign takes one nibble, so 5 digits need 3 bytes, and 4 digits need 3 as well with one
  // nibble spare. The 0xAA filling makes a byte that was never written stand out.
  std::vector<uint8_t> b(static_cast<size_t>(digits / 2 + 1), 0xAA);
  encodeDecimal(b.data(), static_cast<int>(b.size()), digits, value);
  return b;
}

TEST(PackedDecimal, ByteLayoutIsSignNibbleThenDigits) {
  struct Row {
    const char* id;
    int digits;
    int64_t value;
    std::vector<uint8_t> bytes;
  };
  // The first nibble is 0 for plus and D for minus. With an even number of digits, a zero nibble
  // follows the sign: 1234 in 4 digits is 0, 0, 1, 2, 3, 4.
  const Row rows[] = {
      {"odd-positive", 5, 1250, {0x00, 0x12, 0x50}},
      {"odd-negative", 5, -1250, {0xD0, 0x12, 0x50}},
      {"even-leading-zero", 4, 1234, {0x00, 0x12, 0x34}},
      {"zero", 7, 0, {0x00, 0x00, 0x00, 0x00}},
      {"max-7", 7, 9999999, {0x09, 0x99, 0x99, 0x99}},
      {"min-7", 7, -9999999, {0xD9, 0x99, 0x99, 0x99}},
      {"one-digit", 1, -7, {0xD7}},
      {"three-digits", 3, 555, {0x05, 0x55}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(encoded(r.digits, r.value), r.bytes);
    EXPECT_EQ(decodeDecimal(r.bytes.data(), static_cast<int>(r.bytes.size())), r.value);
  }
}

TEST(PackedDecimal, RoundTripsAcrossEveryWidthAndSign) {
  for (int digits = 1; digits <= 18; ++digits) {
    // Ends as the largest value of the width, 999 for 3 digits. Even for 18 digits the power of
    // ten before the subtraction fits in 64 bits.
    int64_t max = 1;
    for (int i = 0; i < digits; ++i) max *= 10;
    --max;
    for (int64_t v : {int64_t{0}, int64_t{1}, -int64_t{1}, max, -max, max / 3, -(max / 7)}) {
      SCOPED_TRACE(testing::Message() << digits << " digits, " << v);
      const auto b = encoded(digits, v);
      EXPECT_EQ(decodeDecimal(b.data(), static_cast<int>(b.size())), v);
      EXPECT_TRUE(decimalFits(v, digits));
    }
    EXPECT_FALSE(decimalFits(max + 1, digits));
    EXPECT_FALSE(decimalFits(-max - 1, digits));
  }
}

TEST(PackedDecimal, OverlongValuesKeepLowDigitsAndForeignBytesStaySane) {
  // Only the low three digits stay: 12345 becomes 345, stored as 03 45.
  EXPECT_EQ(encoded(3, 12345), (std::vector<uint8_t>{0x03, 0x45}));
  EXPECT_EQ(encoded(3, -1000), (std::vector<uint8_t>{0x00, 0x00}));  // no negative zero
  const uint8_t high[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // A nibble above 9 counts as 9, and a sign nibble of F as plus, so three bytes give five nines.
  // Ten bytes would give nineteen, more than 64 bits can hold.
  EXPECT_EQ(decodeDecimal(high, 3), 99999);
  EXPECT_EQ(decodeDecimal(high, 10), std::numeric_limits<int64_t>::max());  // saturates
  // The lowest int64_t has no positive counterpart, so an encoder can't simply negate it. Its low
  // 18 digits and its sign must survive.
  const auto min = encoded(18, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(decodeDecimal(min.data(), 10), -223372036854775808LL);
}

struct Record {
  String<8> name;
  Long count;
  Short small;
  Byte flag;
  Real ratio;
  Decimal<5, 2> hours;
  Decimal<7, 0> phone;
};
// The sizes add up to 30 bytes, which holds only if no field type brings alignment padding with
// it.
static_assert(sizeof(Record) == 8 + 4 + 2 + 1 + 8 + 3 + 4);

TEST(VarRef, ReadsAndWritesEveryTypeScaled) {
  Record r{};
  struct Row {
    const char* id;
    VarRef ref;
    int64_t in;
    int scale;
    int64_t back;
    std::string text;
  };
  // The scale counts the decimals in the number passed: 125 with scale 2 is 1.25. In the third
  // decimal row, -12345 with scale 3 is -12.345, which rounds to -12.35 and reads back as -1235.
  const Row rows[] = {
      {"long", VarRef::of(r.count), -123456, 0, -123456, "-123456"},
      {"long-rounds-half-away", VarRef::of(r.count), -25, 1, -3, "-3"},
      {"short", VarRef::of(r.small), 3200, 2, 32, "32"},
      {"byte", VarRef::of(r.flag), 255, 0, 255, "255"},
      {"decimal", VarRef::of(r.hours), 1250, 2, 1250, "12.50"},
      {"decimal-from-units", VarRef::of(r.hours), 7, 0, 700, "7.00"},
      {"decimal-rounds", VarRef::of(r.hours), -12345, 3, -1235, "-12.35"},
      {"decimal-small", VarRef::of(r.hours), 5, 2, 5, "0.05"},
      {"real", VarRef::of(r.ratio), 125, 2, 125, "1.25"},
      {"string", VarRef::of(r.name), -1250, 2, -1250, "-12.50"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The rows are const, so a copy is used; it still refers to the same field of r.
    VarRef v = row.ref;
    v.setScaled(row.in, row.scale);
    // Reading back at the number of decimals expected of the field keeps a second rounding out of
    // the result.
    const int own = v.type == VarType::Decimal || v.type == VarType::Real || v.type == VarType::String ? 2 : 0;
    EXPECT_EQ(v.getScaled(own), row.back);
    EXPECT_EQ(v.getText(), row.text);
  }
}

TEST(VarRef, OutOfRangeValuesAreRefusedByHoldsAndClampedBySet) {
  Record r{};
  struct Row {
    const char* id;
    VarRef ref;
    int64_t value;
    int scale;
    bool holds;
    int64_t stored;
  };
  // Five digits with two decimals end at 999.99, hence 99999. Clamping differs from wrapping:
  // 40000 cut to 16 bits would turn into -25536, but the nearest limit, 32767, is stored.
  const Row rows[] = {
      {"decimal-max", VarRef::of(r.hours), 99999, 2, true, 99999},
      {"decimal-over", VarRef::of(r.hours), 100000, 2, false, 99999},
      {"decimal-under", VarRef::of(r.hours), -100000, 2, false, -99999},
      {"byte-negative", VarRef::of(r.flag), -1, 0, false, 0},
      {"byte-over", VarRef::of(r.flag), 256, 0, false, 255},
      {"short-over", VarRef::of(r.small), 40000, 0, false, 32767},
      {"long-over", VarRef::of(r.count), 3'000'000'000, 0, false, 2147483647},
      {"phone", VarRef::of(r.phone), 5551234, 0, true, 5551234},
      {"string-too-long", VarRef::of(r.name), 1234567890, 2, false, 1234567800},  // "12345678.90" cut
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    VarRef v = row.ref;
    EXPECT_EQ(v.holds(row.value, row.scale), row.holds);
    v.setScaled(row.value, row.scale);
    EXPECT_EQ(v.getScaled(row.scale), row.stored);
  }
}

TEST(VarRef, SetTextReadsNumbersAndStoresStringsPadded) {
  Record r{};
  VarRef name = VarRef::of(r.name);
  name.setText("ABCDEFGHIJ");
  EXPECT_EQ(r.name.raw(), "ABCDEFGH");
  // A shorter text is filled up with blanks, so nothing of the earlier ABCDEFGH remains; getText
  // drops them again.
  name.setText("AB");
  EXPECT_EQ(r.name.raw(), "AB      ");
  EXPECT_EQ(name.getText(), "AB");
  VarRef hours = VarRef::of(r.hours);
  hours.setText(" 12.5 ");
  EXPECT_EQ(r.hours.get(), 1250);
  // Text that is no number stores 0 and doesn't leave the earlier 12.50 standing.
  hours.setText("twelve");
  EXPECT_EQ(r.hours.get(), 0);
  VarRef ratio = VarRef::of(r.ratio);
  ratio.setText("0.1");
  EXPECT_EQ(r.ratio.get(), 0.1);
  EXPECT_EQ(ratio.getText(), "0.1");
}

TEST(ParseScaled, ReadsPlainNumbersExactly) {
  struct Row {
    const char* id;
    const char* text;
    int scale;
    bool ok;
    int64_t value;
  };
  // The result is the number times ten to the scale: 12.5 with scale 2 gives 1250. 0.125 would
  // give 12.5 and rounds to 13. The too-big row has 19 digits and is refused although it would fit
  // in 64 bits.
  const Row rows[] = {
      {"int", "12", 2, true, 1200},
      {"fraction", "12.5", 2, true, 1250},
      {"blanks", " 7 ", 0, true, 7},
      {"negative", "-3", 1, true, -30},
      {"plus-point", "+.25", 2, true, 25},
      {"half-up", "0.125", 2, true, 13},
      {"half-neg", "-0.125", 2, true, -13},
      {"below-half", "0.1249", 2, true, 12},
      {"trailing-point", "5.", 0, true, 5},
      {"two-points", "1.2.3", 2, false, 0},
      {"letters", "12a", 2, false, 0},
      {"empty", "", 2, false, 0},
      {"sign-only", "-", 0, false, 0},
      {"inner-blank", "1 2", 0, false, 0},
      {"too-big", "1000000000000000000", 0, false, 0},
      {"exact-decimal", "0.1", 18, true, 100000000000000000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // A refused text must leave the output alone, so -999 has to come back; the value column of
    // those rows isn't used.
    int64_t v = -999;
    EXPECT_EQ(parseScaled(r.text, r.scale, v), r.ok);
    EXPECT_EQ(v, r.ok ? r.value : -999);
  }
}

TEST(TextHelpers, AlignClipAndSearch) {
  struct Row {
    const char* id;
    std::string got;
    std::string want;
  };
  // An odd gap puts the extra blank on the right: 3 letters in 8 columns get 2 before and 3 after.
  // Positions in sub count from 1, so 2 and 3 pick bcd.
  const Row rows[] = {
      {"centre-even", centre("  ab  ", 6), "  ab  "},
      {"centre-odd-gap", centre("abc", 8), "  abc   "},
      {"centre-cut", centre("abcdefgh", 4), "abcd"},
      {"centre-80", centre("12 Records", 80).substr(35, 10), "12 Records"},
      {"left", leftAlign("   ab", 4), "ab  "},
      {"left-cut", leftAlign("abcdef", 3), "abc"},
      {"right", rightAlign("ab   ", 5), "   ab"},
      {"clip", clip("ab  \0"), "ab"},
      {"upper", upper("ab\x81z1"), "AB\x81Z1"},
      {"sub", sub("abcdef", 2, 3), "bcd"},
      {"sub-past-end", sub("abc", 3, 9), "c"},
      {"sub-beyond", sub("abc", 5, 1), ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.got, r.want);
  }
  EXPECT_EQ(centre("12 Records", 80).size(), 80u);
  EXPECT_EQ(inString("cd", "abcdcd"), 3u);
  // Positions count from 1, and 0 means not found. Starting at 4 passes over the match at 3 and
  // finds the one at 5.
  EXPECT_EQ(inString("cd", "abcdcd", 4), 5u);
  EXPECT_EQ(inString("x", "abc"), 0u);
  EXPECT_EQ(inString("", "abc"), 0u);
}

}  // namespace
}  // namespace rt
