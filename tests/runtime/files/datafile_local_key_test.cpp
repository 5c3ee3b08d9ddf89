// A local key: an index the program keeps for itself beside the shared keys. It stays out of
// the file's header, so a file made without it (by another program, or before the key
// existed) has the same header, opens with 46 and gets the key from buildKeys.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

using dftest::TempDir;

// ARCHIVE.DAT as the system's other programs know it: the shared keys only.
rt::FileLayout sharedArchiveLayout() {
  rt::FileLayout l = data::ARC_LAYOUT;
  l.keys = l.keys.first(3);
  return l;
}

void addEntry(rt::DataFile& f, data::ArchiveRecord& rec, const char* client, int32_t date, const char* project) {
  rec = {};
  rec.CLIENT.set(client);
  rec.PROJECT.set(project);
  rec.DATE.set(date);
  f.add();
  ASSERT_CODE(0);
}

class DataFileLocalKey : public dftest::OnEachBackend {};

TEST_P(DataFileLocalKey, LocalKeysComeAfterTheSharedOnes) {
  bool seenLocal = false;
  for (const rt::KeyDesc& k : data::ARC_LAYOUT.keys) {
    if (k.local) seenLocal = true;
    EXPECT_TRUE(k.local || !seenLocal) << k.name << " follows a local key";
  }
  EXPECT_TRUE(seenLocal);
}

TEST_P(DataFileLocalKey, AFileWithoutItKeepsItsHeaderAndGetsTheKeyRebuilt) {
  TempDir dir;
  const rt::FileLayout shared = sharedArchiveLayout();
  data::ArchiveRecord rec{};
  {
    rt::DataFile f(shared, &rec);
    f.setDirectory(dir.path());
    f.create();
    ASSERT_CODE(0);
    // Same dates, projects out of record-number order: the local key keeps number order.
    addEntry(f, rec, "ACME", 100, "ZZZ");
    addEntry(f, rec, "OTHER", 100, "AAA");
    addEntry(f, rec, "ACME", 100, "AAA");
    addEntry(f, rec, "ACME", 90, "MMM");
    f.close();
  }
  rt::DataFile f(data::ARC_LAYOUT, &rec);
  f.setDirectory(dir.path());
  f.open();
  EXPECT_CODE(rt::err::RebuildKeys) << "the header matched, only the index was missing";
  f.buildKeys();
  ASSERT_CODE(0);

  rec = {};
  rec.CLIENT.set("ACME");
  f.setKeyAtBuffer(data::ARC_CLIDATE_KEY);
  std::vector<int32_t> order;
  for (f.next(); rt::errorCode() == 0 && rec.CLIENT.str() == "ACME"; f.next()) order.push_back(f.pointer());
  EXPECT_EQ(order, (std::vector<int32_t>{4, 1, 3}));
}

}  // namespace

DATAFILE_ON_EACH_BACKEND(DataFileLocalKey);
