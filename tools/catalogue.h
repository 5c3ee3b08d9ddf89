// The data files the tool knows: the twelve files of the run (data/files.h), found by the
// name a user types, and which of their whole-number fields hold dates. Lookups only; the
// files themselves are opened by the commands.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "data/files.h"

namespace hwdata {

// The file named by `name` ("LOG.DAT", "log.dat", "LOG", "TagFile_.DAT", "TAGFILE_" ...,
// without a directory), or nullptr when it is none of the twelve.
const data::FileEntry* findFile(std::string_view name);

// Whether `name` is the file name of one of the twelve, in any letter case ("log.dat").
bool isDataFileNamed(std::string_view name);

// One flag per field of the layout: true for the LONG fields that hold day numbers.
std::vector<bool> dateFields(const rt::FileLayout& layout);

// The file names, for messages: "LOG.DAT, PROJECTS.DAT, ...".
std::string fileNameList();

}  // namespace hwdata
