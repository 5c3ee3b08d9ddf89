// The field pictures: formatting for display and reading typed text back, exactly. Numbers
// go through scaled integers only; dates through day numbers (clock.h).
#include "runtime/ui/picture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/base/clock.h"

namespace rt {
namespace {

// Converts between a variable's value and the text of a field, in both directions. The factory
// functions build a Picture, and its kind_ then selects the branch taken in format, deformat and
// accepts. Typed numbers pass through plainNumber and parseScaled, then through formatNumber to
// see whether they still fit; typed dates pass through readDate to a day number, where 0 means no
// date. Reading works in local values and asks the variable whether it holds the result before
// setting it, so refused text changes nothing.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only the space character counts as blank. The result is a view into the caller's text, so it
// lives no longer than that text does.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Expects digits only and has no overflow check; readDate limits each part to four digits before
// calling it.
int digitsValue(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Two-digit years: 00-49 are 2000-2049, 50-99 are 1950-1999.
int fullYear(std::string_view yearDigits) {
  const int y = digitsValue(yearDigits);
  if (yearDigits.size() == 4) return y;
  return y < 50 ? 2000 + y : 1900 + y;
}

// Reads a number as a person types it into the plain form parseScaled() reads: a sign,
// "$" and the commas of the integer part are dropped. Blank text is zero. False when the
// text holds anything else.
bool plainNumber(std::string_view text, std::string& out) {
  std::string_view t = trimBlanks(text);
  out.clear();
  bool negative = false, signSeen = false, dollarSeen = false;
  // Sign and dollar may come in either order, once each, so "-$5" and "$-5" both read as -5.
  while (!t.empty() && (t.front() == '-' || t.front() == '+' || t.front() == '$')) {
    if (t.front() == '$') {
      if (dollarSeen) return false;
      dollarSeen = true;
    } else {
      if (signSeen) return false;
      signSeen = true;
      negative = t.front() == '-';
    }
    t.remove_prefix(1);
  }
  if (t.empty()) {
    if (signSeen) return false;  // a lone sign is no number; blank or a lone "$" is zero
    out = "0";
    return true;
  }
  bool point = false, digitBefore = false;
  for (char c : t) {
    if (isDigit(c)) {
      digitBefore = true;
      out += c;
    } else if (c == '.') {
      if (point) return false;
      point = true;
      out += c;
    } else if (c == ',') {
      // A comma needs a digit somewhere before it, which also means that text reaching the end has
      // put at least one character in out.
      if (point || !digitBefore) return false;
    } else {
      return false;
    }
  }
  if (negative) out.insert(0, 1, '-');
  return true;
}

// Parses the date forms of the date picture; see picture.h for the rules.
bool readDate(std::string_view text, int32_t& day) {
  const std::string_view t = trimBlanks(text);
  std::vector<std::string> parts;
  // Parts are split at "/" or "-"; without those, runs of blanks may split them ("1 15 92");
  // with neither, the digits are read in pairs.
  const bool slashed = t.find_first_of("/-") != std::string_view::npos;
  const bool spaced = !slashed && t.find(' ') != std::string_view::npos;
  if (slashed || spaced) {
    parts.emplace_back();
    bool blankAfterDigit = false;  // a blank inside a part ("1 5/92") makes it no date
    for (size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      // Looking at t[i - 1] is in range because t is trimmed and cannot begin with a blank. Only
      // the first blank of a run separates, so "1  15" gives two parts, not three.
      const bool separator = slashed ? c == '/' || c == '-' : c == ' ' && t[i - 1] != ' ';
      if (separator) {
        parts.emplace_back();
        blankAfterDigit = false;
      } else if (c == ' ') {
        blankAfterDigit = !parts.back().empty();
      } else if (isDigit(c) && !blankAfterDigit) {
        parts.back() += c;
      } else {
        return false;
      }
    }
    if (parts.size() > 3) return false;
  } else {
    for (char c : t)
      if (!isDigit(c)) return false;
    if (t.size() == 8) {
      parts = {std::string(t.substr(0, 2)), std::string(t.substr(2, 2)), std::string(t.substr(4, 4))};
    } else if (t.size() <= 6) {
      // An odd count leaves a single digit in the last part: "01159" splits into 01, 15 and 9,
      // which reads as January 15, 2009.
      for (size_t i = 0; i < t.size(); i += 2) parts.emplace_back(t.substr(i, 2));
    } else {
      return false;
    }
  }

  // True for an empty list as well, so blank text returns here and parts.size() - 1 below cannot
  // wrap around.
  const bool allEmpty = std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); });
  if (allEmpty) {
    day = 0;
    return true;
  }
  // The part still being typed is the last one, unless a separator ended it ("01/" leaves an
  // empty last part, so the month is complete).
  const size_t open = parts.size() - 1;
  // Missing day and year become empty strings. This must come after open is taken, or open would
  // always be 2.
  parts.resize(3);
  const std::string& m = parts[0];
  const std::string& d = parts[1];
  const std::string& y = parts[2];
  // These size limits come before any conversion. A date needs its month, so "/15/92" is refused.
  if (m.empty() || m.size() > 2 || d.size() > 2 || y.size() == 3 || y.size() > 4) return false;

  // A lone "0" still being typed as month or day is the start of 01..09: read it as 1.
  auto partValue = [&](size_t i, const std::string& p) {
    const int v = digitsValue(p);
    return v == 0 && p.size() == 1 && i == open ? 1 : v;
  };
  const int month = partValue(0, m);
  const int dayOfMonth = d.empty() ? 1 : partValue(1, d);
  const int year = y.empty() ? civilDate(today()).year : fullYear(y);
  if (!validDate(year, month, dayOfMonth)) return false;
  day = dayNumber(year, month, dayOfMonth);
  // Day number 0 is reserved for no date, so a typed date that lands on it is refused.
  return day != 0;
}

}  // namespace

Picture Picture::text(int width) {
  Picture p;
  p.kind_ = Kind::Text;
  p.width_ = width;
  return p;
}

Picture Picture::bytes(int width) {
  Picture p = text(width);
  // Only accepts looks at this flag; format and deformat treat the text as for any Text picture.
  p.controls_ = true;
  return p;
}

Picture Picture::date() {
  Picture p;
  p.kind_ = Kind::Date;
  // Matches the eight characters formatDate returns; format passes that text on without padding it
  // to width_.
  p.width_ = 8;
  return p;
}

Picture Picture::number(int width, int decimals, bool dollar, bool thousands) {
  Picture p;
  p.kind_ = Kind::Number;
  p.width_ = width;
  p.decimals_ = decimals;
  p.dollar_ = dollar;
  p.thousands_ = thousands;
  return p;
}

Picture Picture::withoutSign() const {
  Picture p = *this;
  p.sign_ = false;
  return p;
}

Picture Picture::phone() {
  Picture p;
  p.kind_ = Kind::Phone;
  p.width_ = 8;
  return p;
}

Picture Picture::digits(int width) {
  Picture p;
  p.kind_ = Kind::Digits;
  p.width_ = width;
  return p;
}

std::string Picture::formatNumber(int64_t scaled) const {
  std::string digits = scaledText(scaled, decimals_);
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (thousands_) {
    size_t intEnd = digits.find('.');
    if (intEnd == std::string::npos) intEnd = digits.size();
    // Works from right to left, so an inserted comma does not shift the places still to come:
    // 1234567.89 gets commas at index 4, then 1, and becomes 1,234,567.89.
    for (size_t i = intEnd; i > 3; i -= 3) digits.insert(i - 3, 1, ',');
  }
  std::string out = std::string(negative ? "-" : "") + (dollar_ ? "$" : "") + digits;
  // A negative width counts as 0; cast directly to size_t it would become huge.
  const size_t w = static_cast<size_t>(std::max(width_, 0));
  if (out.size() > w) return std::string(w, '#');
  return std::string(w - out.size(), ' ') + out;
}

std::string Picture::format(const VarRef& var) const {
  const size_t w = static_cast<size_t>(std::max(width_, 0));
  switch (kind_) {
    case Kind::Text: {
      std::string t = var.getText().substr(0, w);
      t.resize(w, ' ');
      return t;
    }
    case Kind::Date: return formatDate(static_cast<int32_t>(var.getScaled(0)));
    case Kind::Number: return formatNumber(var.getScaled(decimals_));
    case Kind::Phone: {
      const int64_t v = var.getScaled(0);
      if (v == 0) return "   -    ";
      if (v < 0 || v > 9'999'999) return std::string(8, '#');
      char buf[16];
      // 5551234 splits into 555 and 1234. The range test above keeps both parts within their three
      // and four digits.
      std::snprintf(buf, sizeof buf, "%03d-%04d", static_cast<int>(v / 10000), static_cast<int>(v % 10000));
      return buf;
    }
    case Kind::Digits: {
      const int64_t v = var.getScaled(0);
      if (v == 0) return std::string(w, ' ');
      std::string t = v < 0 ? std::string() : std::to_string(v);
      if (t.empty() || t.size() > w) return std::string(w, '#');
      return std::string(w - t.size(), '0') + t;
    }
  }
  return std::string(w, ' ');
}

bool Picture::deformat(std::string_view text, VarRef& var) const {
  if (!var.valid()) return false;
  switch (kind_) {
    case Kind::Text: {
      const std::string_view cut = text.substr(0, static_cast<size_t>(std::max(width_, 0)));
      if (var.type == VarType::String) {
        var.setText(cut);
        return true;
      }
      std::string plain;
      int64_t v = 0;
      // The variable's own decimals set the scale here, since a Text picture has none to offer.
      if (!plainNumber(cut, plain) || !parseScaled(plain, var.decimals, v) || !var.holds(v, var.decimals)) return false;
      var.setScaled(v, var.decimals);
      return true;
    }
    case Kind::Date: {
      int32_t day = 0;
      if (!parseDate(text, day) || !var.holds(day, 0)) return false;
      var.setScaled(day, 0);
      return true;
    }
    case Kind::Number: {
      std::string plain;
      int64_t v = 0;
      if (!plainNumber(text, plain) || !parseScaled(plain, decimals_, v)) return false;
      if (!sign_ && plain.front() == '-') return false;
      // The value is measured as it will be shown, not as typed. With width 4 and two decimals,
      // 9.995 rounds to 10.00, needs five positions and is refused.
      if (formatNumber(v).find('#') != std::string::npos || !var.holds(v, decimals_)) return false;
      var.setScaled(v, decimals_);
      return true;
    }
    case Kind::Phone: {
      const std::string_view t = trimBlanks(text);
      std::string digits;
      // The lone dash is what the display of 0 leaves after trimming, so an untouched empty field
      // reads back as 0.
      if (t.empty() || t == "-") {
        digits = "0";
      } else {
        for (size_t i = 0; i < t.size(); ++i) {
          if (isDigit(t[i]))
            digits += t[i];
          else if (!(t[i] == '-' && i == 3))
            return false;
        }
        if (digits.size() != 7) return false;
      }
      const int64_t v = std::stoll(digits);
      if (!var.holds(v, 0)) return false;
      var.setScaled(v, 0);
      return true;
    }
    case Kind::Digits: {
      const std::string_view t = trimBlanks(text);
      if (t.size() > static_cast<size_t>(std::max(width_, 0))) return false;
      for (char c : t)
        if (!isDigit(c)) return false;
      // The zeros a wide field shows in front carry no value; what is left must fit int64.
      const std::string_view value = t.substr(std::min(t.find_first_not_of('0'), t.size()));
      // Any 18-digit number fits int64, so stoll cannot throw for range.
      if (value.size() > 18) return false;
      const int64_t v = value.empty() ? 0 : std::stoll(std::string(value));
      if (!var.holds(v, 0)) return false;
      var.setScaled(v, 0);
      return true;
    }
  }
  return false;
}

// Judges one character without its position; deformat still decides on the whole text, so "1-2"
// passes here for a number and is refused there.
bool Picture::accepts(char c) const {
  const auto u = static_cast<unsigned char>(c);
  switch (kind_) {
    // The unsigned copy keeps bytes from 0x80 up from comparing as negative. Bytes 0 and 0xFF are
    // refused even when control bytes are taken.
    case Kind::Text: return (u >= 32 || (controls_ && u >= 1)) && u != 0xFF;
    case Kind::Date: return isDigit(c) || c == '/' || c == '-' || c == ' ';
    case Kind::Number:
      return isDigit(c) || c == '.' || (c == '-' && sign_) || c == '+' || c == '$' || c == ',' || c == ' ';
    case Kind::Phone: return isDigit(c) || c == '-' || c == ' ';
    case Kind::Digits: return isDigit(c) || c == ' ';
  }
  return false;
}

std::string formatDate(int32_t dayNumber) {
  const CivilDate c = civilDate(dayNumber);
  if (c.year == 0) return "  /  /  ";
  char buf[16];
  // The century is dropped, so a date in 2050 shows 50 and reads back as 1950.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", c.month, c.day, c.year % 100);
  return buf;
}

bool parseDate(std::string_view text, int32_t& day) {
  // readDate may write its result and still return false, so the caller's day is set only on
  // success.
  int32_t d = 0;
  if (!readDate(text, d)) return false;
  day = d;
  return true;
}

}  // namespace rt
