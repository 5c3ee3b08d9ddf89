// UTF-8, one character at a time: the one encoder and decoder that the screen, the data
// files, the script terminal and the data tool share. Pure functions; nothing fails loudly.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

// Appends the UTF-8 form of `c` (a Unicode scalar value) to `out`.
void appendUtf8(std::string& out, char32_t c);

// Decodes the character at `i` into `c` and moves `i` past it. A malformed sequence (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a value beyond U+10FFFF)
// returns false and leaves `i` and `c` as they were.
[[nodiscard]] bool decodeUtf8(std::string_view s, size_t& i, char32_t& c);

// The character at `i`, moving `i` past it; a malformed byte is passed over alone and reads
// as U+FFFD, so a scan always moves on.
char32_t nextUtf8(std::string_view s, size_t& i);

}  // namespace rt
