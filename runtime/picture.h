// Pictures: how a value is shown in a field and how typed text converts back.
// format() never fails; deformat() either converts by the rules below or refuses (returns
// false and leaves the variable as it was), so bad typing never stores garbage.
#pragma once
#include <string>
#include <string_view>

#include "runtime/values.h"

namespace rt {

class Picture {
 public:
  enum class Kind { Text, Date, Number, Phone, Digits };

  // Text of `width` characters, taken as typed.
  static Picture text(int width);
  // Date mm/dd/yy, 8 characters.
  static Picture date();
  // Number in `width` positions with `decimals` decimal places; `dollar` puts a "$" in
  // front; `thousands` groups the integer digits with commas. A minus sign takes a position.
  static Picture number(int width, int decimals, bool dollar = false, bool thousands = false);
  // Seven-digit telephone number ###-####.
  static Picture phone();
  // Plain digits, zero-filled to `width` (postal codes).
  static Picture digits(int width);

  Kind kind() const { return kind_; }
  int width() const { return width_; }
  int decimals() const { return decimals_; }

  // The variable's value as shown in the field, exactly width() characters.
  std::string format(const VarRef& var) const;
  // Converts typed text into the variable. Returns false (variable unchanged) when the
  // text cannot be read under this picture or the value does not fit the variable.
  bool deformat(std::string_view text, VarRef& var) const;
  // Whether a typed character can be part of this picture's text.
  bool accepts(char c) const;

 private:
  Kind kind_ = Kind::Text;
  int width_ = 0;
  int decimals_ = 0;
  bool dollar_ = false;
  bool thousands_ = false;
};

// Day number <-> mm/dd/yy text, with the two-digit-year rule of the date picture.
std::string formatDate(int32_t dayNumber);           // "  /  /  " blanks for 0
bool parseDate(std::string_view text, int32_t& day);  // false when it is no date

}  // namespace rt
