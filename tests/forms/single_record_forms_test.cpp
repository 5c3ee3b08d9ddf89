// The two one-record forms: report messages (MESSAGES.DAT) and printer setup (PRINTER.DAT).
// Their windows cell for cell, the record read on entry and put after every save, the action
// code rules (2 after a save), another station's change caught on every save, the
// empty file (the first save adds the one record, no path adds a second), and printer codes
// kept byte for byte as typed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/files.h"
#include "forms/messages_form.h"
#include "forms/print_codes.h"
#include "runtime/base/errors.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"
#include "tests/support/on_each_backend.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"

namespace formtest {
namespace {

using support::Station;

template <typename Record>
std::vector<Record> recordsOf(const rt::DataFile& file) {
  Station<Record> reader(file);
  std::vector<Record> out;
  reader.file().setPhysical();
  for (reader.file().next(); rt::errorCode() == 0; reader.file().next()) out.push_back(reader.record);
  return out;
}

class SingleRecordFormTest : public support::ScreenTest {
 protected:
  SingleRecordFormTest() : ScreenTest("sundry-single-") {}
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    EXTRAKEYS_(static_cast<int16_t>(rt::key::F10), static_cast<int16_t>(rt::key::F2));
    g::SingleMulti_ = "M";
    support::createShared(data::MES_FILE);
    support::createShared(data::PRI_FILE);
  }
  static void storeMessages(const char* remit, const char* thanks) {
    Station<data::MessagesRecord> other(data::MES_FILE);
    other.file().setPhysical();
    other.file().next();
    const bool found = rt::errorCode() == 0;
    other.record.REMIT.set(remit);
    other.record.THANKS.set(thanks);
    found ? other.file().put() : other.file().add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
  static void storePrinter(const char* codes, const char* viewer = "VIEWER", const char* mode = "M") {
    Station<data::PrinterRecord> other(data::PRI_FILE);
    other.file().setPhysical();
    other.file().next();
    const bool found = rt::errorCode() == 0;
    std::string c(codes);
    c.resize(12, ' ');
    other.record.BOLD1.set(c.substr(0, 2));
    other.record.BOLD2.set(c.substr(2, 2));
    other.record.COMP1.set(c.substr(4, 2));
    other.record.COMP2.set(c.substr(6, 2));
    other.record.RESET1.set(c.substr(8, 2));
    other.record.RESET2.set(c.substr(10, 2));
    other.record.VIEWER.set(viewer);
    other.record.SINGLEMULTI.set(mode);
    found ? other.file().put() : other.file().add();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
  static std::vector<data::MessagesRecord> messages() { return recordsOf<data::MessagesRecord>(data::MES_FILE); }
  static std::vector<data::PrinterRecord> printers() { return recordsOf<data::PrinterRecord>(data::PRI_FILE); }
  // The five codes on the form, in the record's field order, and the three fields off it.
  static std::string codes(const data::PrinterRecord& r) {
    return std::string(r.BOLD1.raw()) + "|" + std::string(r.BOLD2.raw()) + "|" + std::string(r.COMP1.raw()) + "|" +
           std::string(r.COMP2.raw()) + "|" + std::string(r.RESET1.raw());
  }
  static std::string offTheForm(const data::PrinterRecord& r) {
    return std::string(r.RESET2.raw()) + "|" + std::string(r.VIEWER.raw()) + "|" + std::string(r.SINGLEMULTI.raw());
  }
};

struct Cell {
  int row, col;
  const char* text;
};

// MESSAGES: window row r is screen row 7 + r, column c screen column 18 + c.
constexpr int mesRow(int r) { return 7 + r; }
constexpr int mesCol(int c) { return 18 + c; }
// PRINT_CODES: window row r is screen row 18 + r, column c screen column 3 + c.
constexpr int priRow(int r) { return 18 + r; }
constexpr int priCol(int c) { return 3 + c; }

TEST_F(SingleRecordFormTest, MessagesDrawsItsWindowCellForCell) {
  storeMessages("PO BOX 12", "THANK YOU FOR YOUR BUSINESS");
  patternScreen();
  const rt::Screen before = rt::screen();
  keys("Ctrl-Esc");
  MESSAGES();
  const rt::Screen& s = term_->screenAtKey(1);
  const Cell cells[] = {
      {1, 20, " MESSAGES "},
      {3, 5, "Remit To  :"},
      {3, 16, "PO BOX 12           "},
      {4, 5, "Thank You :"},
      {4, 16, "THANK YOU FOR YOUR BUSINESS   "},
      {8, 4, "These messages will appear on your reports"},
      {10, 19, "Enter to Save"},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text(s, mesRow(c.row), mesCol(c.col), static_cast<int>(std::string(c.text).size())), c.text);
  }
  EXPECT_EQ(s.at(mesRow(1), mesCol(1)).ch, rt::glyph::TL1);
  EXPECT_EQ(s.at(mesRow(1), mesCol(1)).attr, 0x70);
  EXPECT_EQ(s.at(mesRow(11), mesCol(48)).ch, rt::glyph::BR1);
  EXPECT_EQ(s.at(mesRow(6), mesCol(1)).ch, rt::glyph::LT1) << "the separator joins the frame";
  EXPECT_EQ(s.at(mesRow(6), mesCol(48)).ch, rt::glyph::RT1);
  for (int c = 20; c <= 29; ++c) EXPECT_EQ(s.at(mesRow(1), mesCol(c)).attr, 0x0E) << "title column " << c;
  EXPECT_EQ(s.at(mesRow(1), mesCol(19)).ch, rt::glyph::H1);
  EXPECT_EQ(s.at(mesRow(1), mesCol(30)).ch, rt::glyph::H1);
  EXPECT_EQ(s.at(mesRow(2), mesCol(2)).attr, 0x1F) << "white on blue inside";
  EXPECT_EQ(s.at(mesRow(2), mesCol(18)).ch, ' ') << "no message line";
  // Shadow: two columns right from row 3, one row below from column 4; the corners show
  // what lies beneath.
  EXPECT_EQ(s.at(mesRow(3), mesCol(49)).attr, 0x08);
  EXPECT_EQ(s.at(mesRow(12), mesCol(50)).attr, 0x08);
  EXPECT_EQ(s.at(mesRow(12), mesCol(4)).attr, 0x08);
  EXPECT_EQ(s.at(mesRow(2), mesCol(49)).attr, before.at(mesRow(2), mesCol(49)).attr);
  EXPECT_EQ(s.at(mesRow(12), mesCol(3)).attr, before.at(mesRow(12), mesCol(3)).attr);
  // Gone on return, the screen as it was.
  EXPECT_EQ(rt::screen().dump(), before.dump());
}

TEST_F(SingleRecordFormTest, PrinterSetupDrawsItsWindowCellForCell) {
  storePrinter("B1B2C1C2R1R2");
  patternScreen();
  const rt::Screen before = rt::screen();
  keys("Ctrl-Esc");
  PRINT_CODES();
  const rt::Screen& s = term_->screenAtKey(1);
  const Cell cells[] = {
      {1, 32, "PRINTER SETUP"},
      {2, 5, "Bold On  :"},
      {2, 15, "B1"},
      {2, 27, "Compressed On :"},
      {2, 42, "C1"},
      {2, 51, "Reset Printer :"},
      {2, 66, "R1"},
      {3, 5, "Bold Off :"},
      {3, 15, "B2"},
      {3, 27, "Compressed Off:"},
      {3, 42, "C2"},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text(s, priRow(c.row), priCol(c.col), static_cast<int>(std::string(c.text).size())), c.text);
  }
  EXPECT_EQ(s.at(priRow(1), priCol(1)).ch, rt::glyph::TL1);
  EXPECT_EQ(s.at(priRow(4), priCol(72)).ch, rt::glyph::BR1);
  EXPECT_EQ(s.at(priRow(4), priCol(1)).attr, 0x70);
  for (int c = 31; c <= 45; ++c) EXPECT_EQ(s.at(priRow(1), priCol(c)).attr, 0x0E) << "title column " << c;
  EXPECT_EQ(s.at(priRow(1), priCol(46)).ch, rt::glyph::H1);
  EXPECT_EQ(s.at(priRow(3), priCol(73)).attr, 0x08);
  EXPECT_EQ(s.at(priRow(5), priCol(4)).attr, 0x08);
  EXPECT_EQ(s.at(priRow(2), priCol(73)).attr, before.at(priRow(2), priCol(73)).attr);
  EXPECT_EQ(s.at(priRow(5), priCol(3)).attr, before.at(priRow(5), priCol(3)).attr);
  EXPECT_EQ(s.cursorRow(), priRow(2));
  EXPECT_EQ(s.cursorCol(), priCol(15)) << "the cursor starts on bold on";
  EXPECT_EQ(rt::screen().dump(), before.dump());
}

TEST_F(SingleRecordFormTest, ActionCodesAndWhatIsWritten) {
  struct Row {
    const char* id;
    int16_t actionIn;
    const char* keys;
    int16_t actionOut;
    const char* remit;  // stored afterwards
  };
  const Row rows[] = {
      {"first use saves on Enter to Save", 0, "\"NEW\" Enter Enter Enter", 2, "NEW"},
      {"a second use saves the same way", 2, "\"NEW\" Enter Enter Enter", 2, "NEW"},
      {"F10 from a field saves", 0, "\"NEW\" F10", 2, "NEW"},
      {"a letter on Enter to Save beeps and stays", 0, "\"NEW\" Enter Enter \"x\" Enter", 2, "NEW"},
      {"Ctrl-Esc after typing, Ctrl-Esc loses it", 0, "\"NEW\" Ctrl-Esc Ctrl-Esc", 0, "OLD"},
      {"Esc out of the first field asks too", 2, "\"NEW\" Esc Ctrl-Esc", 2, "OLD"},
      {"leaving untouched writes nothing", 0, "Ctrl-Esc", 0, "OLD"},
      {"an add order still rewrites the one record", 1, "\"NEW\" F10", 2, "NEW"},
      {"a shown record, Enter: the code stays 4", 4, "Enter", 4, "OLD"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    storeMessages("OLD", "THANKS");
    keys(r.keys);
    g::ActionCode = r.actionIn;
    MESSAGES();
    EXPECT_EQ(g::ActionCode, r.actionOut);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    const auto all = messages();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].REMIT.str(), r.remit);
    EXPECT_EQ(all[0].THANKS.str(), "THANKS");
  }
}

// The forms against another station, on either back end.
class SingleRecordFormStations : public support::OnEachBackend<SingleRecordFormTest> {};

TEST_P(SingleRecordFormStations, EverySaveCatchesAnotherStationsChange) {
  // Two stations opened the form on the same record; the other one saved first. Whatever the
  // action code (0 on the first use of a run, 1 an add order, 2 after an earlier save), this
  // save shows the other station's version with a beep and writes nothing; saving again
  // over what is shown keeps the other station's change and adds this operator's.
  struct Row {
    const char* id;
    void (*form)();
    int16_t action;
    std::function<void()> stored;  // the record both stations read
    const char* typed;
    std::function<void()> other;  // the other station's save in between
    Cell shown;                   // on the screen after the refusal
    const char* again;            // typed over the version shown, then saved
    std::function<std::string()> result;
    const char* expected;
  };
  const auto remitAndThanks = [] { return messages().at(0).REMIT.str() + "|" + messages().at(0).THANKS.str(); };
  const auto printerCodes = [] { return codes(printers().at(0)); };
  const auto mesBase = [] { storeMessages("OLD", "THANKS"); };
  const auto mesOther = [] { storeMessages("OLD", "THANKS B"); };
  const auto priBase = [] { storePrinter("AABBCCDDEE"); };
  const auto priOther = [] { storePrinter("AAQQCCDDEE"); };
  const Cell mesThanks{mesRow(4), mesCol(16), "THANKS B"};
  const Cell priBoldOff{priRow(3), priCol(15), "QQ"};
  const Row rows[] = {
      {"messages, first use", MESSAGES, 0, mesBase, "\"MINE\"", mesOther, mesThanks, "\"MINE\" F10", remitAndThanks,
       "MINE|THANKS B"},
      {"messages, an add order", MESSAGES, 1, mesBase, "\"MINE\"", mesOther, mesThanks, "\"MINE\" F10", remitAndThanks,
       "MINE|THANKS B"},
      {"messages, second use", MESSAGES, 2, mesBase, "\"MINE\"", mesOther, mesThanks, "\"MINE\" F10", remitAndThanks,
       "MINE|THANKS B"},
      {"printer, first use", PRINT_CODES, 0, priBase, "\"11\"", priOther, priBoldOff, "\"11\" F10", printerCodes,
       "11|QQ|CC|DD|EE"},
      {"printer, second use", PRINT_CODES, 2, priBase, "\"11\"", priOther, priBoldOff, "\"11\" F10", printerCodes,
       "11|QQ|CC|DD|EE"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    r.stored();
    keysWithStation(r.typed, r.other, std::string("F10 ") + r.again);
    g::ActionCode = r.action;
    r.form();
    EXPECT_EQ(r.result(), r.expected) << "the other station's change is kept";
    if (term_->keysRead() < keyCount(r.typed) + 2) {
      ADD_FAILURE() << "the first save wrote and left";
      continue;
    }
    const rt::Screen& after = term_->screenAtKey(keyCount(r.typed) + 2);
    EXPECT_EQ(text(after, r.shown.row, r.shown.col, static_cast<int>(std::string(r.shown.text).size())), r.shown.text)
        << "the other station's version is shown";
    EXPECT_EQ(term_->beeps(), 1);
    EXPECT_EQ(g::ActionCode, 2);
    EXPECT_EQ(term_->script().extraKeys(), 0);
    EXPECT_LE(messages().size(), 1u);
    EXPECT_LE(printers().size(), 1u);
  }
  // Left after the refusal, the file keeps the other station's save.
  storeMessages("OLD", "THANKS");
  keysWithStation(
      "\"MINE\"", [] { storeMessages("OLD", "THANKS B"); }, "F10 Ctrl-Esc Ctrl-Esc");
  g::ActionCode = 0;
  MESSAGES();
  EXPECT_EQ(messages().at(0).REMIT.str(), "OLD");
  EXPECT_EQ(messages().at(0).THANKS.str(), "THANKS B");
  EXPECT_EQ(g::ActionCode, 0) << "left without saving";
}

TEST_F(SingleRecordFormTest, TheEmptyFileGetsItsOneRecordFromTheFirstSave) {
  struct Row {
    const char* id;
    int16_t action;
    const char* keys;
    size_t records;
  };
  const Row rows[] = {
      {"first use", 0, "\"NEW\" F10", 1},
      {"with the change check", 2, "\"NEW\" F10", 1},
      {"an add order", 1, "\"NEW\" F10", 1},
      {"leaving adds nothing", 0, "Ctrl-Esc", 0},
      {"a delete has nothing to delete", 3, "Enter", 0},
      {"a show writes nothing", 4, "Enter", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    {
      Station<data::MessagesRecord> other(data::MES_FILE);
      other.file().setPhysical();
      for (other.file().next(); rt::errorCode() == 0; other.file().next()) other.file().remove();
    }
    rt::clearError();
    data::MES.REMIT.set("STALE BUFFER");
    keys(r.keys);
    g::ActionCode = r.action;
    MESSAGES();
    EXPECT_EQ(text(term_->screenAtKey(1), mesRow(3), mesCol(16), 20), std::string(20, ' ')) << "blank texts";
    const auto all = messages();
    ASSERT_EQ(all.size(), r.records);
    if (r.records == 1) { EXPECT_EQ(all[0].REMIT.str(), "NEW"); }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ERROR.LOG"));
  }
  // Saved twice in a row: still one record.
  g::ActionCode = 0;
  keys("\"AGAIN\" F10");
  MESSAGES();
  keys("\"THIRD\" F10");
  MESSAGES();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].REMIT.str(), "THIRD");
}

TEST_P(SingleRecordFormStations, AnotherStationsFirstRecordIsShownNotDoubled) {
  // Both stations found the file empty; the other one saved first. This save shows the
  // other station's record instead of adding a second; saving again rewrites that one.
  const std::string typed = "\"MINE\"";
  keysWithStation(
      typed, [] { storeMessages("THEIRS", "THEIR THANKS"); }, "F10 \"AGAIN\" F10");
  g::ActionCode = 0;
  MESSAGES();
  EXPECT_EQ(term_->beeps(), 1);
  EXPECT_EQ(text(term_->screenAtKey(keyCount(typed) + 2), mesRow(3), mesCol(16), 6), "THEIRS");
  const auto all = messages();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].REMIT.str(), "AGAIN");
  EXPECT_EQ(all[0].THANKS.str(), "THEIR THANKS");
}

TEST_F(SingleRecordFormTest, PrinterCodesAreKeptExactlyAsTyped) {
  storePrinter("XXXXXXXXXXR2", "MYVIEW", "S");
  struct Row {
    const char* id;
    const char* keys;
    const char* codes;  // bold on | bold off | compressed on | compressed off | reset
  };
  const Row rows[] = {
      // Cursor order: bold on, compressed on, reset, bold off, compressed off; Enter on the
      // last one saves at once.
      {"plain letters, case kept", "\"Eb\" Enter \"c1\" Enter \"@x\" Enter \"F \" Enter \"~!\" Enter",
       "Eb|F |c1|~!|@x"},
      {"characters of the upper half", "\"é▒\" Enter \"ÇÑ\" Enter \"½■\" Enter \"°·\" Enter \"σ∞\" Enter",
       "\x82\xB1|\xF8\xFA|\x80\xA5|\xE5\xEC|\xAB\xFE"},
      {"a leading blank is kept", "\" A\" Enter \" B\" Enter \" C\" Enter \" D\" Enter \" E\" Enter", " A| D| B| E| C"},
      {"control bytes as their glyphs and as Ctrl and a letter",
       "\"←E\" Enter Ctrl-O Enter \"←@\" Enter \"←F\" Enter Ctrl-R \"☺\" Enter",
       "\x1B"
       "E|\x1B"
       "F|\x0F |\x12\x01|\x1B@"},
      {"blanked codes", "\"  \" Enter \"  \" Enter \"  \" Enter \"  \" Enter \"  \" Enter", "  |  |  |  |  "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    keys(r.keys);
    g::ActionCode = 0;
    PRINT_CODES();
    EXPECT_EQ(g::ActionCode, 2) << "Enter on compressed off saved and returned";
    EXPECT_EQ(term_->script().extraKeys(), 0);
    const auto all = printers();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(codes(all[0]), r.codes);
    EXPECT_EQ(offTheForm(all[0]), "R2|MYVIEW  |S") << "the fields not on the form keep their values";
  }
}

TEST_F(SingleRecordFormTest, TheFieldsOffTheFormKeepEveryByte) {
  // Another program of the system may keep bytes in the codes that no key types: NUL, 0xFF.
  // A save from this form writes them back exactly, on the form and off it.
  storePrinter("AABBCCDDEEFF", "VIEW", "M");
  {
    Station<data::PrinterRecord> other(data::PRI_FILE);
    other.file().setPhysical();
    other.file().next();
    ASSERT_EQ(rt::errorCode(), 0);
    other.record.BOLD1.set(std::string("\x00\x1B", 2));
    other.record.COMP1.set(std::string("\xFF\x0F", 2));
    other.record.RESET2.set(std::string("\x00\xFF", 2));
    other.record.VIEWER.set(std::string("V\x00\xFFW", 4));
    other.file().put();
    ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
  }
  keys("Enter Enter Enter \"1B\" Enter Enter");
  g::ActionCode = 0;
  PRINT_CODES();
  const auto all = printers();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(std::string(all[0].BOLD1.raw()), std::string("\x00\x1B", 2));
  EXPECT_EQ(std::string(all[0].COMP1.raw()), std::string("\xFF\x0F", 2));
  EXPECT_EQ(std::string(all[0].BOLD2.raw()), "1B");
  EXPECT_EQ(std::string(all[0].RESET2.raw()), std::string("\x00\xFF", 2));
  EXPECT_EQ(std::string(all[0].VIEWER.raw()).substr(0, 4), std::string("V\x00\xFFW", 4));
}

TEST_F(SingleRecordFormTest, ControlBytesStayOutOfTheMessages) {
  // Only the printer codes take control bytes: the message texts ignore their keys.
  storeMessages("OLD", "THANKS");
  keys("\"A←B\" Ctrl-O \"C\" F10");
  g::ActionCode = 0;
  MESSAGES();
  EXPECT_EQ(messages().at(0).REMIT.str(), "ABC");
}

TEST_P(SingleRecordFormStations, ThePrinterRecordChangedByBothStations) {
  storePrinter("AABBCCDDEE");
  g::ActionCode = 2;  // after an earlier save: the change check applies
  const std::string typed = "\"11\" Enter \"22\"";
  keysWithStation(
      typed, [] { storePrinter("ZZYYXXWWVV"); }, "F10 Ctrl-Esc Ctrl-Esc");
  PRINT_CODES();
  EXPECT_EQ(term_->beeps(), 1) << "the refusal beeps; there is no message line";
  const rt::Screen& after = term_->screenAtKey(keyCount(typed) + 2);
  EXPECT_EQ(text(after, priRow(2), priCol(15), 2), "ZZ") << "the other station's codes shown";
  EXPECT_EQ(g::ActionCode, 2);
  auto all = printers();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(codes(all[0]), "ZZ|YY|XX|WW|VV");

  // Saving again over the version now shown writes the operator's codes.
  keys("\"11\" Enter \"22\" Enter Enter Enter Enter");
  PRINT_CODES();
  all = printers();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(codes(all[0]), "11|YY|22|WW|VV");
}

ON_EACH_BACKEND(SingleRecordFormStations);

}  // namespace
}  // namespace formtest
