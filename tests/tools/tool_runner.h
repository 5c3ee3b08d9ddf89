// Runs the built data tool as its own process for tests: in a given directory, without a
// controlling terminal, with optional standard input and an optional password on fd 3.
// Also a reader of a data file's records.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/files/datafile.h"
#include "tests/support/scratch_dir.h"

namespace tooltest {

std::string toolPath();

struct RunResult {
  int status = -1;  // exit code, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// Runs hwdata with `args` in `dir`. With `password`, it is written to a pipe that the tool
// sees as file descriptor 3 (pass "--password-fd", "3" in `args`). With `fileSizeLimit`
// (bytes), no file of the tool may grow beyond it: writes past it fail as on a full disk.
RunResult runTool(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
                  const std::optional<std::string>& password = std::nullopt, long fileSizeLimit = 0);

// The same for another program of the build (`program` its path, SUNDRY say): run in `dir`
// with `args`, standard input from `input`, without a controlling terminal.
RunResult runBuilt(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                   const std::string& input = "", const std::optional<std::string>& password = std::nullopt,
                   long fileSizeLimit = 0);

// A fresh temporary directory per test, and working in a directory for a scope: the shared
// helpers (tests/support/scratch_dir.h).
using TempDir = support::ScratchDir;
using InDirectory = support::InDirectory;

// One record as the file gives it back: its number, its bytes and its memo bytes.
struct StoredRecord {
  int32_t number = 0;
  std::string bytes;
  std::string memo;
};

// Every record of the file of `layout` in `dir`, in record-number order, read through the
// data-file layer. Fails the current test when the file cannot be read.
std::vector<StoredRecord> readRecords(const std::string& dir, const rt::FileLayout& layout);

// Every record of every data file of `dir`, wherever the directory keeps its data set (its
// SUNDRY.INI is read), by file name: number, then bytes and memo bytes together. A file the
// data set lacks holds no records. Fails the current test when a file cannot be read.
using DataSetRecords = std::map<std::string, std::vector<std::pair<int32_t, std::string>>>;
DataSetRecords dataSetRecords(const std::string& dir);

// Removes the records of `numbers` from the file of `layout` in `dir` (fails the current test
// when one cannot be).
void removeRecords(const std::string& dir, const rt::FileLayout& layout, const std::vector<int32_t>& numbers);

std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace tooltest
