// TAG_: the one keeper of tagged records. A tag says that record number P of table T is
// tagged; tags live in the tag file (TagFile_.DAT), one record per tag, so a set survives
// from one run to the next until it is cleared. The tag file's record buffer is the
// one-entry cache of operation 4. File errors are reported through CHKERR and the operation
// goes on; a failed tag, untag or toggle leaves its error set for the caller (the result is
// then ""). An operation code outside 1 to 11 ends the program (exit code 1) after a message.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/layouts.h"

namespace tags {

// The operation codes of TAG_.
namespace op {
constexpr uint8_t Open = 1, ClearAll = 2, ClearTable = 3, IsTagged = 4, Tag = 5, Untag = 6, Toggle = 7, First = 8,
                  Next = 9, BeginBatch = 10, EndBatch = 11;
}

// The table number of the log entries of LOG.DAT, as every caller passes it.
constexpr int LogTable = 1231;

// The table number stored in TF_:TBL for a caller's table number. The table parameter is a
// byte, so a caller's number keeps its low eight bits, as a byte parameter receives it: the
// log entries' 1231 is stored as 207. Every caller of one table thus gets one stored number.
constexpr int16_t storedTable(int table) { return static_cast<int16_t>(static_cast<uint8_t>(table & 0xFF)); }
static_assert(storedTable(LogTable) == data::LogEntryTagTable);

// The mark: tagged, or done (character 251, the check mark of code page 437).
inline const std::string Mark = "\xFB";

// The user number that owns every tag SUNDRY makes; no procedure changes it.
constexpr int32_t UserNumber = 0;

}  // namespace tags

// Runs one operation of the tag set and returns its result (tags::Mark, a record number as
// text for operations 8 and 9, or ""). `value` is the sort value of operations 5 and 7
// (blanks when left out).
std::string TAG_(uint8_t operation, int table = 0, int32_t record = 0,
                 std::optional<std::string_view> value = std::nullopt);
