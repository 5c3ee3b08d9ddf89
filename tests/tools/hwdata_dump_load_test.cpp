// The data tool's dump and load, run as the real program: a dump loaded into a fresh
// directory gives back every record byte for byte, and a CSV with one bad row loads nothing
// and names the line and the field.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "tests/tools/tool_runner.h"

namespace {

using tooltest::readRecords;
using tooltest::runTool;
using tooltest::TempDir;

// Makes `layout`'s file in `dir` with the records that `fill` writes into the buffers.
template <class Record>
void makeFile(const std::string& dir, const rt::FileLayout& layout,
              const std::vector<std::pair<Record, std::string>>& rows) {
  tooltest::InDirectory in(dir);
  Record buffer{};
  // Memos are held at the layout's full length, padded with blanks. A layout without memos gives
  // an empty string here and a null pointer to the file below.
  std::string memo(layout.memoSize, ' ');
  rt::DataFile file(layout, &buffer, layout.memoSize > 0 ? memo.data() : nullptr);
  file.create();
  // A failed ASSERT leaves only this helper. The test that called it is marked as failed but goes
  // on.
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  for (const auto& [record, memoText] : rows) {
    buffer = record;
    if (layout.memoSize > 0) {
      // Blanking first keeps the tail of a longer memo out of the next record. The file holds a
      // pointer into this string, so its length must not grow: memoText may be no longer than
      // layout.memoSize.
      memo.assign(layout.memoSize, ' ');
      memo.replace(0, memoText.size(), memoText);
    }
    // Adds what the buffers hold at this moment, so both must be filled before it.
    file.add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
  file.close();
}

// Compares by position. The record numbers only label a failure and are not compared.
void expectSameRecords(const std::vector<tooltest::StoredRecord>& a, const std::vector<tooltest::StoredRecord>& b) {
  // Stops here when the counts differ, since the loop indexes both lists by the length of the
  // first.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(a[i].number));
    EXPECT_EQ(a[i].bytes, b[i].bytes);
    EXPECT_EQ(a[i].memo, b[i].memo);
  }
}

// dump -> load into an empty directory -> the same records, byte for byte.
void expectRoundTrip(const std::string& from, const rt::FileLayout& layout) {
  // The records of `from` must be numbered from 1 without gaps. A load gives out new numbers
  // whatever RECNO says, so a source with holes would fail the comparison of the two dumps at the
  // end.
  TempDir to;
  // The CSV goes straight into the fresh directory, where the load then finds it by its bare name.
  auto dumped = runTool(from, {"dump", layout.fileName, "--out", to.file("dump.csv")});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  auto loaded = runTool(to.path(), {"load", layout.fileName, "dump.csv"});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  expectSameRecords(readRecords(from, layout), readRecords(to.path(), layout));
  // A second dump of the copy is the same text (record numbers included).
  auto again = runTool(to.path(), {"dump", layout.fileName});
  ASSERT_EQ(again.status, 0) << again.err;
  // The first dump went to a file through --out and this one to standard output, so this also
  // shows that both ways write the same bytes.
  EXPECT_EQ(again.out, tooltest::readFileBytes(to.file("dump.csv")));
}

// `cents` is the amount in whole hundredths, so 123456 is 1234.56. A `date` of 0 is no date and
// dumps as an empty field.
data::TransactRecord transaction(double number, int32_t date, const std::string& client, int64_t cents,
                                 const std::string& status, const std::string& description) {
  data::TransactRecord r{};
  r.TRANS_NUMBER.set(number);
  r.DATE.set(date);
  r.CLIENT.set(client);
  r.AMOUNT.set(cents);
  r.STATUS.set(status);
  r.DESCRIPTION.set(description);
  return r;
}

TEST(HwdataDumpLoad, TransactionsWithRealsDatesDecimalsAndOddTextComeBackByteForByte) {
  TempDir dir;
  // Text in code page 437 bytes: accents, shades, control-range glyphs, 0xFF, separators.
  const std::string odd =
      "Cr\x82"
      "dit \xAB day \xB0\xB1\xB2 \x03\x0A\x0D\x1B \xFF end";
  // Each row strains another part of the CSV. 0.1 has no exact binary form and 1e10 + 0.125 needs
  // fourteen digits, so a dump that rounds its reals would not load back to the same bytes. The
  // dates include none at all, the first day of 1801 and a leap day, and the amounts reach nine
  // digits on both sides of zero. The texts hold quotes, commas, leading blanks and line-break
  // bytes.
  makeFile<data::TransactRecord>(
      dir.path(), data::TRA_LAYOUT,
      {{transaction(1.0, rt::dayNumber(2024, 1, 15), "ALDER", 123456, "Y", "Invoice 1041, \"rush\" job"), ""},
       {transaction(2.5, 0, "BAYVW", -9999, "N", odd), ""},
       {transaction(0.1, rt::dayNumber(2099, 12, 31), "  X", 0, "", "comma,quote\",done"), ""},
       {transaction(1e10 + 0.125, rt::dayNumber(1801, 1, 1), "MAX", 999999999, "Y", ""), ""},
       {transaction(-3.75, rt::dayNumber(2000, 2, 29), "MIN", -999999999, "n", "x"), ""}});
  expectRoundTrip(dir.path(), data::TRA_LAYOUT);

  // The name is given in lower case here, and without its extension in the clients' test below;
  // the tool has to find the file both ways.
  auto dumped = runTool(dir.path(), {"dump", "transact.dat"});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.out.substr(0, dumped.out.find("\r\n")), "RECNO,TRANS_NUMBER,DATE,CLIENT,AMOUNT,STATUS,DESCRIPTION");
  // The real 1.0 is written without decimals, the amount 123456 as 1234.56, and the quotes inside
  // the description are doubled because the field itself is quoted.
  EXPECT_NE(dumped.out.find("1,1,01/15/2024,ALDER,1234.56,Y,\"Invoice 1041, \"\"rush\"\" job\"\r\n"), std::string::npos)
      << dumped.out;
  // The dump is UTF-8: byte 0x82 of code page 437 is an e with an acute accent, C3 A9, and 0xAB is
  // one half, C2 BD. The literal is split after A9 because the d of "dit" would otherwise be read
  // as part of the hex escape.
  EXPECT_NE(dumped.out.find("2,2.5,,BAYVW,-99.99,N,Cr\xC3\xA9"
                            "dit \xC2\xBD day"),
            std::string::npos)
      << dumped.out;
  // The leading blanks of the client code are kept. An amount of 0 is written as 0.00, unlike a
  // date of 0, which is left empty.
  EXPECT_NE(dumped.out.find("3,0.1,12/31/2099,  X,0.00,,"), std::string::npos) << dumped.out;
}

// Only what the tests vary is a parameter. The balance is in hundredths like the rate, so 12550
// dumps as 125.50 and the fixed rate 6250 as 62.50.
data::ClientRecord client(const std::string& code, const std::string& name, int32_t callback, int64_t balanceCents) {
  data::ClientRecord r{};
  r.CODE.set(code);
  r.NAME.set(name);
  r.AC.set(802);
  r.PHONE_NUMB.set(5550123);
  r.STREET.set("212 Elm St");
  r.ADDRESS2.set("");
  r.CITY.set("Burlington");
  r.STATE.set("VT");
  r.ZIP.set(5401);
  r.ZIP4.set(0);
  r.STATUS.set("PROSPE");
  r.LASTDTE.set(rt::dayNumber(2025, 6, 30));
  r.CALLBACK.set(callback);
  r.ATTENTION.set("Rosa Delgado");
  r.RATE.set(6250);
  r.TERMS.set("30");
  r.BALANCE.set(balanceCents);
  r.TAX_ID.set(123456789);
  return r;
}

TEST(HwdataDumpLoad, ClientsWithTheirMemosComeBackByteForByte) {
  TempDir dir;
  std::string fullMemo;
  while (fullMemo.size() < 300) fullMemo += "Call \"before\" 8, then\x0A\x0D ask \x84 \xC9\xCD\xBB; ";
  // The loop above stops somewhere past 300 characters, and this cuts the text to exactly 300.
  // makeFile overlays a memo without shortening it, so the text may not be longer than the
  // layout's memo.
  fullMemo.resize(300);
  // The memos are a long one, none, a short one and one that starts with a blank, so blanks lost
  // or added at either end show up. The second code is in lower case and must come back that way,
  // although keys ignore case.
  makeFile<data::ClientRecord>(dir.path(), data::CLI_LAYOUT,
                               {{client("ELMST", "Elm Street Bakery", rt::dayNumber(2026, 1, 5), 12550), fullMemo},
                                {client("bayvw", "Bayview, \"Property\"", 0, -4000), ""},
                                // Blank codes are left out of the optional code key, so two of them are no duplicate.
                                {client("", "No code yet", 0, 0), "short memo"},
                                {client("", "No code either", 0, 0), " leading blank"}});
  expectRoundTrip(dir.path(), data::CLI_LAYOUT);

  auto dumped = runTool(dir.path(), {"dump", "CLIENTS"});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  // The memo is no field of the record buffer, yet it takes a column of its own after the fields.
  EXPECT_EQ(dumped.out.substr(0, dumped.out.find("\r\n")),
            "RECNO,CODE,NAME,AC,PHONE_NUMB,STREET,ADDRESS2,CITY,STATE,ZIP,ZIP4,STATUS,LASTDTE,"
            "CALLBACK,ATTENTION,RATE,TERMS,BALANCE,TAX_ID,MEMO");
  EXPECT_NE(dumped.out.find(",06/30/2025,01/05/2026,Rosa Delgado,62.50,30,125.50,123456789,"), std::string::npos)
      << dumped.out;
}

// Runs the round trip over the demo's thousands of entries, where the other tests write only a
// handful of rows.
TEST(HwdataDumpLoad, DemoLogRoundTripsThroughCsv) {
  TempDir dir;
  auto demo = runTool(dir.path(), {"demo", "."});
  ASSERT_EQ(demo.status, 0) << demo.err;
  expectRoundTrip(dir.path(), data::LOG_LAYOUT);
}

// There is no RECNO column, so every row has nine fields. Header and row each end in a newline and
// can be strung together as they are.
constexpr const char* LogHeader = "PROJECT,CLIENT,DATE,HOURS,JOB,STATUS,RATE,TOTAL,POSTED\n";
// The figures agree with each other: 1.25 hours at 65.00 make 81.25.
constexpr const char* GoodRow = "ALD101,ALDER,03/04/2025,1.25,Site survey,Y,65.00,81.25,N\n";

TEST(HwdataDumpLoad, OneBadRowLoadsNothingAndNamesItsLineAndField) {
  struct Case {
    const char* id;
    std::string row;
    // Empty where the fault lies in the row as a whole, such as its number of fields.
    const char* field;    // expected in the message
    const char* because;  // expected in the message
  };
  // One string serves both the row and its message: 51 characters are more than JOB takes, and the
  // tool has to name that length.
  const std::string longJob(51, 'j');
  const std::vector<Case> cases = {
      {"bad-date", "ALD101,ALDER,02/30/2025,1.00,x,Y,65.00,65.00,N", "DATE", "not a date"},
      {"date-shape", "ALD101,ALDER,2025-03-04,1.00,x,Y,65.00,65.00,N", "DATE", "not a date"},
      {"number-too-big", "ALD101,ALDER,03/04/2025,1000.00,x,Y,65.00,65.00,N", "HOURS", "too big"},
      {"too-many-decimals", "ALD101,ALDER,03/04/2025,1.255,x,Y,65.00,65.00,N", "HOURS", "decimal places"},
      {"not-a-number", "ALD101,ALDER,03/04/2025,1.00,x,Y,6S.00,65.00,N", "RATE", "not a number"},
      {"string-too-long", "ALD101,ALDER,03/04/2025,1.00," + longJob + ",Y,65.00,65.00,N", "JOB", "51 characters"},
      {"not-code-page-437", "ALD101,ALDER,03/04/2025,1.00,\xE2\x82\xAC 5,Y,65.00,65.00,N", "JOB", "code page 437"},
      {"too-few-columns", "ALD101,ALDER,03/04/2025,1.00,x,Y,65.00,65.00", "", "8 fields"},
      {"too-many-columns", "ALD101,ALDER,03/04/2025,1.00,x,Y,65.00,65.00,N,extra", "", "10 fields"},
      {"open-quote", "ALD101,ALDER,03/04/2025,1.00,\"x,Y,65.00,65.00,N", "", "never closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    tooltest::writeFileBytes(dir.file("good.csv"), std::string(LogHeader) + GoodRow + GoodRow);
    // Two entries are in the file before the bad load. A load that kept its good rows up to the
    // bad one would leave four, so the final count of 2 shows that it kept none.
    ASSERT_EQ(runTool(dir.path(), {"load", "LOG.DAT", "good.csv"}).status, 0);
    // The bad row is line 4, after the header and two good rows.
    tooltest::writeFileBytes(dir.file("bad.csv"), std::string(LogHeader) + GoodRow + GoodRow + c.row + "\n" + GoodRow);
    auto result = runTool(dir.path(), {"load", "LOG.DAT", "bad.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("bad.csv:4:"), std::string::npos) << result.err;
    // For a fault of the whole row there is no field to name, and only the line and the reason are
    // checked.
    if (*c.field != '\0') {
      EXPECT_NE(result.err.find(std::string("field ") + c.field + ":"), std::string::npos) << result.err;
    }
    EXPECT_NE(result.err.find(c.because), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was loaded"), std::string::npos) << result.err;
    EXPECT_EQ(readRecords(dir.path(), data::LOG_LAYOUT).size(), 2u);
  }
}

// Key values are compared without regard to case or trailing blanks, so "new101" repeats "NEW101"
// and "OLD101  " repeats "OLD101". The message names the earlier line when the repeat is within
// the CSV, and the data file when the value was there before.
TEST(HwdataDumpLoad, RepeatedUniqueKeysLoadNothing) {
  struct Case {
    const char* id;
    std::string csv;
    const char* message;
  };
  // The rows written under this header end in a comma, which makes the last field, REFER, an empty
  // one rather than a missing one.
  const std::string header = "CODE,DESCRIPTION,CLIENT,RATE,TOTAL,STATUS,REFER\n";
  const std::vector<Case> cases = {
      {"within-the-csv-ignoring-case", header + "NEW101,One,ALDER,60,0,OPEN,\nnew101,Two,ALDER,60,0,OPEN,\n",
       "in.csv:3: key PRJ:PRJ_KEY: the same value as line 2"},
      {"already-in-the-file", header + "OLD101  ,Again,ALDER,60,0,OPEN,\n",
       "in.csv:2: key PRJ:PRJ_KEY: the value is already in PROJECTS.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    // Each case starts from a file with one project, which must still be the only one after the
    // refused load.
    tooltest::writeFileBytes(dir.file("old.csv"), header + "OLD101,Existing,ALDER,60,0,OPEN,\n");
    ASSERT_EQ(runTool(dir.path(), {"load", "PROJECTS.DAT", "old.csv"}).status, 0);
    tooltest::writeFileBytes(dir.file("in.csv"), c.csv);
    auto result = runTool(dir.path(), {"load", "PROJECTS.DAT", "in.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(readRecords(dir.path(), data::PRJ_LAYOUT).size(), 1u);
  }
}

TEST(HwdataDumpLoad, AWriteThatFailsHalfwayLoadsNothing) {
  TempDir from;
  ASSERT_EQ(runTool(from.path(), {"demo", "."}).status, 0);
  // A path into `from`, because the loads below run in another directory.
  const std::string csv = from.file("log.csv");
  ASSERT_EQ(runTool(from.path(), {"dump", "LOG.DAT", "--out", "log.csv"}).status, 0);
  // The two starts need different undoing: a file that was there must keep its entries, and one
  // that the load made must disappear.
  for (const bool fileExisted : {false, true}) {
    SCOPED_TRACE(fileExisted ? "into a file with two entries" : "into a file that did not exist");
    TempDir to;
    if (fileExisted) {
      tooltest::writeFileBytes(to.file("two.csv"), std::string(LogHeader) + GoodRow + GoodRow);
      ASSERT_EQ(runTool(to.path(), {"load", "LOG.DAT", "two.csv"}).status, 0);
    }
    // Room for part of the 3000 entries, not for all of them: the disk fills up halfway.
    auto result = runTool(to.path(), {"load", "LOG.DAT", csv}, "", std::nullopt, 200 * 1024);
    EXPECT_EQ(result.status, 1);
    // The limit is 200 * 1024 = 204800 bytes. The message has to name the commit: the rows were
    // all added without an error, and the failure came only when they were written out.
    EXPECT_NE(result.err.find("LOG.DAT: committing the records failed: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was loaded into LOG.DAT"), std::string::npos) << result.err;
    if (fileExisted) {
      EXPECT_EQ(readRecords(to.path(), data::LOG_LAYOUT).size(), 2u);
    } else {
      // The file the load made for itself goes with it.
      EXPECT_FALSE(std::filesystem::exists(to.file("LOG.DAT")));
      // SQLite keeps its rollback journal beside the database under this name. One left here would
      // belong to a database that is gone.
      EXPECT_FALSE(std::filesystem::exists(to.file("LOG.DAT-journal")));
    }
  }
}

TEST(HwdataDumpLoad, AnAddThatFailsInTheSecondPassLeavesTheFileByteForByte) {
  // Every row passed the check, then one fails as it is added: the rows added before it are
  // undone with it, and the file is left as it was, byte for byte. A refused add leaves the
  // transaction to the load to undo; a write that fails as the page cache overflows (more rows
  // than it holds, a disk that fills) makes SQLite undo it at once.
  struct Case {
    const char* id;
    int32_t lastNumber;  // the highest record number in the file before the load (0: 2)
    int rows;
    long fileSizeLimit;  // bytes (0: none)
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no record number left for the second row", INT32_MAX - 1, 3, 0,
       "in.csv:3: adding the record failed: No Record Numbers Left"},
      {"none left for the first", INT32_MAX, 3, 0, "in.csv:2: adding the record failed: No Record Numbers Left"},
      {"the disk fills as the page cache overflows", 0, 180000, 8L << 20,
       ": adding the record failed: Write Error: LOG.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    tooltest::writeFileBytes(dir.file("two.csv"), std::string(LogHeader) + GoodRow + GoodRow);
    ASSERT_EQ(runTool(dir.path(), {"load", "LOG.DAT", "two.csv"}).status, 0);
    if (c.lastNumber != 0) {
      // Another program wrote a record under a number near the last a LONG can hold.
      sqlite3* db = nullptr;
      // Goes to SQLite directly because the row needs a record number of the test's choosing,
      // while an add through the data file picks the number itself.
      ASSERT_EQ(sqlite3_open(dir.file("LOG.DAT").c_str(), &db), SQLITE_OK);
      const std::string insert =
          "INSERT INTO records(rec, DATE, JOB) VALUES (" + std::to_string(c.lastNumber) + ", 2, 'last')";
      // An EXPECT rather than an ASSERT, so that a failed insert still reaches the close below.
      EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      // The connection must be gone before the file's bytes are taken and the tool opens it.
      sqlite3_close(db);
    }
    // Two entries, or three where the row with the high number was inserted.
    const size_t entries = readRecords(dir.path(), data::LOG_LAYOUT).size();
    const std::string before = tooltest::readFileBytes(dir.file("LOG.DAT"));
    std::string csv = LogHeader;
    for (int i = 0; i < c.rows; ++i) csv += GoodRow;
    tooltest::writeFileBytes(dir.file("in.csv"), csv);
    auto result = runTool(dir.path(), {"load", "LOG.DAT", "in.csv"}, "", std::nullopt, c.fileSizeLimit);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was loaded into LOG.DAT"), std::string::npos) << result.err;
    // The bytes are compared before readRecords opens the file again, so they are as the load left
    // them. EXPECT_TRUE on the comparison keeps a failure from printing both files in full.
    EXPECT_TRUE(tooltest::readFileBytes(dir.file("LOG.DAT")) == before) << "LOG.DAT changed";
    EXPECT_EQ(readRecords(dir.path(), data::LOG_LAYOUT).size(), entries);
  }
}

TEST(HwdataDumpLoad, HeaderMustNameEveryFieldOnceInAnyOrder) {
  TempDir dir;
  // Columns in another order, with prefixes and lower case, and no RECNO: accepted.
  tooltest::writeFileBytes(dir.file("ok.csv"), "sta:status\nACTIVE\nHold\n");
  auto ok = runTool(dir.path(), {"load", "STATUS.DAT", "ok.csv"});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find("STATUS.DAT: 2 records loaded"), std::string::npos) << ok.out;

  // Neither CODE nor TERMS is a field of this file, whose fields are TERM and DESCRIPTION. The
  // tool has to report the unknown column and the lacking ones in the same run, not stop at the
  // first.
  tooltest::writeFileBytes(dir.file("bad.csv"), "RECNO,CODE,TERMS\n1,X,Y\n");
  auto bad = runTool(dir.path(), {"load", "TERMS.DAT", "bad.csv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("\"CODE\" is no field of TERMS.DAT"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("lacks the column(s) TERM, DESCRIPTION"), std::string::npos) << bad.err;
}

TEST(HwdataDumpLoad, LoadTakesTheCommonCsvForms) {
  struct Case {
    const char* id;
    std::string csv;
    std::string dumped;  // what a dump then shows after the header row
  };
  // The first case shows that RECNO is accepted but not used: the row numbered 7 becomes record 1.
  // In the last case the accented letter and the shade are stored as single bytes of code page 437
  // and come back as the same UTF-8.
  const std::vector<Case> cases = {
      {"crlf-and-recno", "RECNO,TERM,DESCRIPTION\r\n7,30,Net 30 days\r\n", "1,30,Net 30 days\r\n"},
      {"lf-no-final-newline", "TERM,DESCRIPTION\n30,Net 30\n60,Net 60", "1,30,Net 30\r\n2,60,Net 60\r\n"},
      {"byte-order-mark",
       "\xEF\xBB\xBF"
       "TERM,DESCRIPTION\n30,x\n",
       "1,30,x\r\n"},
      {"empty-lines-skipped", "TERM,DESCRIPTION\n\n30,x\n\r\n\n", "1,30,x\r\n"},
      {"quotes-and-commas", "TERM,DESCRIPTION\n\"2,T\",\"say \"\"hi\"\"\"\n", "1,\"2,T\",\"say \"\"hi\"\"\"\r\n"},
      {"trailing-blanks-dropped", "TERM,DESCRIPTION\n30   ,Net 30   \n", "1,30,Net 30\r\n"},
      {"unicode-to-code-page-437",
       "TERM,DESCRIPTION\nCR,Cr\xC3\xA9"
       "dit \xE2\x96\x91\n",
       "1,CR,Cr\xC3\xA9"
       "dit \xE2\x96\x91\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    tooltest::writeFileBytes(dir.file("in.csv"), c.csv);
    auto loaded = runTool(dir.path(), {"load", "TERMS.DAT", "in.csv"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    auto dumped = runTool(dir.path(), {"dump", "TERMS.DAT"});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // Compares the whole output. The dump ends its lines in CR LF whichever ending the loaded CSV
    // had, and it writes no byte order mark.
    EXPECT_EQ(dumped.out, "RECNO,TERM,DESCRIPTION\r\n" + c.dumped);
  }
  // Standard input serves as the CSV too.
  TempDir dir;
  // The third argument of runTool is what the tool reads on standard input, and "-" in place of a
  // CSV name tells load to take it.
  auto piped = runTool(dir.path(), {"load", "STATUS.DAT", "-"}, "STATUS\nACTIVE\n");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("STATUS.DAT: 1 record loaded from standard input"), std::string::npos) << piped.out;
}

// The exit codes differ on purpose: 1 for a dump that would write over a data file, 2 for a name
// that is no data file at all.
TEST(HwdataDumpLoad, RefusesWhatIsNoDataFileAndNeverWritesOverOne) {
  TempDir dir;
  ASSERT_EQ(runTool(dir.path(), {"demo", "."}).status, 0);
  const std::string before = tooltest::readFileBytes(dir.file("LOG.DAT"));
  auto over = runTool(dir.path(), {"dump", "STATUS.DAT", "--out", "LOG.DAT"});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(tooltest::readFileBytes(dir.file("LOG.DAT")), before);
  auto unknown = runTool(dir.path(), {"dump", "PAYROLL.DAT"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("not a data file"), std::string::npos) << unknown.err;
}

// Exit code 2 stands for a command that cannot be run as given, as opposed to 1 for a load or dump
// that was refused or failed.
TEST(HwdataDumpLoad, AWrongCommandLineExitsTwo) {
  TempDir dir;
  // A CSV that STATUS.DAT would accept, so the load into a missing directory can fail only because
  // of the directory.
  tooltest::writeFileBytes(dir.file("in.csv"), "STATUS\nACTIVE\n");
  struct Case {
    const char* id;
    std::vector<std::string> args;
    const char* message;
  };
  // STATUS.DAT is never made here, so --fast has to be reported although the file named with it is
  // missing too.
  const std::vector<Case> cases = {
      {"no-command", {}, "no command given"},
      {"unknown-command", {"frobnicate"}, "unknown command"},
      {"dump-without-file", {"dump"}, "dump takes one data file"},
      {"dump-of-no-data-file", {"dump", "PAYROLL.DAT"}, "not a data file"},
      {"dump-of-a-missing-file", {"dump", "STATUS.DAT"}, "STATUS.DAT does not exist"},
      {"dump-in-a-missing-directory", {"dump", "nowhere/STATUS.DAT"}, "nowhere/STATUS.DAT does not exist"},
      {"load-without-csv", {"load", "STATUS.DAT"}, "load takes a data file and a CSV file"},
      {"load-of-a-missing-csv", {"load", "STATUS.DAT", "missing.csv"}, "cannot read missing.csv"},
      {"load-into-a-missing-directory", {"load", "nowhere/STATUS.DAT", "in.csv"}, "nowhere does not exist"},
      {"unknown-option", {"dump", "STATUS.DAT", "--fast"}, "unknown option --fast"},
  };
  // All cases share one directory. A file made by one of them would change what the later ones
  // meet, and the check after the loop would find it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto result = runTool(dir.path(), c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // None of them made a file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("STATUS.DAT")));
}

}  // namespace
