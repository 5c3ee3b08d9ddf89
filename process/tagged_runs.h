// The runs over the tagged log entries (table tags::LogTable): DEL_TAG deletes them, CHG_TAG
// marks them to be printed again (LOG:STATUS "N"). Both read LOG.DAT once in date order with
// buffered writing, show their Read and Processed counters in a window of their own that
// closes when they return, and report a failed read, delete or rewrite through CHKERR with
// that step's location; a failed write stops the run (the rest would fail alike).
#pragma once
#include <cstdint>
#include <string_view>

// Deletes every tagged log entry, and its tag with it (in the same commit), so that a later
// entry given the same record number is never born tagged.
void DEL_TAG();

// Sets LOG:STATUS to "N" in every tagged log entry; the tags stay.
void CHG_TAG();

namespace tags {
// Runs one tag operation (op::Tag or op::Toggle) on every entry of LOG.DAT in date order,
// inside one tag batch, counting on the message window ("Tagging All: " and the count).
// Without the tag file it does nothing (the batch reports that once); a tag that cannot be
// written is reported once and stops the walk, the count keeping what was done.
void runOverLog(uint8_t operation, std::string_view counterText);
}  // namespace tags
