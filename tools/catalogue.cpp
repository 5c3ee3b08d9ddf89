/*
 * Finds data files by name with linear walks over data::allFiles(), comparing without regard to
 * letter case; the first match wins.
 */
#include "tools/catalogue.h"

#include <string>

#include "tools/text_match.h"

namespace hwdata {

namespace {

// Cuts at the last dot: "LOG.DAT" gives "LOG"; a name without a dot stays whole.
std::string_view withoutExtension(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  return dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
}

}  // namespace

const data::FileEntry* findFile(std::string_view name) {
  for (const data::FileEntry& entry : data::allFiles()) {
    std::string_view fileName = entry.file->layout().fileName;
    if (sameIgnoringCase(name, fileName) || sameIgnoringCase(name, withoutExtension(fileName)) ||
        sameIgnoringCase(name, entry.displayName))
      return &entry;
  }
  return nullptr;
}

// Stricter than findFile: "log" finds LOG.DAT there but is no match here, since a CSV may bear
// that name.
bool isDataFileNamed(std::string_view name) {
  for (const data::FileEntry& entry : data::allFiles())
    if (sameIgnoringCase(name, entry.file->layout().fileName)) return true;
  return false;
}

std::vector<bool> dateFields(const rt::FileLayout& layout) {
  std::vector<bool> flags;
  flags.reserve(layout.fields.size());
  // Flag i belongs to field i.
  for (const rt::FieldDesc& f : layout.fields) flags.push_back(f.date);
  return flags;
}

std::string fileNameList() {
  std::string list;
  for (const data::FileEntry& entry : data::allFiles()) {
    if (!list.empty()) list += ", ";
    list += entry.file->layout().fileName;
  }
  return list;
}

}  // namespace hwdata
