// Record field types and value helpers. Each field type is a byte array of its packed size
// with alignment 1, so a record struct made of them has exactly the packed byte layout of
// its file and can be compared byte for byte. Values are exact: decimals are scaled integers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rt {

// Type codes, as written in a data file's header. DO NOT CHANGE: stored in files.
enum class VarType : uint8_t { Long = 1, Real = 2, String = 3, Byte = 5, Short = 6, Decimal = 8 };

// Packed decimal of `digits` digits in `size` = digits/2+1 bytes: the first nibble is the
// sign (0 positive, 0xD negative), then the digits, most significant first, with a leading
// zero nibble when `digits` is even. The value is the number scaled by 10^decimals.
int64_t decodeDecimal(const uint8_t* bytes, int size);
// Stores `value` (scaled); a value with more than `digits` digits keeps its low digits
// only, so callers check the range first (decimalFits).
void encodeDecimal(uint8_t* bytes, int size, int digits, int64_t value);
[[nodiscard]] bool decimalFits(int64_t value, int digits);

template <size_t N>
struct String {
  char b[N];
  std::string_view raw() const { return {b, N}; }
  // The text without its trailing blanks.
  std::string_view view() const {
    size_t n = N;
    while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\0')) --n;
    return {b, n};
  }
  std::string str() const { return std::string(view()); }
  // Stores the text, cut to N characters and padded with blanks.
  void set(std::string_view s) {
    size_t n = s.size() < N ? s.size() : N;
    std::memcpy(b, s.data(), n);
    std::memset(b + n, ' ', N - n);
  }
  bool blank() const { return view().empty(); }
};

struct Long {
  uint8_t b[4];
  int32_t get() const {
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
  void set(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
  }
};

struct Short {
  uint8_t b[2];
  int16_t get() const { return static_cast<int16_t>(uint16_t(b[0]) | uint16_t(b[1]) << 8); }
  void set(int16_t v) {
    auto u = static_cast<uint16_t>(v);
    b[0] = static_cast<uint8_t>(u);
    b[1] = static_cast<uint8_t>(u >> 8);
  }
};

struct Byte {
  uint8_t b[1];
  uint8_t get() const { return b[0]; }
  void set(uint8_t v) { b[0] = v; }
};

struct Real {
  uint8_t b[8];
  double get() const {
    double d;
    std::memcpy(&d, b, 8);
    return d;
  }
  void set(double d) { std::memcpy(b, &d, 8); }
};

template <int Digits, int Decimals>
struct Decimal {
  static_assert(Digits > 0 && Digits <= 18 && Decimals >= 0 && Decimals <= Digits);
  static constexpr int digits = Digits;
  static constexpr int decimals = Decimals;
  uint8_t b[Digits / 2 + 1];
  // The value scaled by 10^Decimals (12.50 in DECIMAL(5,2) is 1250).
  int64_t get() const { return decodeDecimal(b, sizeof b); }
  void set(int64_t scaled) { encodeDecimal(b, sizeof b, Digits, scaled); }
};

// A reference to one variable of any field type: what screen fields are bound to.
struct VarRef {
  VarType type = VarType::String;
  uint8_t* ptr = nullptr;
  uint16_t size = 0;
  uint8_t digits = 0;
  uint8_t decimals = 0;

  bool valid() const { return ptr != nullptr; }

  template <size_t N>
  static VarRef of(String<N>& s) {
    return {VarType::String, reinterpret_cast<uint8_t*>(s.b), N, 0, 0};
  }
  static VarRef of(Long& v) { return {VarType::Long, v.b, 4, 0, 0}; }
  static VarRef of(Short& v) { return {VarType::Short, v.b, 2, 0, 0}; }
  static VarRef of(Byte& v) { return {VarType::Byte, v.b, 1, 0, 0}; }
  static VarRef of(Real& v) { return {VarType::Real, v.b, 8, 0, 0}; }
  template <int D, int P>
  static VarRef of(Decimal<D, P>& v) {
    return {VarType::Decimal, v.b, static_cast<uint16_t>(sizeof v.b), D, P};
  }

  // The value as an integer scaled by 10^scale (12.5 read with scale 2 is 1250), rounded
  // half away from zero when the variable holds more decimals than `scale` (a Real always
  // may). Strings: the number their text reads as, 0 when it is no number.
  int64_t getScaled(int scale) const;
  // Stores `value` (scaled by 10^scale), rounded half away from zero to the variable's
  // decimals (none for Long, Short, Byte). A value out of the variable's range is clamped
  // to its nearest limit; callers that must refuse it test holds() first. Strings get the
  // number's text (as getText() gives it), cut to their size.
  void setScaled(int64_t value, int scale);
  // Whether setScaled(value, scale) stores the value without clamping or cutting.
  bool holds(int64_t value, int scale) const;
  // Text without trailing blanks for strings; plain digits (with a point for decimals) for
  // numbers ("-12.50" for DECIMAL(5,2)); a Real gives its shortest exact text.
  std::string getText() const;
  // Strings store the text; numbers read it as a plain number ("12.5", "-3") and become 0
  // when it is none.
  void setText(std::string_view text);
};

// Reads a plain number ("12.5", "-3", " 7 ", "+.25"): blanks around it, an optional sign,
// digits with at most one point. Stores it scaled by 10^scale, rounded half away from zero
// when it has more decimals. False (out unchanged) when the text is no number or the
// scaled value does not fit 18 digits.
[[nodiscard]] bool parseScaled(std::string_view text, int scale, int64_t& out);
// The text of a scaled number: "-12.50" for (-1250, 2), "7" for (7, 0).
std::string scaledText(int64_t value, int scale);
// Changes the scale of a number, rounding half away from zero when decimals are dropped;
// saturates at the int64 limits.
int64_t rescale(int64_t value, int from, int to);

// --- Text helpers over code page 437 byte strings -------------------------------------------
std::string centre(std::string_view s, size_t width);      // trimmed, centred, padded to width
std::string leftAlign(std::string_view s, size_t width);   // leading blanks removed, padded
std::string rightAlign(std::string_view s, size_t width);  // trailing blanks removed, right-aligned
std::string clip(std::string_view s);                      // trailing blanks removed
std::string upper(std::string_view s);                     // ASCII letters to upper case
// Characters from 1-based `start`, `length` of them, clamped to the string.
std::string sub(std::string_view s, size_t start, size_t length);
// 1-based position of `needle` in `hay` from `start`, 0 when absent.
size_t inString(std::string_view needle, std::string_view hay, size_t start = 1);

}  // namespace rt
