#include "runtime/files/data_set.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace rt {
namespace {

// Directories by real path. Set at start-up, before files are opened, and read at each open.
std::map<std::string, DatabasePlace>& places() {
  static std::map<std::string, DatabasePlace> all;
  return all;
}

std::string realDirectory(const std::string& directory) {
  const std::string given = directory.empty() ? "." : directory;
  char resolved[PATH_MAX];
  if (::realpath(given.c_str(), resolved)) return resolved;
  // A directory that does not exist (yet): its absolute name, made plain.
  std::error_code ec;
  auto absolute = std::filesystem::absolute(given, ec);
  return ec ? given : absolute.lexically_normal().string();
}

}  // namespace

void keepDataSetIn(const std::string& directory, const DatabasePlace& place) {
  places()[realDirectory(directory)] = place;
}

void keepDataSetInFiles(const std::string& directory) { places().erase(realDirectory(directory)); }

std::optional<DatabasePlace> databaseOf(const std::string& directory) {
  if (places().empty()) return std::nullopt;
  auto found = places().find(realDirectory(directory));
  if (found == places().end()) return std::nullopt;
  return found->second;
}

}  // namespace rt
