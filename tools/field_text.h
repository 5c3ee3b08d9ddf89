// One record field as CSV text and back, driven by the field's description alone: strings
// as UTF-8 without trailing blanks, whole numbers in decimal, dates as mm/dd/yyyy (empty for
// no date), decimals exact with all their decimal places, reals in their shortest exact form.
// Parsing checks everything first and writes the field only when the text is valid.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/files/datafile.h"

namespace hwdata {

// The field's bytes in `record` as text.
std::string formatField(const rt::FieldDesc& field, bool isDate, const uint8_t* record);

// Stores `text` into the field's bytes in `record`. On a value the field cannot hold,
// returns false, leaves the bytes alone and says why in `error` (without the field name).
bool parseField(const rt::FieldDesc& field, bool isDate, std::string_view text, uint8_t* record, std::string& error);

// Code page 437 bytes (trailing blanks and NULs dropped) as UTF-8, and UTF-8 to at most
// `capacity` code page 437 bytes, failing on bad UTF-8, characters code page 437 lacks, or
// text that is too long. With `lineBreaks` (a memo, which holds several lines), the byte
// pair CR LF is a line break and is written as CRLF, and a CRLF in the text is stored as
// that pair; a CR or LF byte on its own shows as its glyph either way, so every byte comes
// back. A one-line field refuses a line break.
std::string cp437Text(std::string_view bytes, bool lineBreaks = false);
bool toCp437(std::string_view utf8, size_t capacity, std::string& out, std::string& error, bool lineBreaks = false);

}  // namespace hwdata
