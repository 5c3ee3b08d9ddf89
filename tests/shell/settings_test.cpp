#include "shell/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/files/data_set.h"
#include "shell/globals.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

class SettingsTest : public ShellTest {};

TEST_F(SettingsTest, GoodFilesSetTheSettings) {
  struct Row {
    const char* id;
    const char* text;
    std::string mode;
    uint8_t date, time;
  };
  // Together the rows fix the format: names match in any case, blanks around the equals sign are
  // optional, # starts a comment even right after a value, and the last line needs no line end. Of
  // two lines for one setting the later one counts.
  const Row rows[] = {
      {"empty file keeps the start values", "", "S", 0, 0},
      {"comments and blank lines", "# installation\n\n   # indented comment\n", "S", 0, 0},
      {"multi-user", "SingleMulti = M\n", "M", 0, 0},
      {"no blanks, CRLF, case of names", "singlemulti=M\r\nDATESWITCH=1\r\n", "M", 1, 0},
      {"both switches", "DateSwitch = 1\nTimeSwitch = 1", "S", 1, 1},
      {"comments after the value", "SingleMulti = M   # shared\nDateSwitch=1# on\n", "M", 1, 0},
      {"later line wins", "TimeSwitch = 1\nTimeSwitch = 0\n", "S", 0, 0},
      {"an unknown mode is kept for the opening to refuse", "SingleMulti = X\n", "X", 0, 0},
      {"byte-order mark before the first line", "\xEF\xBB\xBFSingleMulti = M\nTimeSwitch = 1\n", "M", 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Back to the start values, since a setting that the text does not name keeps what the row
    // before gave it.
    g::SingleMulti_ = "S";
    g::DateSwitch = g::TimeSwitch = 0;
    const shell::SettingsError e = shell::applySettings(r.text);
    EXPECT_EQ(e.line, 0) << e.message;
    EXPECT_EQ(g::SingleMulti_, r.mode);
    EXPECT_EQ(g::DateSwitch, r.date);
    EXPECT_EQ(g::TimeSwitch, r.time);
  }
}

TEST_F(SettingsTest, MalformedLinesAreNamedByNumber) {
  struct Row {
    const char* id;
    const char* text;
    int line;
    const char* message;
  };
  const Row rows[] = {
      {"no equals sign", "SingleMulti M\n", 1, "SUNDRY.INI line 1: expected name = value"},
      {"no name", "# ok\n = 1\n", 2, "SUNDRY.INI line 2: expected name = value"},
      {"unknown name", "\n\nPrinterQ = LPT1\n", 3, "SUNDRY.INI line 3: unknown setting PrinterQ"},
      {"switch out of range", "DateSwitch = 2", 1, "SUNDRY.INI line 1: DateSwitch must be 0 or 1"},
      {"switch not a number", "TimeSwitch = yes", 1, "SUNDRY.INI line 1: TimeSwitch must be 0 or 1"},
      {"empty mode", "DateSwitch = 1\nSingleMulti =\n", 2, "SUNDRY.INI line 2: SingleMulti needs a value (S or M)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const shell::SettingsError e = shell::applySettings(r.text);
    EXPECT_EQ(e.line, r.line);
    EXPECT_EQ(e.message, r.message);
  }
}

TEST_F(SettingsTest, LoadsTheFileOfTheCurrentDirectoryWhenThereIsOne) {
  shell::SettingsError e;
  EXPECT_TRUE(shell::loadSettings(e)) << "no file: start values";
  EXPECT_EQ(g::SingleMulti_, "S");
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // loadSettings reads it.
  std::ofstream(shell::SettingsFileName) << "# shared installation\nSingleMulti = M\nTimeSwitch = 1\n";
  EXPECT_TRUE(shell::loadSettings(e)) << e.message;
  EXPECT_EQ(g::SingleMulti_, "M");
  EXPECT_EQ(g::TimeSwitch, 1);
  // The first line is good, so the error has to carry the number of the second.
  std::ofstream(shell::SettingsFileName) << "TimeSwitch = 0\nbad line\n";
  EXPECT_FALSE(shell::loadSettings(e));
  EXPECT_EQ(e.line, 2);
}

TEST_F(SettingsTest, ADirectoryInPlaceOfTheFileIsAnError) {
  // Something with the right name is there but cannot be read as a file. That fails, unlike a
  // missing file, which leaves the start values and succeeds.
  std::filesystem::create_directory(shell::SettingsFileName);
  shell::SettingsError e;
  EXPECT_FALSE(shell::loadSettings(e));
  EXPECT_EQ(e.message, "SUNDRY.INI cannot be read");
}

// Database and Schema keep the current directory's data set in a database from start-up on.
TEST_F(SettingsTest, DatabaseAndSchemaSayWhereTheDataSetIsKept) {
  struct Row {
    const char* id;
    const char* text;
    // nullopt stands for a data set kept in files.
    std::optional<rt::DatabasePlace> place;
  };
  // The value begins after the first equals sign and may hold more of them, so a whole conninfo
  // string fits. Without a Schema line the schema is hourwise, and a Schema line may stand before
  // the Database line.
  const Row rows[] = {
      {"no setting: the files", "SingleMulti = M\n", std::nullopt},
      {"a conninfo, the plain schema", "Database = host=/run/db dbname=office\n",
       rt::DatabasePlace{"host=/run/db dbname=office", "hourwise"}},
      {"a URI and a schema before it", "Schema = acme_2\nDATABASE = postgresql://clerk@db.example/office # shared\n",
       rt::DatabasePlace{"postgresql://clerk@db.example/office", "acme_2"}},
      {"a password file is no password", "Database = host=db passfile=/etc/sundry/pgpass\n",
       rt::DatabasePlace{"host=db passfile=/etc/sundry/pgpass", "hourwise"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // A place left from before, so that loading has to replace it. In the first row, with no
    // Database line, it has to go altogether.
    rt::keepDataSetIn("", {"host=/stale", "stale"});
    std::ofstream(shell::SettingsFileName) << r.text;
    shell::SettingsError e;
    EXPECT_TRUE(shell::loadSettings(e)) << e.message;
    EXPECT_EQ(rt::databaseOf(""), r.place);
  }
}

// A password is refused without repeating it (the message goes to the screen and to standard
// error), and so is anything libpq cannot read, whose own message may quote the text.
TEST_F(SettingsTest, RefusedDataSetSettingsAreNamedWithoutTheirValue) {
  struct Row {
    const char* id;
    const char* text;
    // For a bad schema this is the line of Schema, 2, and not that of the Database line above it.
    int line;
    const char* says;
  };
  // sslpassword is refused like password itself, while passfile, accepted in the test above, just
  // names a file.
  const Row rows[] = {
      {"a password", "Database = host=db password=Sec9ret\n", 1, "holds a password"},
      {"a quoted password", "\nDatabase = host=db password='Sec9ret x'\n", 2, "holds a password"},
      {"a password in a URI", "Database = postgresql://clerk:Sec9ret@db/office\n", 1, "holds a password"},
      {"a key's password", "Database = host=db sslpassword=Sec9ret\n", 1, "holds a password"},
      {"an option libpq does not know", "Database = host=db Sec9ret=1\n", 1, "libpq can read"},
      {"an unclosed quote", "Database = host='Sec9ret\n", 1, "libpq can read"},
      {"no value", "Database =\n", 1, "needs a value"},
      {"a schema that needs quoting", "Database = host=db\nSchema = Sec9ret\n", 2, "plain name"},
      {"the server's own schema", "Database = host=db\nSchema = pg_catalog\n", 2, "server's own"},
      {"a schema without a database", "DateSwitch = 1\nSchema = office\n", 2, "Database, which is not set"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    std::ofstream(shell::SettingsFileName) << r.text;
    shell::SettingsError e;
    EXPECT_FALSE(shell::loadSettings(e));
    EXPECT_EQ(e.line, r.line);
    EXPECT_NE(e.message.find(r.says), std::string::npos) << e.message;
    // The word stands wherever a row's value could be repeated: in a password, as an unknown
    // option, after an open quote and as a schema name.
    EXPECT_EQ(e.message.find("Sec9ret"), std::string::npos) << e.message;
    // A refused file leaves the data set in files, even in the two rows where the Database line is
    // good and the schema alone is at fault.
    EXPECT_EQ(rt::databaseOf(""), std::nullopt);
  }
  // Refusing a password is not enough: the message must also tell where libpq looks for one
  // instead.
  std::ofstream(shell::SettingsFileName) << "Database = host=db password=Sec9ret\n";
  shell::SettingsError e;
  ASSERT_FALSE(shell::loadSettings(e));
  EXPECT_NE(e.message.find("~/.pgpass"), std::string::npos) << "names the standard ways: " << e.message;
  EXPECT_NE(e.message.find("PGPASSFILE"), std::string::npos) << e.message;
}

}  // namespace
}  // namespace shelltest
