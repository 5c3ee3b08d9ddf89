// The report of an unexpected file error: an entry appended to ERROR.LOG and a red warning
// window until a key is pressed. Keeps nothing between calls; never stops the program; a
// log that cannot be written loses the entry silently, the window is shown all the same.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/error_log.h"

// After a file operation: when it failed, logs it and shows the warning until a key is
// pressed; when it succeeded, does nothing. `location` names the place of the call (up to
// 25 characters; 15 are logged). The runtime's error state is the same afterwards.
void CHKERR(std::string_view location = {});

namespace shell {

// ERROR.LOG and its 70-byte entries (data/error_log.h).
constexpr const char* ErrorLogName = data::ErrorLogName;
constexpr size_t ErrorLogEntrySize = data::ErrorLogEntrySize;
using ErrorLogEntry = std::array<uint8_t, ErrorLogEntrySize>;

ErrorLogEntry makeErrorLogEntry(int32_t dayNumber, int32_t hundredths, int16_t code, std::string_view text,
                                std::string_view location);

}  // namespace shell
