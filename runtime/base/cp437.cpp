// Code page 437 <-> Unicode with our own table: the graphic glyphs for the control range
// (what a PC screen shows for those bytes), the standard mapping elsewhere. 0x00 and 0xFF
// show as blanks. An ASCII look-alike table serves terminals that cannot show UTF-8.
#include "runtime/base/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "runtime/base/utf8.h"

namespace rt {
namespace {

constexpr std::array<char32_t, 256> kUnicode = {
    // 0x00 - 0x1F: the glyphs a PC screen shows for the control bytes
    0x0020,
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 0x20 - 0x7F: ASCII, with the house glyph for 0x7F
    0x0020,
    0x0021,
    0x0022,
    0x0023,
    0x0024,
    0x0025,
    0x0026,
    0x0027,
    0x0028,
    0x0029,
    0x002A,
    0x002B,
    0x002C,
    0x002D,
    0x002E,
    0x002F,
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    0x0040,
    0x0041,
    0x0042,
    0x0043,
    0x0044,
    0x0045,
    0x0046,
    0x0047,
    0x0048,
    0x0049,
    0x004A,
    0x004B,
    0x004C,
    0x004D,
    0x004E,
    0x004F,
    0x0050,
    0x0051,
    0x0052,
    0x0053,
    0x0054,
    0x0055,
    0x0056,
    0x0057,
    0x0058,
    0x0059,
    0x005A,
    0x005B,
    0x005C,
    0x005D,
    0x005E,
    0x005F,
    0x0060,
    0x0061,
    0x0062,
    0x0063,
    0x0064,
    0x0065,
    0x0066,
    0x0067,
    0x0068,
    0x0069,
    0x006A,
    0x006B,
    0x006C,
    0x006D,
    0x006E,
    0x006F,
    0x0070,
    0x0071,
    0x0072,
    0x0073,
    0x0074,
    0x0075,
    0x0076,
    0x0077,
    0x0078,
    0x0079,
    0x007A,
    0x007B,
    0x007C,
    0x007D,
    0x007E,
    0x2302,
    // 0x80 - 0xFF
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x0020,
};

// ASCII look-alikes: letters lose their accents, box lines become + - = |, shades and
// blocks #, arrows ^ v > <.
constexpr const char* kAsciiRows[8] = {
    " oo****oooo*****><|!PS-|^v><L-^v",   // 0x00
    " !\"#$%&'()*+,-./0123456789:;<=>?",  // 0x20
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",  // 0x40
    "`abcdefghijklmnopqrstuvwxyz{|}~^",   // 0x60
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf",   // 0x80
    "aiounNao?--//!<>###|++++++|+++++",   // 0xA0
    "++++-++++++++=+++++++++++++#####",   // 0xC0
    "aBGpSsutFOOdoeen=+><||/~o..*n2# ",   // 0xE0
};
constexpr bool asciiRowsComplete() {
  for (const char* row : kAsciiRows) {
    int n = 0;
    while (row[n] != '\0') ++n;
    if (n != 32) return false;
  }
  return true;
}
static_assert(asciiRowsComplete(), "each look-alike row covers 32 bytes");

// Characters that are not in the table but have an obvious byte.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {0x00A0, 0xFF},  // no-break space: the byte the table shows as blank
    {0x03B2, 0xE1},  // Greek beta, drawn like sharp s
    {0x03BC, 0xE6},  // Greek mu, drawn like micro sign
    {0x2126, 0xEA},  // ohm sign
    {0x2211, 0xE4},  // n-ary summation
    {0x2208, 0xEE},  // element of
    {0x2205, 0xED},  // empty set
    {0x00F8, 0xED},  // o with stroke
    {0x2713, 0xFB},  // check mark
};

struct ReverseEntry {
  char32_t code;
  uint8_t byte;
};

// Unicode -> byte, sorted by code point. Printable glyphs win over the identity mapping of
// the control range, so U+2191 is 0x18 and U+0018 is 0x18 as well.
const std::array<ReverseEntry, 256 + 32 + 1 + std::size(kAliases)>& reverseTable() {
  static const auto table = [] {
    std::array<ReverseEntry, 256 + 32 + 1 + std::size(kAliases)> t{};
    size_t n = 0;
    // 0x00 and 0xFF only show as blanks: a typed blank is 0x20.
    for (int b = 1; b < 255; ++b) t[n++] = {kUnicode[b], static_cast<uint8_t>(b)};
    for (int b = 0; b < 32; ++b) t[n++] = {static_cast<char32_t>(b), static_cast<uint8_t>(b)};
    t[n++] = {0x007F, 0x7F};
    for (const auto& [code, byte] : kAliases) t[n++] = {code, byte};
    std::stable_sort(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n),
                     [](const ReverseEntry& a, const ReverseEntry& b) { return a.code < b.code; });
    for (; n < t.size(); ++n) t[n] = {0xFFFFFFFF, 0};
    return t;
  }();
  return table;
}

}  // namespace

char32_t cp437ToUnicode(uint8_t byte) { return kUnicode[byte]; }

int unicodeToCp437(char32_t c) {
  const auto& t = reverseTable();
  auto it = std::lower_bound(t.begin(), t.end(), c, [](const ReverseEntry& e, char32_t v) { return e.code < v; });
  if (it == t.end() || it->code != c) return -1;
  return it->byte;
}

char cp437ToAscii(uint8_t byte) { return kAsciiRows[byte >> 5][byte & 0x1F]; }

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) appendUtf8(out, kUnicode[static_cast<uint8_t>(ch)]);
  return out;
}

std::string utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const int byte = unicodeToCp437(nextUtf8(text, i));
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

}  // namespace rt
