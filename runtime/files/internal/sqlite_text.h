// How record text is stored in the data files: fixed-length code page 437 fields become UTF-8
// text without trailing blanks, and back. The mapping is one-to-one over all 256 bytes, so a
// record read back is byte for byte the record written. Pure functions, no error state.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace rt::storage {

// The field's bytes without trailing blanks (and NULs), as UTF-8.
std::string textOfField(const char* bytes, size_t size);
// Fills the field from stored UTF-8 text: cut to `size` bytes, padded with blanks. Characters
// that code page 437 lacks (written by another tool) become '?'.
void fieldOfText(std::string_view utf8, char* bytes, size_t size);

}  // namespace rt::storage
