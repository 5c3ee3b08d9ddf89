// Code page 437, the character set of records and of the screen, to and from Unicode: one
// 256-entry table of our own (the graphic glyphs of a PC screen in the control range). Pure
// functions over constant tables; nothing fails.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// Code page 437 <-> Unicode. Every byte has a glyph (0x00 and 0xFF show as blanks; the
// control range shows its graphic glyphs, 0x18 up arrow, 0x19 down arrow, 0xFB check mark).
char32_t cp437ToUnicode(uint8_t byte);
// The byte for a Unicode character, or -1 when code page 437 has none.
int unicodeToCp437(char32_t c);
// ASCII look-alike of a byte, for terminals whose locale is not UTF-8.
char cp437ToAscii(uint8_t byte);
std::string cp437ToUtf8(std::string_view text);
// Converts UTF-8 to code page 437; characters without a byte become '?'.
std::string utf8ToCp437(std::string_view text);

// Box-drawing bytes of code page 437.
namespace glyph {
constexpr uint8_t H1 = 0xC4, V1 = 0xB3, TL1 = 0xDA, TR1 = 0xBF, BL1 = 0xC0, BR1 = 0xD9;
constexpr uint8_t LT1 = 0xC3, RT1 = 0xB4;  // tees: line meets a left / right single frame
constexpr uint8_t H2 = 0xCD, V2 = 0xBA, TL2 = 0xC9, TR2 = 0xBB, BL2 = 0xC8, BR2 = 0xBC;
constexpr uint8_t LT2 = 0xCC, RT2 = 0xB9;
constexpr uint8_t FullBlock = 0xDB, UpperHalf = 0xDF, LowerHalf = 0xDC;
constexpr uint8_t UpArrow = 24, DownArrow = 25, Check = 251;
}  // namespace glyph

}  // namespace rt
