// The runtime's error state: the code and text of the last file, text-file or memory-table
// operation. Every such operation sets it (0 and "" on success); callers test it at once.
// All failures are made through fail(), so one breakpoint catches every error.
#pragma once
#include <string>
#include <string_view>

namespace rt {

// Error codes that procedures test by number. DO NOT CHANGE: they are part of ERROR.LOG entries.
namespace err {
constexpr int None = 0;
constexpr int FileNotFound = 2;         // "File Not Found"
constexpr int AccessDenied = 5;         // "Access Denied" (exclusive open refused, read-only)
constexpr int InvalidFile = 47;         // "Invalid Data File": not a data file of this layout
constexpr int RecordNotAvailable = 33;  // "Record Not Available": next/previous past an end
constexpr int RecordNotFound = 35;      // "Record Not Found": get by key or record number
constexpr int FileNotOpen = 37;         // "File Not Open"
constexpr int DuplicateKey = 40;        // "Creates Duplicate Key"
constexpr int HeldByAnother = 43;       // "Record Is Already Held"
constexpr int BadKey = 44;              // "Invalid Key"
constexpr int RebuildKeys = 46;         // "Keys Must Be Rebuilt"
constexpr int FileLocked = 32;          // "File Is Locked" (lock or hold timed out)
constexpr int WrongPassword = 48;       // "Wrong Owner Password"
constexpr int TableEntryNotFound = 30;  // "Entry Not Found" (memory table)
constexpr int DiskError = 90;           // "File System Error": the operating system's text follows
constexpr int PrinterError = 91;        // "Printer Error": the printer is missing or refused the job
// Code 51 never occurs in this runtime: no operation reports it. Procedures that pass it over
// keep doing so, harmlessly.
}  // namespace err

// Records a failure: sets the error code and text. Returns false so callers can write
// `return fail(...)`.
bool fail(int code, std::string_view text);
// Clears the error state (code 0, empty text). Every successful operation calls it.
void clearError();
int errorCode();
const std::string& errorText();

}  // namespace rt
