// The line index against a plain model of the line rules, over reports large enough to cross
// the read buffers and the index file's batches: every line found again where the model has
// it, searches finding what the model finds, and errors of the index file reported.
#include "reports/viewer_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "reports/viewer_search.h"
#include "runtime/base/errors.h"
#include "tests/support/scratch_dir.h"

namespace viewertest {
namespace {

// The line rules written the simple way: split at LF, drop a CR before it, cut in 255s,
// collapse blank runs to two.
std::vector<std::string> modelLines(const std::string& bytes) {
  std::vector<std::string> physical;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t lf = bytes.find('\n', at);
    std::string line = bytes.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    at = lf == std::string::npos ? bytes.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    physical.push_back(line);
  }
  std::vector<std::string> out;
  int blanks = 0;
  for (const std::string& p : physical) {
    size_t from = 0;
    do {
      const std::string piece = p.substr(from, 255);
      from += 255;
      const bool blank = piece.find_first_not_of(' ') == std::string::npos;
      if (blank && blanks >= 2) continue;
      blanks = blank ? blanks + 1 : 0;
      out.push_back(piece);
    } while (from < p.size());
  }
  return out;
}

// A report of `count` lines of every kind: short and empty lines, blank runs, lines of
// blanks, long lines, CR LF and LF, and now and then a marker word.
std::string randomReport(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out;
  for (int i = 0; i < count; ++i) {
    const auto kind = rng() % 100;
    std::string line;
    if (kind < 60) {
      line = "row " + std::to_string(i) + std::string(rng() % 40, '.');
    } else if (kind < 75) {
      line = "";
    } else if (kind < 80) {
      line = std::string(rng() % 5, ' ');
    } else if (kind < 85) {
      line = std::string(200 + rng() % 700, 'w');
    } else if (kind < 86) {
      line = "the Marker word";
    } else {
      line = "x" + std::to_string(rng());
    }
    out += line + ((rng() % 2) ? "\r\n" : "\n");
  }
  return out;
}

std::string numberedLinesLf(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

class LineIndexTest : public ::testing::Test {
 protected:
  void write(const std::string& bytes) {
    std::ofstream out(dir_.file("R.TXT"), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string lineOf(viewer::LineIndex& index, int64_t n) {
    std::string text = "(none)";
    index.readLines(n, 1, [&](const viewer::Line& l) { text = std::string(l.text); });
    return text;
  }
  support::ScratchDir dir_{"sundry-lineindex-", support::ScratchDir::Cwd::Enter};
};

TEST_F(LineIndexTest, EveryLineIsWhereTheModelHasIt) {
  // About 300,000 lines: more than one batch of places and many read buffers.
  const std::string report = randomReport(300000, 7);
  write(report);
  const std::vector<std::string> model = modelLines(report);
  viewer::LineIndex index;
  ASSERT_TRUE(index.openReport("R.TXT"));
  ASSERT_TRUE(index.createIndex());

  // Lazily: a line far down is reached without reading to the end.
  EXPECT_EQ(lineOf(index, 150000), model[149999]);
  EXPECT_FALSE(index.endSeen());
  index.reachEnd();
  EXPECT_TRUE(index.endSeen());
  ASSERT_EQ(index.lines(), static_cast<int64_t>(model.size()));

  // Backwards and at random, blocks of 23 as the cache asks for them.
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    const int64_t first = 1 + static_cast<int64_t>(rng() % model.size());
    std::vector<std::string> got;
    index.readLines(first, 23, [&](const viewer::Line& l) {
      EXPECT_EQ(l.place.number, first + static_cast<int64_t>(got.size()));
      got.emplace_back(l.text);
    });
    const size_t want = std::min<size_t>(23, model.size() - static_cast<size_t>(first) + 1);
    ASSERT_EQ(got.size(), want) << first;
    for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], model[static_cast<size_t>(first) - 1 + k]) << first + k;
  }
  EXPECT_EQ(lineOf(index, static_cast<int64_t>(model.size()) + 1), "(none)");
  EXPECT_EQ(lineOf(index, 0), "(none)");
  ASSERT_TRUE(index.close());
}

TEST_F(LineIndexTest, SearchFindsWhatTheModelFinds) {
  const std::string report = randomReport(120000, 3);
  write(report);
  const std::vector<std::string> model = modelLines(report);
  auto modelFind = [&](int64_t from, const std::string& upper) -> int64_t {
    for (size_t i = static_cast<size_t>(from) - 1; i < model.size(); ++i)
      if (viewer::capitals(model[i]).find(upper) != std::string::npos) return static_cast<int64_t>(i) + 1;
    return 0;
  };
  for (bool indexedFirst : {false, true}) {
    SCOPED_TRACE(indexedFirst ? "indexed first" : "indexing as it searches");
    viewer::LineIndex index;
    ASSERT_TRUE(index.openReport("R.TXT"));
    ASSERT_TRUE(index.createIndex());
    if (indexedFirst) index.reachEnd();
    int64_t from = 1, hits = 0;
    for (;;) {
      const int64_t want = modelFind(from, "MARKER");
      const int64_t got = index.find(from, "MARKER");
      ASSERT_EQ(got, want) << "from " << from;
      if (got == 0) break;
      ++hits;
      from = got + 1;
    }
    EXPECT_GT(hits, 100);
    EXPECT_EQ(index.find(1, "NOWHERE IN IT"), 0);
    EXPECT_EQ(index.lines(), static_cast<int64_t>(model.size()));
    // A text that a long line's split cuts is found only where it is whole.
    EXPECT_EQ(index.find(1, std::string(256, 'W')), 0);
    EXPECT_EQ(index.find(1, std::string(255, 'W')), modelFind(1, std::string(255, 'W')));
  }
}

TEST_F(LineIndexTest, AReadAskedToStopStopsBetweenBatchesAndCanGoOnLater) {
  std::string report;
  for (int i = 1; i <= 600000; ++i) report += "line " + std::to_string(i) + "\n";
  report += "needle\n";
  write(report);
  for (const char* what : {"to the end", "search"}) {
    SCOPED_TRACE(what);
    viewer::LineIndex index;
    ASSERT_TRUE(index.openReport("R.TXT"));
    ASSERT_TRUE(index.createIndex());
    bool stop = true;
    index.onStopAsked([&] { return stop; });
    if (std::string(what) == "search") {
      EXPECT_EQ(index.find(1, "NEEDLE"), 0);
    } else {
      index.reachEnd();
    }
    EXPECT_FALSE(index.endSeen());
    EXPECT_LT(index.lines(), 600001);
    EXPECT_GT(index.lines(), 0);
    stop = false;
    EXPECT_EQ(index.find(1, "NEEDLE"), 600001);
    EXPECT_EQ(lineOf(index, 300000), "line 300000");
  }
}

TEST_F(LineIndexTest, AnErrorLeftFromBeforeIsNotReportedAgain) {
  // Once an error has been reported the error state stays as it was (CHKERR keeps it); the
  // reads after it must not take it for their own.
  write(numberedLinesLf(500));
  viewer::LineIndex index;
  ASSERT_TRUE(index.openReport("R.TXT"));
  ASSERT_TRUE(index.createIndex());
  std::vector<std::string> reported;
  index.onError([&](const char* location) { reported.push_back(location); });
  rt::fail(rt::err::DiskError, "an earlier failure");
  EXPECT_EQ(lineOf(index, 10), "line 10");
  rt::fail(rt::err::DiskError, "an earlier failure");
  EXPECT_EQ(index.find(1, "LINE 400"), 400);
  rt::fail(rt::err::DiskError, "an earlier failure");
  EXPECT_EQ(lineOf(index, 300), "line 300");
  EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(LineIndexTest, PlacesBeyondFourGigabytes) {
  // A sparse file: lines written past 5 GB, nothing stored before them.
  const int64_t far = int64_t{5} << 30;
  {
    std::ofstream out(dir_.file("R.TXT"), std::ios::binary | std::ios::trunc);
    out.seekp(far);
    out << "\nfirst far line\nsecond far line\n";
    ASSERT_TRUE(out.good());
  }
  const int fd = ::open(dir_.file("R.TXT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  viewer::LineReader reader(fd, 4096);
  reader.start(viewer::LinePlace{far + 1, 7, 0});
  viewer::Line line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line.text, "first far line");
  EXPECT_EQ(line.place.offset, far + 1);
  EXPECT_EQ(line.place.number, 7);
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line.text, "second far line");
  EXPECT_EQ(line.place.offset, far + 16);
  EXPECT_EQ(reader.bufferedFrom(far + 16).substr(0, 6), "second");
  EXPECT_FALSE(reader.next(line));
  ::close(fd);
}

TEST_F(LineIndexTest, ALineOfMegabytesWithoutALineEnd) {
  std::string report = "start\n" + std::string(3 << 20, 'z') + "END";
  write(report);
  viewer::LineIndex index;
  ASSERT_TRUE(index.openReport("R.TXT"));
  ASSERT_TRUE(index.createIndex());
  index.reachEnd();
  const int64_t pieces = ((3 << 20) + 3 + 254) / 255;
  EXPECT_EQ(index.lines(), 1 + pieces);
  EXPECT_EQ(lineOf(index, 1 + pieces), std::string(((3 << 20) + 3) % 255 - 3, 'z') + "END");
  EXPECT_EQ(index.find(1, "END"), 1 + pieces);
}

TEST_F(LineIndexTest, TheIndexFileIsATemporaryFileRemovedOnClose) {
  write("one\n");
  viewer::LineIndex index;
  ASSERT_TRUE(index.openReport("R.TXT"));
  ASSERT_TRUE(index.createIndex());
  ASSERT_NE(index.indexFile(), nullptr);
  const std::string name = index.indexFile()->name();
  EXPECT_TRUE(rt::TempFile::isTempName(name));
  EXPECT_TRUE(std::ifstream(name).good());
  EXPECT_TRUE(index.close());
  EXPECT_FALSE(std::ifstream(name).good());
}

TEST_F(LineIndexTest, AReportThatCannotBeOpened) {
  viewer::LineIndex index;
  EXPECT_FALSE(index.openReport("MISSING.TXT"));
  EXPECT_EQ(rt::errorCode(), rt::err::FileNotFound);
  EXPECT_FALSE(index.openReport("."));  // a directory is no report
}

}  // namespace
}  // namespace viewertest
