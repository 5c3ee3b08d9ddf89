/*
 * Turns code points into UTF-8 bytes and back. The encoder writes what it is given unchecked,
 * while decodeUtf8() validates a whole sequence before it touches its outputs, and nextUtf8()
 * builds on that to step over bad bytes one at a time.
 */
#include "runtime/base/utf8.h"

#include <cstdint>

namespace rt {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool decodeUtf8(std::string_view s, size_t& i, char32_t& c) {
  if (i >= s.size()) return false;
  const auto lead = static_cast<uint8_t>(s[i]);
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  }
  int extra;
  char32_t value;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return false;
  }
  // i + extra is the index of the last byte needed, so a sequence cut by the end of the text stops
  // here.
  if (i + static_cast<size_t>(extra) >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto cont = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((cont & 0xC0) != 0x80) return false;
    value = (value << 6) | (cont & 0x3F);
  }
  // Smallest value that needs 1, 2 or 3 extra bytes: 0xC0 0x80 decodes to 0, below 0x80, and is
  // refused as overlong.
  static constexpr char32_t Min[] = {0, 0x80, 0x800, 0x10000};
  if (value < Min[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  i += static_cast<size_t>(extra) + 1;
  c = value;
  return true;
}

char32_t nextUtf8(std::string_view s, size_t& i) {
  char32_t c = 0;
  if (decodeUtf8(s, i, c)) return c;
  ++i;
  return 0xFFFD;
}

}  // namespace rt
