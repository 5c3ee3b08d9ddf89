// The browse-table engine: runs one table (browse_table.h) from entry to return. A Run owns
// the table's window, fields and page table; all of them go when runTable returns, on every
// path. File errors that are not expected are reported through CHKERR and the table goes on;
// a vanished record (35) shows "Record was Deleted!" and the first page.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browse/browse_table.h"
#include "runtime/base/memtable.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/window.h"

namespace browse {

// Runs the table: browse mode, or lookup mode when the action code is 4 on entry. On return
// the action code is 0 after a pick in lookup mode (the record buffer then holds the picked
// record), otherwise the value it had on entry.
void runTable(const Table& table);

// What the engine did to the file, counted from the table's entry: the measure of the
// page-table discipline (a one-row move reads one record, a page move at most a page).
struct Counters {
  long reads = 0;         // records read: next, previous, get by number
  long skipped = 0;       // records moved over by a skip
  long endLookups = 0;    // times the first and last records were looked up
  long countQueries = 0;  // times the record count was asked for
  long repositions = 0;   // times the locator positioned the key
};

// One row of the page: the column values as they were read, the key value, the record number.
struct PageEntry {
  int32_t recordNumber = 0;
  std::string columns;   // the columns' bytes, in column order
  std::string keyValue;  // the key components' bytes, in key order
  std::string computed;  // the computed column's text
};

// The state of one run. Hooks and observers reach the table through it.
class Run {
 public:
  enum class Got : uint8_t { Ok, Vanished, Failed };

  explicit Run(const Table& table);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  void execute();

  // --- For hooks ---
  const Table& table() const { return t_; }
  rt::Window& window() { return *window_; }
  bool lookupMode() const { return entryAction_ == 4; }
  int field() const { return field_; }  // field of the last accept (3: the table field)
  static constexpr int TableField = 3;
  // Reads the selected row's record by its number into the buffer. Vanished: error 35 (the
  // record is gone), not reported; Failed: no such row or another error, reported.
  Got getSelected();
  // As getSelected, and on failure "Record was Deleted!" and the first page; true when read.
  bool getSelectedOrShowDeleted();
  // Takes the computed column of the selected row anew and paints the row.
  void refreshRow();
  // Rebuilds the page from the position of its first row, the bar on the same row.
  void samePage();
  void firstPage();

  // --- For observers (tests) ---
  int selectedRow() const { return selected_; }
  size_t rowCount() const { return page_.count(); }
  int32_t rowRecord(size_t row) const;  // 0 when the row shows no record
  const Counters& counters() const { return counters_; }
  std::string_view locatorText() const { return std::string_view(locText_).substr(0, locLen_); }
  int32_t firstRecord() const { return firstRec_; }
  int32_t lastRecord() const { return lastRec_; }

 private:
  // Main loop (browse_engine.cpp).
  void entry();
  bool pass();  // false: leave
  void alertKeys();
  void showMarks();
  bool tableField(int key);
  bool keyAction(int key);
  struct Command;
  static const Command Commands[];
  bool insertAction(int key);
  bool changeAction(int key);
  bool deleteAction(int key);
  bool copyAction(int key);
  bool repeatAction(int key);
  bool downAction(int key);
  bool pageDownAction(int key);
  bool lastPageAction(int key);
  bool upAction(int key);
  bool pageUpAction(int key);
  bool firstPageAction(int key);
  void emptyTable();
  void add();
  void callForm();
  void notAllowed(std::string_view text);
  bool hotKey(int key, bool beforeLocator, bool& leave);

  // Page routines (browse_pages.cpp).
  bool keyWaiting();
  bool readNext();
  bool readPrevious();
  bool fillNext();
  bool fillPrevious();
  bool showPage();
  void lastPage();
  void nextPage();
  void previousPage();
  void stepForward();
  void stepBack();
  void refind();
  // Which end of the key the page was just read from: that end's record is its row, and a
  // page that is not full holds both ends.
  enum class PageFrom : uint8_t { Elsewhere, Start, End };
  void refreshEnds(PageFrom from = PageFrom::Elsewhere);
  void skipBack(int n);
  void positionStart();
  void positionEnd();
  void takeRange();
  bool inRange() const;
  PageEntry entryFromBuffer();
  void putKeyValue(const PageEntry& e);
  void paintRow(int row, const PageEntry& e);
  void blankRow(int row);
  void clearArea();
  int clampedRow(int row) const;
  void checkInvariants() const;

  // Locator (browse_locator.cpp).
  int locator(int key);
  void applyLocatorKey(int key);
  void showLocator();
  void convertLocator();

  const Table& t_;
  rt::DataFile& file_;
  std::unique_ptr<rt::Window> window_;
  std::unique_ptr<rt::Fields> fields_;
  rt::MemoryTable<PageEntry> page_;

  int16_t entryAction_ = 0;
  int selected_ = 1;
  int32_t target_ = 0;
  int32_t firstRec_ = -1, lastRec_ = -1;
  int32_t endsCount_ = 0;
  std::string locText_;
  int locLen_ = 0;
  bool typing_ = false;
  bool recordsPresent_ = true;
  bool tableReached_ = false;  // the table field has been accepted once
  bool picked_ = false;
  std::string savedRecord_;
  std::string rangeValue_;  // the range's key components, as `range.set` gives them
  int lastKey_ = 0;
  int field_ = 0;
  Counters counters_;
};

// Called at every pass of the main loop just before the table field is accepted (tests watch
// the page, the bar and the counters through it). Empty: nothing is called.
void setPassObserver(std::function<void(const Run&)> observer);

}  // namespace browse
