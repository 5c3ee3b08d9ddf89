// The data set a benchmark measures on: a set-up step that must not fail (the benchmark stops
// with the runtime's error, since a figure taken on a half-made data set means nothing), and
// the twelve files created empty in a directory.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/files.h"
#include "runtime/base/errors.h"

namespace bench {

inline void check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "bench setup failed: %s (%d %s)\n", what.c_str(), rt::errorCode(), rt::errorText().c_str());
    std::exit(1);
  }
}

// Creates the twelve files, empty, in `where` (made if missing), and leaves them closed; the
// files keep `where` as their directory.
inline void createAllFiles(const std::string& where) {
  std::filesystem::create_directories(where);
  for (const data::FileEntry& e : data::allFiles()) {
    e.file->setDirectory(where);
    e.file->create();
    check(rt::errorCode() == 0, e.displayName);
    e.file->close();
  }
}

}  // namespace bench
