// Opening the data files: one file at a time the way the SingleMulti_ setting asks
// (exclusive or shared), created when missing and its keys rebuilt when they must be; and
// all eleven data files of the program in their order, with a progress line for each.
// Unexpected errors are reported through CHKERR and opening goes on.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/files/datafile.h"

// Opens `file`. Left-out parameters:
//   record  the file's record buffer; when given, it is cleared after a successful open
//   name    the display name shown while keys are rebuilt
//   create  when given (whatever its value), a missing file is created
//   result  when given: 1 after an open (or a key rebuild), 0 on error code 51, else kept;
//           when left out, the file is closed before it is opened
void OPEN_(rt::DataFile& file, void* record = nullptr, std::optional<std::string_view> name = std::nullopt,
           std::optional<uint8_t> create = std::nullopt, int16_t* result = nullptr);

// Opens the eleven data files in order on a blank screen; the screen comes back afterwards.
// A restore cut short is settled first (finished or undone, with a message saying which); one
// that cannot be settled now (a restore under way at another station) ends the program.
// An invalid SingleMulti_ value ends the program (exit code 1) after a message; so does
// shared mode on a network file system (rt::directoryFileSystem), where a single station
// is warned by a pause and goes on.
void G_OPENFILES();

namespace shell {
// Closes the eleven data files (those not open are left alone).
void closeDataFiles();
}  // namespace shell
