// Packed decimals, variable references and the text helpers. All arithmetic on decimals is
// on scaled integers: no value of a record field passes through binary floating point.
#include "runtime/base/values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace rt {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// 10^n for n in 0..18.
int64_t powerOfTen(int n) {
  int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Negates in unsigned arithmetic, so kMin gives 2^63 where a signed negation would overflow.
uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Even indexes are the high half of a byte: index 0 is the sign and the digits start at index 1.
int nibble(const uint8_t* bytes, int index) {
  const uint8_t b = bytes[index / 2];
  return index % 2 == 0 ? b >> 4 : b & 0x0F;
}

void setNibble(uint8_t* bytes, int index, int value) {
  uint8_t& b = bytes[index / 2];
  if (index % 2 == 0)
    b = static_cast<uint8_t>((b & 0x0F) | (value << 4));
  else
    b = static_cast<uint8_t>((b & 0xF0) | (value & 0x0F));
}

int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// Sign nibble 0xD or 0xB is negative (the two packed-decimal minus signs), any other is
// positive. A digit nibble above 9 reads as 9, so a field filled with 0xFF bytes (the
// highest value) reads as the largest number its digits can hold.
int64_t decodeDecimal(const uint8_t* bytes, int size) {
  const int sign = nibble(bytes, 0);
  int64_t value = 0;
  for (int i = 1; i < 2 * size; ++i) {
    const int d = std::min(nibble(bytes, i), 9);
    // Tested before the multiplication, so value * 10 + d cannot overflow. Ten bytes hold 19
    // digits, and 19 nines exceed int64; such a field reads as kMax.
    if (value > (kMax - d) / 10) {
      value = kMax;
      break;
    }
    value = value * 10 + d;
  }
  return sign == 0xD || sign == 0xB ? -value : value;
}

void encodeDecimal(uint8_t* bytes, int size, int digits, int64_t value) {
  uint64_t mag = magnitude(value);
  if (digits < 19) mag %= static_cast<uint64_t>(powerOfTen(digits));
  // Two digits a byte from the last byte back, until no digit is left; the first byte holds
  // the sign and one digit. Every record read converts its decimals here, so the byte of each
  // pair of digits comes from a table.
  static constexpr std::array<uint8_t, 100> kPairs = [] {
    std::array<uint8_t, 100> t{};
    for (unsigned p = 0; p < 100; ++p) t[p] = static_cast<uint8_t>((p / 10) << 4 | p % 10);
    return t;
  }();
  uint8_t digitBits = 0;
  int i = size - 1;
  for (; i >= 1 && mag != 0; --i) {
    bytes[i] = kPairs[mag % 100];
    digitBits |= bytes[i];
    mag /= 100;
  }
  for (; i >= 1; --i) bytes[i] = 0;
  bytes[0] = static_cast<uint8_t>(mag % 10);
  digitBits |= bytes[0];
  // A value that keeps no digits is zero, and zero is never negative.
  setNibble(bytes, 0, value < 0 && digitBits != 0 ? 0xD : 0);
}

// The sign takes no digit: 999 and -999 fit 3 digits, 1000 does not.
bool decimalFits(int64_t value, int digits) {
  if (digits >= 19) return true;
  return magnitude(value) < static_cast<uint64_t>(powerOfTen(digits));
}

int64_t rescale(int64_t value, int from, int to) {
  if (to == from) return value;
  if (to > from) {
    const int64_t f = powerOfTen(std::min(to - from, 18));
    // Dividing the limit first tells whether the product would overflow, without computing it.
    if (value > kMax / f) return kMax;
    if (value < kMin / f) return kMin;
    return value * f;
  }
  const int drop = from - to;
  if (drop > 18) return 0;
  const uint64_t f = static_cast<uint64_t>(powerOfTen(drop));
  // Rounding works on the magnitude so that both signs round alike: 1250 from 2 decimals to none
  // leaves 12 and remainder 50, half of 100, giving 13, and -1250 gives -13.
  const uint64_t mag = magnitude(value);
  uint64_t q = mag / f;
  if (mag % f >= (f + 1) / 2) ++q;  // half away from zero
  return value < 0 ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

// Collects the digits as one integer and counts those after the point: "1.255" at scale 2 gathers
// 125, drops the last 5, and rounds up to 126. `out` is written only at the end, so a refused text
// leaves it alone.
bool parseScaled(std::string_view text, int scale, int64_t& out) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view t = text.substr(b, e - b);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  uint64_t mag = 0;
  int digitsSeen = 0, fraction = 0;
  bool point = false, roundUp = false, firstDropped = true;
  for (char c : t) {
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    ++digitsSeen;
    const int d = c - '0';
    if (point && fraction >= scale) {
      // Digits beyond the scale only decide the rounding: the first of them does.
      if (firstDropped) roundUp = d >= 5;
      // Later digits must not change the decision: 0.449 at scale 1 drops 4 first and stays 4.
      firstDropped = false;
      continue;
    }
    if (point) ++fraction;
    mag = mag * 10 + static_cast<uint64_t>(d);
    // Testing after each digit keeps mag below 10^18, so the next step cannot overflow 64 bits.
    // Leading zeros do not use up the limit.
    if (mag >= 1'000'000'000'000'000'000ULL) return false;
  }
  // Blank text, a lone sign or a lone point has no digit and is no number.
  if (digitsSeen == 0) return false;
  // Fills up missing decimals: "7" at scale 2 becomes 70, then 700.
  for (; fraction < scale; ++fraction) {
    mag *= 10;
    if (mag >= 1'000'000'000'000'000'000ULL) return false;
  }
  if (roundUp) ++mag;
  // Rounding up can itself carry the value to 10^18, so the limit is tested once more.
  if (mag >= 1'000'000'000'000'000'000ULL) return false;
  out = negative ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
  return true;
}

std::string scaledText(int64_t value, int scale) {
  std::string digits = std::to_string(magnitude(value));
  if (scale > 0) {
    const size_t s = static_cast<size_t>(scale);
    // Zeros in front ensure a digit before the point: 5 at scale 2 becomes "005", then "0.05".
    if (digits.size() <= s) digits.insert(0, s + 1 - digits.size(), '0');
    digits.insert(digits.size() - s, 1, '.');
  }
  return value < 0 ? "-" + digits : digits;
}

// --- VarRef -------------------------------------------------------------------------------

namespace {

// The casts rely on the field types being plain byte arrays of alignment 1, so ptr may be at any
// offset in a record.
int64_t readInteger(const VarRef& v) {
  switch (v.type) {
    case VarType::Long: return reinterpret_cast<const Long*>(v.ptr)->get();
    case VarType::Short: return reinterpret_cast<const Short*>(v.ptr)->get();
    case VarType::Byte: return reinterpret_cast<const Byte*>(v.ptr)->get();
    default: return 0;
  }
}

// The range of scaled values (at the variable's own decimals) the variable can hold.
void limits(const VarRef& v, int64_t& lo, int64_t& hi) {
  switch (v.type) {
    case VarType::Long:
      lo = std::numeric_limits<int32_t>::min();
      hi = std::numeric_limits<int32_t>::max();
      return;
    case VarType::Short:
      lo = std::numeric_limits<int16_t>::min();
      hi = std::numeric_limits<int16_t>::max();
      return;
    case VarType::Byte:
      lo = 0;
      hi = 255;
      return;
    case VarType::Decimal:
      // The range is that of the scaled integer, so the decimals play no part: 5 digits allow
      // -99999 to 99999.
      hi = v.digits >= 19 ? kMax : powerOfTen(v.digits) - 1;
      lo = -hi;
      return;
    default:
      // Real and String get the full int64 range, so clamping leaves their values as they are.
      lo = kMin;
      hi = kMax;
      return;
  }
}

int ownScale(const VarRef& v) { return v.type == VarType::Decimal ? v.decimals : 0; }

}  // namespace

int64_t VarRef::getScaled(int scale) const {
  switch (type) {
    case VarType::Long:
    case VarType::Short:
    case VarType::Byte: return rescale(readInteger(*this), 0, scale);
    case VarType::Decimal: return rescale(decodeDecimal(ptr, size), decimals, scale);
    case VarType::Real: {
      // Values beyond the int64 range saturate, so a picture shows them as too wide.
      const double d = reinterpret_cast<const Real*>(ptr)->get() * std::pow(10.0, scale);
      // Must come first: a NaN fails both comparisons below and would reach llround().
      if (std::isnan(d)) return 0;
      // 9.2e18 lies just under 2^63, so llround() only gets values that int64 can hold.
      if (d >= 9.2e18) return kMax;
      if (d <= -9.2e18) return kMin;
      return static_cast<int64_t>(std::llround(d));
    }
    case VarType::String: {
      int64_t out = 0;
      std::string_view text(reinterpret_cast<const char*>(ptr), size);
      while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
      // The explicit 0 covers text that is no number.
      return parseScaled(text, scale, out) ? out : 0;
    }
  }
  return 0;
}

bool VarRef::holds(int64_t value, int scale) const {
  if (type == VarType::Real) return true;
  // The whole text must fit, with sign and point: -1250 at scale 2 is "-12.50" and needs 6
  // characters.
  if (type == VarType::String) return scaledText(value, scale).size() <= size;
  int64_t lo = 0, hi = 0;
  limits(*this, lo, hi);
  // rescale saturates at the int64 limits, which lie beyond every variable's range.
  const int64_t own = rescale(value, scale, ownScale(*this));
  // The range test comes after rounding to the variable's decimals, so dropped decimals alone do
  // not make a value fail.
  return own >= lo && own <= hi;
}

void VarRef::setScaled(int64_t value, int scale) {
  int64_t lo = 0, hi = 0;
  limits(*this, lo, hi);
  // Clamping in the variable's own scale makes the narrowing casts below lossless: 300 for a Byte
  // becomes 255.
  const int64_t own = clampTo(rescale(value, scale, ownScale(*this)), lo, hi);
  switch (type) {
    case VarType::Long: reinterpret_cast<Long*>(ptr)->set(static_cast<int32_t>(own)); return;
    case VarType::Short: reinterpret_cast<Short*>(ptr)->set(static_cast<int16_t>(own)); return;
    case VarType::Byte: reinterpret_cast<Byte*>(ptr)->set(static_cast<uint8_t>(own)); return;
    case VarType::Decimal: encodeDecimal(ptr, size, digits, own); return;
    // Real and String take the original value and scale, because `own` has been rounded to a whole
    // number for them.
    case VarType::Real: reinterpret_cast<Real*>(ptr)->set(static_cast<double>(value) / std::pow(10.0, scale)); return;
    case VarType::String: setText(scaledText(value, scale)); return;
  }
}

std::string VarRef::getText() const {
  switch (type) {
    case VarType::String: {
      size_t n = size;
      while (n > 0 && (ptr[n - 1] == ' ' || ptr[n - 1] == '\0')) --n;
      return std::string(reinterpret_cast<const char*>(ptr), n);
    }
    case VarType::Long:
    case VarType::Short:
    case VarType::Byte: return std::to_string(readInteger(*this));
    case VarType::Decimal: return scaledText(decodeDecimal(ptr, size), decimals);
    case VarType::Real: {
      // The shortest text of a double takes at most 24 characters, so the conversion cannot run
      // out of room.
      char buf[32];
      auto res = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<const Real*>(ptr)->get());
      return std::string(buf, res.ptr);
    }
  }
  return "";
}

void VarRef::setText(std::string_view text) {
  switch (type) {
    case VarType::String: {
      const size_t n = std::min<size_t>(text.size(), size);
      std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), ptr);
      std::fill(ptr + n, ptr + size, static_cast<uint8_t>(' '));
      return;
    }
    case VarType::Real: {
      size_t b = 0, e = text.size();
      while (b < e && text[b] == ' ') ++b;
      while (e > b && text[e - 1] == ' ') --e;
      // from_chars() accepts a minus sign but no plus sign, so a plus is skipped by hand.
      if (b < e && text[b] == '+') ++b;
      double d = 0;
      auto res = std::from_chars(text.data() + b, text.data() + e, d);
      // The text must be used up to its end: "12abc" parses as 12 but is stored as 0.
      if (res.ec != std::errc() || res.ptr != text.data() + e) d = 0;
      reinterpret_cast<Real*>(ptr)->set(d);
      return;
    }
    default: {
      int64_t v = 0;
      // Parsing at the variable's own scale rounds once, here; setScaled() then only clamps.
      if (!parseScaled(text, ownScale(*this), v)) v = 0;
      setScaled(v, ownScale(*this));
      return;
    }
  }
}

// --- Text helpers ----------------------------------------------------------------------------

namespace {
// Strips blanks only, whereas trimRight() also drops zero bytes.
std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}
}  // namespace

// Longer texts keep their first `width` characters.
std::string centre(std::string_view s, size_t width) {
  // The cut to `width` keeps the unsigned subtraction below from wrapping. An odd blank goes to
  // the right: "AB" in 5 becomes one blank, AB, two blanks.
  const std::string_view t = trimLeft(trimRight(s)).substr(0, width);
  std::string out((width - t.size()) / 2, ' ');
  out += t;
  out.resize(width, ' ');
  return out;
}

std::string leftAlign(std::string_view s, size_t width) {
  // Leading blanks go before the cut, so they take no room from the text.
  std::string out(trimLeft(s).substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string rightAlign(std::string_view s, size_t width) {
  // Leading blanks count as text here, and a text that is too long loses its end, not its start.
  const std::string_view t = trimRight(s).substr(0, width);
  std::string out(width - t.size(), ' ');
  out += t;
  return out;
}

std::string clip(std::string_view s) { return std::string(trimRight(s)); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string sub(std::string_view s, size_t start, size_t length) {
  if (start == 0) {
    // Position 0 lies before the string: the characters from there that exist.
    if (length == 0) return "";
    // The missing position 0 uses up one character of the length: sub("ABCDE", 0, 3) gives "AB".
    --length;
    start = 1;
  }
  // substr() throws when its start lies beyond the end; a length that runs past the end is simply
  // cut.
  if (start > s.size()) return "";
  return std::string(s.substr(start - 1, length));
}

size_t inString(std::string_view needle, std::string_view hay, size_t start) {
  if (needle.empty() || start == 0 || start > hay.size()) return 0;
  // The result counts from the beginning of `hay`, not from `start`: "B" in "ABAB" from 3 is found
  // at 4.
  const size_t p = hay.find(needle, start - 1);
  return p == std::string_view::npos ? 0 : p + 1;
}

}  // namespace rt
