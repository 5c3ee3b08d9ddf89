// The seam between the data files and their back end: the back end a DataFile is made on is
// the one chosen when it is made, so that the contract tests run on each kind.
#include <gtest/gtest.h>

#include <memory>

#include "data/layouts.h"
#include "runtime/files/datafile.h"
#include "runtime/files/internal/backend.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

int made = 0;

std::unique_ptr<rt::storage::Backend> countedSqlite(const rt::FileLayout& layout, void* record, char* memo) {
  ++made;
  return rt::storage::makeSqliteBackend(layout, record, memo);
}

TEST(DataFileBackends, AFileIsMadeOnTheBackEndChosenWhenItIsMade) {
  made = 0;
  dftest::TempDir dir;
  data::LogRecord rec{};
  {
    rt::storage::BackendChoice choice(&countedSqlite);
    rt::DataFile file(data::LOG_LAYOUT, &rec);
    EXPECT_EQ(made, 1);
    file.setDirectory(dir.path());
    file.create();
    dftest::setLog(rec, "P", "C", 1, "on the chosen back end");
    file.add();
    EXPECT_CODE(0);
    {
      rt::storage::BackendChoice inner(&rt::storage::makeSqliteBackend);
      rt::DataFile other(data::LOG_LAYOUT, &rec);
      EXPECT_EQ(made, 1) << "an inner choice holds while it lives";
    }
    rt::DataFile again(data::LOG_LAYOUT, &rec);
    EXPECT_EQ(made, 2) << "and the outer one holds again after it";
  }
  rt::DataFile later(data::LOG_LAYOUT, &rec);
  EXPECT_EQ(made, 2) << "the default back end once no choice lives";
  later.setDirectory(dir.path());
  later.open();
  EXPECT_CODE(0);
  EXPECT_EQ(later.records(), 1);
}

}  // namespace
