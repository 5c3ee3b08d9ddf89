// Text files: lines, positions, long lines, line ends, positions past 2 GB.
#include "runtime/files/textfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "runtime/base/errors.h"
#include "tests/runtime/files/datafile_test_util.h"

namespace {

TEST(TextFile, LinesComeBackWithTheirPositionsAndLengths) {
  dftest::TempDir dir;
  rt::TextFile f(dir.file("T.TXT"));
  f.create();
  ASSERT_CODE(0);
  f.add("first");
  f.add("");
  f.add("third line");
  f.close();
  f.open();
  ASSERT_CODE(0);
  struct Row {
    const char* text;
    // Position is the byte offset where the line just read begins, and length leaves its line end
    // out: "first" fills bytes 0 to 4 and its end byte 5, so the empty line starts at 6 and the
    // third at 7.
    int64_t position, length;
  } rows[] = {{"first", 0, 5}, {"", 6, 0}, {"third line", 7, 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string line;
    ASSERT_TRUE(f.read(line));
    EXPECT_EQ(line, r.text);
    EXPECT_EQ(f.position(), r.position);
    EXPECT_EQ(f.length(), r.length);
  }
  std::string line;
  EXPECT_TRUE(f.eof());
  EXPECT_FALSE(f.read(line));
  EXPECT_CODE(0) << "the end is no error";
  f.seek(7);
  ASSERT_TRUE(f.read(line));
  EXPECT_EQ(line, "third line");
  // Cleared so that the EINVAL text looked for below can come only from this seek, not from an
  // earlier failed call.
  errno = 0;
  f.seek(-1);
  EXPECT_CODE(rt::err::DiskError);
  EXPECT_NE(rt::errorText().find(std::strerror(EINVAL)), std::string::npos) << rt::errorText();
}

TEST(TextFile, LongLinesAreCutAt255AndEveryLineEndIsAccepted) {
  dftest::TempDir dir;
  {
    // The inner block closes the stream, so all bytes are on file before the TextFile opens it.
    std::ofstream out(dir.file("L.TXT"), std::ios::binary);
    out << std::string(300, 'x') << "\r\n"
        << "dos\r\n"
        << "mac\r"
        << "unix\n"
        << "last";
  }
  rt::TextFile f(dir.file("L.TXT"));
  f.open();
  const char* rest[] = {"dos", "mac", "unix", "last"};
  std::string line;
  ASSERT_TRUE(f.read(line));
  EXPECT_EQ(line, std::string(255, 'x'));
  ASSERT_TRUE(f.read(line));
  // The cut loses nothing: 255 + 45 = 300. The "\r\n" counts as one end, or an empty line would
  // come before "dos".
  EXPECT_EQ(line, std::string(45, 'x'));
  for (const char* want : rest) {
    SCOPED_TRACE(want);
    ASSERT_TRUE(f.read(line));
    EXPECT_EQ(line, want);
  }
  EXPECT_FALSE(f.read(line));
}

TEST(TextFile, MissingFileGives2AndRemoveDeletes) {
  dftest::TempDir dir;
  rt::TextFile missing(dir.file("NONE.TXT"));
  missing.open();
  EXPECT_CODE(rt::err::FileNotFound);
  std::string line;
  EXPECT_FALSE(missing.read(line));
  EXPECT_CODE(rt::err::FileNotOpen);
  rt::TextFile f(dir.file("R.TXT"));
  f.create();
  f.addBytes("abc", 3);
  f.remove();
  EXPECT_CODE(0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("R.TXT")));
}

TEST(TextFile, PositionsPastTwoGigabytes) {
  dftest::TempDir dir;
  const std::string path = dir.file("BIG.TXT");
  // Cut to 32 bits this offset would be 17, inside the zero bytes, and the read below would not
  // give "beyond".
  const int64_t far = (int64_t{1} << 32) + 17;  // past 4 GB, as a sparse file
  { std::ofstream out(path, std::ios::binary); }
  ASSERT_EQ(::truncate(path.c_str(), far), 0);
  rt::TextFile f(path);
  f.open();
  // Adding goes to the end of the file, so this line starts exactly at far without a seek.
  f.add("beyond");
  f.seek(far);
  ASSERT_CODE(0);
  std::string line;
  ASSERT_TRUE(f.read(line));
  EXPECT_EQ(line, "beyond");
  EXPECT_EQ(f.position(), far);
}

}  // namespace
