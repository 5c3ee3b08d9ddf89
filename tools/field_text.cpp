/*
 * Converts one fixed-width field of a record buffer to text and back, choosing the conversion by
 * the field's type and its date flag. formatField and parseField are the two entry points and
 * mirror each other: strings go through cp437Text and toCp437, decimals through formatScaled and
 * parseDecimal, dates through civil dates and day numbers. The parse helpers work on local values,
 * and parseField copies bytes into the record only after they succeed. Nothing is kept between
 * calls.
 */
#include "tools/field_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "runtime/base/clock.h"
#include "runtime/base/cp437.h"
#include "runtime/base/utf8.h"
#include "runtime/base/values.h"
#include "tools/text_match.h"

namespace hwdata {

namespace {

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The result fits int64_t up to n = 18; 10^19 would overflow, so callers rely on the 18-digit
// limit of packed decimals.
int64_t power10(int n) {
  int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Places the decimal point by editing the digit string, so no floating point is involved and no
// digit is lost. The sign is taken off first and put back at the end, so that the padding sees
// digits only.
std::string formatScaled(int64_t scaled, int decimals) {
  const bool negative = scaled < 0;
  // Magnitudes fit: packed decimals hold at most 18 digits.
  uint64_t magnitude = negative ? static_cast<uint64_t>(-(scaled + 1)) + 1 : static_cast<uint64_t>(scaled);
  std::string digits = std::to_string(magnitude);
  if (decimals > 0) {
    const auto d = static_cast<size_t>(decimals);
    // Pads to one digit more than the decimals, so that a zero stands before the point: 5 with two
    // decimals becomes "005", then "0.05".
    if (digits.size() <= d) digits.insert(0, d + 1 - digits.size(), '0');
    digits.insert(digits.size() - d, ".");
  }
  return negative ? "-" + digits : digits;
}

// Reads a signed whole number; false when the text is no number or out of [low, high].
bool parseWhole(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  // from_chars does not accept a leading plus sign, so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing characters: "12a" converts to 12 but stops before the a. A
  // number too long for int64_t fails through ec.
  return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Builds the scaled integer digit by digit, so nothing is rounded. In DECIMAL(7,2), "-12.5" splits
// into 12 and 5, the fraction is filled up to 50, and scaled becomes -1250. Empty text is refused
// here; parseField treats it as zero before calling.
bool parseDecimal(const rt::FieldDesc& f, std::string_view text, int64_t& scaled, std::string& error) {
  const int intDigits = f.digits - f.decimals;
  // The largest value is all nines: for DECIMAL(7,2), 10^7 - 1 = 9999999, shown as 99999.99.
  std::string largest = formatScaled(power10(f.digits) - 1, f.decimals);
  std::string range = "DECIMAL(" + std::to_string(f.digits) + "," + std::to_string(f.decimals) + ") holds -" + largest +
                      " to " + largest;
  bool negative = false;
  std::string_view t = text;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  size_t point = t.find('.');
  std::string_view whole = t.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  auto allDigits = [](std::string_view s) {
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  // One side of the point may be empty, but not both: "5." and ".5" pass, while "." and a lone
  // sign do not.
  if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) {
    error = quoted(text) + " is not a number";
    return false;
  }
  // Extra places are refused rather than rounded, even when they are zeros: "1.500" does not go
  // into two decimals.
  if (fraction.size() > static_cast<size_t>(f.decimals)) {
    error = quoted(text) + " has more than " + std::to_string(f.decimals) + " decimal places";
    return false;
  }
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  // A lone zero counts as no digits, so that DECIMAL(2,2), which has no room before the point,
  // still takes "0.25".
  if (whole == "0") whole = {};
  if (whole.size() > static_cast<size_t>(intDigits)) {
    error = quoted(text) + " is too big: " + range;
    return false;
  }
  // The two length checks above limit the digits gathered here to f.digits, which keeps the sum
  // within int64_t.
  int64_t value = 0;
  for (char c : whole) value = value * 10 + (c - '0');
  for (int i = 0; i < f.decimals; ++i) {
    int digit = static_cast<size_t>(i) < fraction.size() ? fraction[static_cast<size_t>(i)] - '0' : 0;
    value = value * 10 + digit;
  }
  scaled = negative ? -value : value;
  return true;
}

bool parseDate(std::string_view text, int32_t& day, std::string& error) {
  if (text.empty() || text == "0") {
    day = 0;
    return true;
  }
  int parts[3] = {0, 0, 0};
  size_t lengths[3] = {0, 0, 0};
  int part = 0;
  for (char c : text) {
    if (c == '/') {
      // A third slash moves part to 3, which fails the shape test below; leaving the loop keeps 3
      // from being used as an index.
      if (++part > 2) break;
      continue;
    }
    // Four digits at most keep each part below 10000, so the sum cannot overflow. Setting part to
    // 3 marks the text as misshapen.
    if (c < '0' || c > '9' || lengths[part] >= 4) {
      part = 3;
      break;
    }
    parts[part] = parts[part] * 10 + (c - '0');
    ++lengths[part];
  }
  // "3/4/2024" passes with one-digit month and day; "3/4/24" fails, because the year needs all
  // four digits.
  bool shaped =
      part == 2 && lengths[0] >= 1 && lengths[0] <= 2 && lengths[1] >= 1 && lengths[1] <= 2 && lengths[2] == 4;
  if (shaped && rt::validDate(parts[2], parts[0], parts[1])) {
    day = rt::dayNumber(parts[2], parts[0], parts[1]);
    // Day 0 stands for no date, so a date whose number is not positive falls through to the error.
    if (day > 0) return true;
  }
  error = quoted(text) + " is not a date (mm/dd/yyyy, or empty for none)";
  return false;
}

}  // namespace

std::string cp437Text(std::string_view bytes, bool lineBreaks) {
  size_t n = bytes.size();
  while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0')) --n;
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    auto b = static_cast<uint8_t>(bytes[i]);
    // Only a complete pair is a break. A CR that is the last byte kept after trimming goes on to
    // the glyph conversion.
    if (lineBreaks && b == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
      out += "\r\n";
      ++i;
      continue;
    }
    // 0xFF shows as a blank on screen; as text it is the no-break space, so it comes back.
    rt::appendUtf8(out, b == 0xFF ? char32_t{0x00A0} : rt::cp437ToUnicode(b));
  }
  return out;
}

// `out` is emptied first and may hold part of the text after a failure, so use it only when the
// result is true.
bool toCp437(std::string_view utf8, size_t capacity, std::string& out, std::string& error, bool lineBreaks) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    if (utf8[i] == '\r' || utf8[i] == '\n') {
      // The reader gives every line break inside a field as CRLF; a lone CR or LF is taken
      // as a line break too.
      if (!lineBreaks) {
        error = "the field holds one line: it cannot take a line break";
        return false;
      }
      // A lone LF is also stored as two bytes, so "a\nb" takes four bytes of the capacity.
      out += "\r\n";
      i += utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    char32_t c;
    // Decoding moves i past the character; start still marks its first byte for the messages
    // below.
    if (!rt::decodeUtf8(utf8, i, c)) {
      error = "the text is not valid UTF-8 (byte " + std::to_string(start + 1) + ")";
      return false;
    }
    int byte = rt::unicodeToCp437(c);
    if (byte < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      error = "character " + std::string(utf8.substr(start, i - start)) + " (" + code + ") has no code page 437 byte";
      return false;
    }
    out += static_cast<char>(byte);
  }
  // Trailing blanks go before the length test, so "AB" followed by blanks fits a capacity of 2.
  size_t n = out.size();
  while (n > 0 && out[n - 1] == ' ') --n;
  if (n > capacity) {
    error = "the text is " + std::to_string(n) + " characters long; the field holds " + std::to_string(capacity);
    return false;
  }
  out.resize(n);
  return true;
}

std::string formatField(const rt::FieldDesc& f, bool isDate, const uint8_t* record) {
  const uint8_t* p = record + f.offset;
  switch (f.type) {
    case rt::VarType::String: return cp437Text({reinterpret_cast<const char*>(p), f.size});
    case rt::VarType::Byte: return std::to_string(p[0]);
    case rt::VarType::Short: {
      rt::Short v;
      // Copying the bytes into a local value works at any offset, whatever the alignment of the
      // field.
      std::memcpy(v.b, p, 2);
      return std::to_string(v.get());
    }
    case rt::VarType::Long: {
      rt::Long v;
      std::memcpy(v.b, p, 4);
      int32_t n = v.get();
      if (!isDate) return std::to_string(n);
      // Empty text is what parseDate turns back into 0.
      if (n == 0) return "";
      rt::CivilDate d = rt::civilDate(n);
      // When civilDate gives year 0, the plain number is shown in place of a date.
      if (d.year == 0) return std::to_string(n);
      char text[16];
      std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.month, d.day, d.year);
      return text;
    }
    case rt::VarType::Real: {
      rt::Real v;
      std::memcpy(v.b, p, 8);
      char text[32];
      // Without a precision, to_chars writes the fewest digits that read back as the same double;
      // 32 characters are enough for that.
      auto [end, ec] = std::to_chars(text, text + sizeof text, v.get());
      return ec == std::errc() ? std::string(text, end) : std::string();
    }
    case rt::VarType::Decimal: return formatScaled(rt::decodeDecimal(p, f.size), f.decimals);
  }
  return {};
}

bool parseField(const rt::FieldDesc& f, bool isDate, std::string_view text, uint8_t* record, std::string& error) {
  uint8_t* p = record + f.offset;
  if (f.type == rt::VarType::String) {
    std::string bytes;
    if (!toCp437(text, f.size, bytes, error)) return false;
    std::memcpy(p, bytes.data(), bytes.size());
    // The rest of the field is filled with blanks, so no bytes of an earlier value remain; empty
    // text gives an all-blank field.
    std::memset(p + bytes.size(), ' ', f.size - bytes.size());
    return true;
  }
  // Numbers may carry blanks around them; an empty number is zero, as a blank field on a
  // form would be.
  const std::string t = trimBlanks(text);
  switch (f.type) {
    case rt::VarType::Byte:
    case rt::VarType::Short:
    case rt::VarType::Long: {
      if (isDate) {
        int32_t day;
        if (!parseDate(t, day, error)) return false;
        rt::Long v;
        v.set(day);
        std::memcpy(p, v.b, 4);
        return true;
      }
      // The limits start as those of a Byte and are widened for Short and Long, so the narrowing
      // casts below lose nothing.
      int64_t low = 0, high = 255;
      if (f.type == rt::VarType::Short) {
        low = std::numeric_limits<int16_t>::min();
        high = std::numeric_limits<int16_t>::max();
      } else if (f.type == rt::VarType::Long) {
        low = std::numeric_limits<int32_t>::min();
        high = std::numeric_limits<int32_t>::max();
      }
      int64_t value = 0;
      if (!t.empty() && !parseWhole(t, low, high, value)) {
        error = quoted(text) + " is not a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
      }
      if (f.type == rt::VarType::Byte) {
        p[0] = static_cast<uint8_t>(value);
      } else if (f.type == rt::VarType::Short) {
        rt::Short v;
        v.set(static_cast<int16_t>(value));
        std::memcpy(p, v.b, 2);
      } else {
        rt::Long v;
        v.set(static_cast<int32_t>(value));
        std::memcpy(p, v.b, 4);
      }
      return true;
    }
    case rt::VarType::Real: {
      double value = 0;
      if (!t.empty()) {
        std::string_view s = t;
        if (s.front() == '+') s.remove_prefix(1);
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        // Text after the number is refused, as in parseWhole, and so is a plus sign with nothing
        // behind it.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
          error = quoted(text) + " is not a number";
          return false;
        }
        // No program of the system can show, compare or key on these: a real is a number.
        if (!std::isfinite(value)) {
          error = quoted(text) + " is not a finite number";
          return false;
        }
      }
      rt::Real v;
      v.set(value);
      std::memcpy(p, v.b, 8);
      return true;
    }
    case rt::VarType::Decimal: {
      int64_t scaled = 0;
      if (!t.empty() && !parseDecimal(f, t, scaled, error)) return false;
      // parseDecimal has already held the value to f.digits digits; empty text arrives here as 0.
      rt::encodeDecimal(p, f.size, f.digits, scaled);
      return true;
    }
    case rt::VarType::String: break;
  }
  error = "the field has a type the tool does not know";
  return false;
}

}  // namespace hwdata
