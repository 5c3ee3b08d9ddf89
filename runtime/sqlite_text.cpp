/*
 * Converts fixed-size code page 437 fields to UTF-8 text and back. textOfField drops trailing
 * spaces and NULs, then maps each byte through unicodeOf and appendUtf8; fieldOfText reads
 * characters with nextChar, maps them through byteOf and pads with spaces. The special cases for
 * 0x00 and 0xFF in unicodeOf and byteOf must mirror each other.
 */
#include "runtime/sqlite_text.h"

#include <cstdint>

#include "runtime/screen.h"

namespace rt::storage {
namespace {

// The screen shows 0x00 and 0xFF as blanks; storage must keep them apart from 0x20.
constexpr char32_t kNulGlyph = 0x2400;   // SYMBOL FOR NULL
constexpr char32_t kByteFF = 0x00A0;     // no-break space, code page 437's 0xFF

char32_t unicodeOf(uint8_t byte) {
  if (byte == 0x00) return kNulGlyph;
  if (byte == 0xFF) return kByteFF;
  if (byte >= 0x20 && byte < 0x7F) return byte;
  return cp437ToUnicode(byte);
}

int byteOf(char32_t c) {
  if (c == kNulGlyph) return 0x00;
  if (c == kByteFF) return 0xFF;
  if (c < 0x80) return static_cast<int>(c);
  return unicodeToCp437(c);
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One character from `s` at `i`; malformed bytes count as one unknown character.
char32_t nextChar(std::string_view s, size_t& i) {
  const auto lead = static_cast<uint8_t>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  const int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The shifted mask keeps the lead's payload bits: E2 90 80 has extra 2 and mask 0x0F, so c goes
  // 2, 0x90, 0x2400.
  char32_t c = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto cont = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((cont & 0xC0) != 0x80) {
      // Only the lead is skipped, so the byte that broke the sequence is read afresh by the next
      // call.
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return c;
}

}  // namespace

std::string textOfField(const char* bytes, size_t size) {
  while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\0')) --size;
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) appendUtf8(out, unicodeOf(static_cast<uint8_t>(bytes[i])));
  return out;
}

void fieldOfText(std::string_view utf8, char* bytes, size_t size) {
  size_t n = 0, i = 0;
  while (n < size && i < utf8.size()) {
    const int b = byteOf(nextChar(utf8, i));
    // A negative code has no byte to store, so '?' takes its place.
    bytes[n++] = static_cast<char>(b < 0 ? '?' : b);
  }
  for (; n < size; ++n) bytes[n] = ' ';
}

}  // namespace rt::storage
