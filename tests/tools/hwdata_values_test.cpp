// Values at the edges of what the data tool's CSV carries, run as the real program: reals
// that are no numbers, line breaks in a client's notes, and a load that fails into a file
// that did not exist before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "tests/tools/tool_runner.h"

namespace {

using tooltest::readRecords;
using tooltest::runTool;
using tooltest::TempDir;

constexpr const char* TransactHeader = "TRANS_NUMBER,DATE,CLIENT,AMOUNT,STATUS,DESCRIPTION\n";
// Nineteen columns, in the order clientRow writes its values. A column added here needs a value at
// the same place there.
constexpr const char* ClientHeader =
    "CODE,NAME,AC,PHONE_NUMB,STREET,ADDRESS2,CITY,STATE,ZIP,ZIP4,STATUS,LASTDTE,CALLBACK,"
    "ATTENTION,RATE,TERMS,BALANCE,TAX_ID,MEMO\r\n";

// The arguments go in unescaped, so a value with a comma, a quote or a line break must arrive
// already quoted, with its inner quotes doubled. The two empty values fall under ADDRESS2 and
// CALLBACK.
std::string clientRow(const std::string& code, const std::string& name, const std::string& memo) {
  return code + "," + name + ",802,5550123,212 Elm St,,Burlington,VT,5401,0,PROSPE,06/30/2025,," +
         "Rosa,62.50,30,0.00,0," + memo + "\r\n";
}

TEST(HwdataValues, ARealFieldTakesFiniteNumbersOnly) {
  struct Case {
    const char* text;
    bool loads;
  };
  // The last two spellings on the first line and the first two on the second mark the range: 1e999
  // overflows a double to infinity, while 1e308 is still below its largest value, about 1.8e308.
  const std::vector<Case> cases = {
      {"nan", false},      {"NaN", false},   {"-nan", false}, {"inf", false}, {"-inf", false},
      {"Infinity", false}, {"1e999", false}, {"1e308", true}, {"-0.5", true}, {"12", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    tooltest::writeFileBytes(dir.file("in.csv"),
                             std::string(TransactHeader) + "7,,ALDER,1.00,Y,ok\n" + c.text + ",,ALDER,1.00,Y,x\n");
    auto result = runTool(dir.path(), {"load", "TRANSACT.DAT", "in.csv"});
    if (c.loads) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(readRecords(dir.path(), data::TRA_LAYOUT).size(), 2u);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.err.find("in.csv:3: field TRANS_NUMBER: \"" + std::string(c.text) + "\" is not a"),
                std::string::npos)
          << result.err;
      // The valid row before the bad one must not be kept either: the file did not exist, and
      // still does not.
      EXPECT_FALSE(std::filesystem::exists(dir.file("TRANSACT.DAT")));
    }
  }
}

TEST(HwdataValues, LineBreaksInClientNotesRoundTripAsCrlfInsideAQuotedField) {
  TempDir dir;
  // Written with CRLF, with a bare LF and with a bare CR inside the quotes: each is a line
  // break, stored as the pair CR LF.
  const std::string csv = std::string(ClientHeader) +
                          clientRow("ELMST", "Elm Street", "\"Call Rosa\r\nafter 8\r\n\r\nask for \"\"Joe\"\"\"") +
                          clientRow("BAYVW", "Bayview", "\"one\ntwo\rthree\"") +
                          // Lone CR and LF bytes, written as their glyphs, stay single bytes.
                          clientRow("GLYPH", "Glyphs",
                                    "\xE2\x99\xAA"
                                    "a"
                                    "\xE2\x97\x99");
  tooltest::writeFileBytes(dir.file("in.csv"), csv);
  auto loaded = runTool(dir.path(), {"load", "CLIENTS.DAT", "in.csv"});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  auto records = readRecords(dir.path(), data::CLI_LAYOUT);
  ASSERT_EQ(records.size(), 3u);
  // Drops the trailing blanks. For a memo of blanks alone find_last_not_of gives npos, and npos +
  // 1 wraps to 0, so the result is empty.
  auto memoText = [](const tooltest::StoredRecord& r) { return r.memo.substr(0, r.memo.find_last_not_of(' ') + 1); };
  EXPECT_EQ(memoText(records[0]), "Call Rosa\r\nafter 8\r\n\r\nask for \"Joe\"");
  // The lone LF and the lone CR each grow to two bytes: 13 characters in the CSV become 15 in the
  // record.
  EXPECT_EQ(memoText(records[1]), "one\r\ntwo\r\nthree");
  // The literals are split because a hex escape takes every hex digit after it: "\x0Da" would be
  // read as one escape, not as CR and the letter a.
  EXPECT_EQ(memoText(records[2]),
            "\x0D"
            "a"
            "\x0A");

  auto dumped = runTool(dir.path(), {"dump", "CLIENTS.DAT"});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  // The leading comma and the closing CRLF pin the whole last field, so the quotes around it and
  // the doubled ones inside are checked too.
  EXPECT_NE(dumped.out.find(",\"Call Rosa\r\nafter 8\r\n\r\nask for \"\"Joe\"\"\"\r\n"), std::string::npos)
      << dumped.out;
  EXPECT_NE(dumped.out.find(",\"one\r\ntwo\r\nthree\"\r\n"), std::string::npos) << dumped.out;
  // Single CR and LF bytes come out as glyphs, without quotes. Written raw, they would load again
  // as CR LF pairs, and the comparison below would fail.
  EXPECT_NE(dumped.out.find(",\xE2\x99\xAA"
                            "a"
                            "\xE2\x97\x99\r\n"),
            std::string::npos)
      << dumped.out;

  // The dump loads into a fresh file as the same bytes.
  TempDir copy;
  tooltest::writeFileBytes(copy.file("dump.csv"), dumped.out);
  ASSERT_EQ(runTool(copy.path(), {"load", "CLIENTS.DAT", "dump.csv"}).status, 0);
  auto again = readRecords(copy.path(), data::CLI_LAYOUT);
  ASSERT_EQ(again.size(), records.size());
  for (size_t i = 0; i < again.size(); ++i) {
    // Compared untrimmed, so padding counts as well.
    EXPECT_EQ(again[i].bytes, records[i].bytes);
    EXPECT_EQ(again[i].memo, records[i].memo);
  }
}

TEST(HwdataValues, AOneLineFieldRefusesALineBreak) {
  TempDir dir;
  tooltest::writeFileBytes(dir.file("in.csv"), std::string(ClientHeader) + clientRow("ELMST", "\"Elm\r\nStreet\"", ""));
  auto result = runTool(dir.path(), {"load", "CLIENTS.DAT", "in.csv"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("in.csv:2: field NAME: the field holds one line"), std::string::npos) << result.err;
}

TEST(HwdataValues, AFailedLoadLeavesNoFileWhereThereWasNone) {
  struct Case {
    const char* id;
    const char* file;
    std::string csv;
    // Without a value no password option is passed; an empty string passes the option with an
    // empty password.
    std::optional<std::string> password;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a-bad-row", "STATUS.DAT", "STATUS\nACTIVE\nMUCH TOO LONG\n", std::nullopt, "in.csv:3: field STATUS"},
      {"a-bad-header", "STATUS.DAT", "STATE\nACTIVE\n", std::nullopt, "no field of STATUS.DAT"},
      {"an-empty-csv", "STATUS.DAT", "", std::nullopt, "no header row"},
      {"a-refused-owner-password", "OWNER.DAT", "NAME\n", std::string("12345"), "nine decimal digits"},
      {"no-owner-password", "OWNER.DAT", "NAME\n", std::string(""), "OWNER.DAT: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    tooltest::writeFileBytes(dir.file("in.csv"), c.csv);
    std::vector<std::string> args{"load", c.file, "in.csv"};
    // Tests for presence, not for content, which keeps the last two cases apart from the first
    // three.
    if (c.password) {
      args.emplace_back("--password-fd");
      args.emplace_back("3");
    }
    auto result = runTool(dir.path(), args, "", c.password);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Nothing of the file is left: no data file, no journal, no lock.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename() != "in.csv") left.push_back(entry.path().filename().string());
    // The streamed left.front() is evaluated only when the expectation fails, hence never on an
    // empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

}  // namespace
