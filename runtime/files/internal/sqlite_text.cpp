#include "runtime/files/internal/sqlite_text.h"

#include <cstdint>

#include "runtime/base/cp437.h"
#include "runtime/base/utf8.h"

namespace rt::storage {
namespace {

// The screen shows 0x00 and 0xFF as blanks; storage must keep them apart from 0x20.
constexpr char32_t kNulGlyph = 0x2400;  // SYMBOL FOR NULL
constexpr char32_t kByteFF = 0x00A0;    // no-break space, code page 437's 0xFF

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

}  // namespace

std::string textOfField(const char* bytes, size_t size) {
  while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\0')) --size;
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    // Printable ASCII is itself in both: the common case, without a table.
    if (b >= 0x20 && b < 0x7F)
      out += static_cast<char>(b);
    else
      appendUtf8(out, unicodeOf(b));
  }
  return out;
}

void fieldOfText(std::string_view utf8, char* bytes, size_t size) {
  size_t n = 0, i = 0;
  while (n < size && i < utf8.size()) {
    // ASCII is itself in both: the common case, without decoding.
    if (static_cast<uint8_t>(utf8[i]) < 0x80) {
      bytes[n++] = utf8[i++];
      continue;
    }
    const int b = byteOf(nextUtf8(utf8, i));
    bytes[n++] = static_cast<char>(b < 0 ? '?' : b);
  }
  for (; n < size; ++n) bytes[n] = ' ';
}

}  // namespace rt::storage
