// Pictures: how a value is shown in a field and how typed text converts back.
// format() never fails; deformat() either converts by the rules below or refuses (returns
// false and leaves the variable as it was), so bad typing never stores garbage.
#pragma once
#include <string>
#include <string_view>

#include "runtime/base/values.h"

namespace rt {

// How each kind shows and reads values:
//
// Text    shows the variable's text cut or padded to the width; stores the typed text cut at
//         the width (and at the variable's size).
// Date    mm/dd/yy over a day number (clock.h). 0 is "no date" and shows as "  /  /  ".
//         Two-digit years: 00-49 are 2000-2049, 50-99 are 1950-1999 (a four-digit year is
//         taken as it is; a date outside that century shows its last two digits and so
//         reads back inside it). Typed forms: "01/15/92", "1/15/92", "1-15-92", "1 15 92",
//         "011592" (digit pairs), "01151992". A date typed only partly (as a locator
//         converts it after every keystroke) is read as far as it goes: a missing day is the
//         1st, a missing year is the current year, and a lone "0" still being typed as month
//         or day counts as 1 (it is the start of 01..09); so "0" and "01/1" are January 1st
//         of this year and "01/15/9" is January 15, 2009. Blank text (or "  /  /  ") stores
//         0. Refused: month or day 0 or out of range once typed (13/01/92, 02/30/92),
//         letters, a blank inside a part, more than three parts, a part of more than two
//         digits (four for the year).
// Number  right-aligned in the width, with `decimals` places, "-" before a negative value,
//         "$" just before the digits when asked, commas between digit groups when asked; a
//         value too wide for the width shows as '#' across it. Typing is read as a person
//         writes it: blanks around, a sign, "$", commas in the integer part ("12.5",
//         "$1,234.50", "-3", " 7 "); blank text stores 0. More decimals than the picture has
//         round half away from zero (12.345 -> 12.35). Refused: letters, two points, a
//         comma after the point, a value whose text would not fit the width, or one the
//         variable cannot hold (a DECIMAL(5,2) stops at 999.99, a BYTE at 0..255).
// Phone   ###-#### over a seven-digit number; 0 shows as "   -    ". Typed with or without
//         the dash ("555-1234", "5551234"); blank stores 0; any other count of digits is refused.
// Digits  zero-filled to the width (postal codes: 2134 in 5 shows "02134"); 0 shows as
//         blanks. Typed: digits only, at most the width; blank stores 0.
class Picture {
 public:
  enum class Kind { Text, Date, Number, Phone, Digits };

  // Text of `width` characters, taken as typed.
  static Picture text(int width);
  // Text of `width` characters that takes control bytes too (typed as their glyphs, or as
  // Ctrl and a letter: Ctrl-O is 15), kept byte for byte: printer codes.
  static Picture bytes(int width);
  // Date mm/dd/yy, 8 characters.
  static Picture date();
  // Number in `width` positions with `decimals` decimal places; `dollar` puts a "$" in
  // front; `thousands` groups the integer digits with commas. A minus sign takes a position.
  static Picture number(int width, int decimals, bool dollar = false, bool thousands = false);
  // The same number picture with no place for a minus sign: a typed "-" is refused (a
  // negative value already stored still shows as one, never as a different value).
  Picture withoutSign() const;
  // Seven-digit telephone number ###-####.
  static Picture phone();
  // Plain digits, zero-filled to `width` (postal codes).
  static Picture digits(int width);

  Kind kind() const { return kind_; }
  int width() const { return width_; }
  int decimals() const { return decimals_; }
  bool takesControlBytes() const { return controls_; }

  // The variable's value as shown in the field, exactly width() characters.
  std::string format(const VarRef& var) const;
  // Converts typed text into the variable. Returns false (variable unchanged) when the
  // text cannot be read under this picture or the value does not fit the variable.
  [[nodiscard]] bool deformat(std::string_view text, VarRef& var) const;
  // Whether a typed character can be part of this picture's text.
  [[nodiscard]] bool accepts(char c) const;

 private:
  std::string formatNumber(int64_t scaled) const;

  Kind kind_ = Kind::Text;
  int width_ = 0;
  int decimals_ = 0;
  bool dollar_ = false;
  bool thousands_ = false;
  bool sign_ = true;
  bool controls_ = false;
};

// Day number <-> mm/dd/yy text, with the two-digit-year rule of the date picture.
std::string formatDate(int32_t dayNumber);                          // "  /  /  " blanks for 0
[[nodiscard]] bool parseDate(std::string_view text, int32_t& day);  // false when it is no date

}  // namespace rt
