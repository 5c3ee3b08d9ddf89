// Any file where a data file is expected (a damaged database, another program's file, a
// data file of another layout): opening it either refuses, leaving the file as it was, or
// opens a file whose records can be read through and closed.
#include "runtime/files/datafile.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "data/layouts.h"
#include "fuzz/fuzz_support.h"
#include "runtime/base/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterScratchDirectory();
  fuzz::Input in(data, size);
  static const rt::FileLayout* const layouts[] = {&data::STA_LAYOUT, &data::CLI_LAYOUT, &data::MES_LAYOUT,
                                                  &data::LOG_LAYOUT, &data::ARC_LAYOUT};
  const rt::FileLayout& layout = *layouts[in.below(static_cast<int>(std::size(layouts)))];
  const bool shared = in.byte() & 1;
  const std::string name = layout.fileName;
  for (const char* companion : {"-journal", "-wal", "-shm"}) std::remove((name + companion).c_str());
  FUZZ_CHECK(fuzz::writeFile(name.c_str(), in.rest()));

  std::vector<char> record(layout.recordSize), memo(layout.memoSize + 1);
  rt::DataFile file(layout, record.data(), layout.memoSize ? memo.data() : nullptr);
  rt::clearError();
  shared ? file.share() : file.open();
  if (rt::errorCode() != 0) {
    FUZZ_CHECK(!file.isOpen());
    bool ok = false;
    const std::string after = fuzz::readFile(name.c_str(), ok);
    FUZZ_CHECK(ok);
    FUZZ_CHECK(after == in.rest());
    return 0;
  }
  FUZZ_CHECK(file.isOpen());
  (void)file.records();
  file.setPhysical();
  for (int n = 0; n < 1000; ++n) {
    file.next();
    if (rt::errorCode() != 0) break;
  }
  for (int key = 1; key <= static_cast<int>(layout.keys.size()); ++key) {
    rt::clearError();
    file.setKey(key);
    for (int n = 0; n < 100 && rt::errorCode() == 0; ++n) file.next();
  }
  rt::clearError();
  file.close();
  FUZZ_CHECK(!file.isOpen());
  return 0;
}
