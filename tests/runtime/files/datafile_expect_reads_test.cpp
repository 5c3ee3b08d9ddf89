// The page hint: a run of reads announced with expectReads is fetched at once, and still gives
// exactly what the file holds, whoever changes it after the fetch (on a database, where the
// announced reads are one statement, from the next positioning on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/files.h"
#include "data/layouts.h"
#include "runtime/base/errors.h"
#include "runtime/files/datafile.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

using dftest::TempDir;

class DataFileExpectReads : public dftest::OnEachBackend {};

TEST_P(DataFileExpectReads, AnnouncedReadsGiveWhatTheFileHoldsAfterOtherStationsWrite) {
  TempDir dir;
  data::LogRecord rec{};
  rt::DataFile file(data::LOG_LAYOUT, &rec);
  file.setDirectory(dir.path());
  file.create();
  ASSERT_CODE(0);
  for (int i = 0; i < 30; ++i) {
    dftest::setLog(rec, "P", "C", 1000 + i, ("e" + std::to_string(i)).c_str());
    file.add();
  }
  file.close();
  file.share();
  data::LogRecord theirs{};
  rt::DataFile other(data::LOG_LAYOUT, &theirs);
  other.setDirectory(dir.path());
  other.share();
  ASSERT_CODE(0);

  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backward" : "forward");
    backward ? file.setKeyEnd(data::LOG_LOG_KEY) : file.setKey(data::LOG_LOG_KEY);
    file.expectReads(20);
    ASSERT_CODE(0);
    backward ? file.previous() : file.next();  // twenty fetched at once
    ASSERT_CODE(0);
    const std::string first = rec.JOB.str();
    // The other station deletes the third record of the run and changes the fourth.
    other.setKey(data::LOG_LOG_KEY);
    const int third = backward ? 27 : 2, fourth = backward ? 26 : 3;
    other.get(int32_t{third + 1});
    other.remove();
    other.get(int32_t{fourth + 1});
    theirs.JOB.set("changed");
    other.put();
    ASSERT_CODE(0);
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
      backward ? file.previous() : file.next();
      got.push_back(rec.JOB.str());
    }
    const std::string second = backward ? "e28" : "e1";
    EXPECT_EQ(first, backward ? "e29" : "e0");
    const std::vector<std::string> now{second, "changed", backward ? "e25" : "e4"};
    if (onDatabase()) {
      // On a database the announced reads are one statement: the file as it was at the fetch,
      // then as it is from the next positioning on.
      EXPECT_EQ(got, (std::vector<std::string>{second, "e" + std::to_string(third), "e" + std::to_string(fourth)}));
      backward ? file.setKeyEnd(data::LOG_LOG_KEY) : file.setKey(data::LOG_LOG_KEY);
      got.clear();
      for (int i = 0; i < 4; ++i) {
        backward ? file.previous() : file.next();
        if (i > 0) got.push_back(rec.JOB.str());
      }
    }
    EXPECT_EQ(got, now);
    // Put the file back for the other direction.
    dftest::setLog(theirs, "P", "C", 1000 + third, ("e" + std::to_string(third)).c_str());
    other.add();
    other.get(int32_t{fourth + 1});
    theirs.JOB.set("e" + std::to_string(fourth));
    other.put();
    ASSERT_CODE(0);
  }
}

}  // namespace

DATAFILE_ON_EACH_BACKEND(DataFileExpectReads);
