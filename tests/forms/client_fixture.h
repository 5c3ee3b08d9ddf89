// Fixture of the client screens (the call list and the client form): the shared screen
// fixture with CLIENTS.DAT, STATUS.DAT and TERMS.DAT created and shared, multi-user mode, F10
// and F2 as extra keys, today fixed, and the window geometry of both screens.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/files.h"
#include "runtime/term/screen.h"
#include "tests/support/screen_test.h"
#include "tests/support/station.h"

namespace clienttest {

using support::Station;

// The form's window opens at screen row 3, column 3; the call list's at row 12, column 14.
constexpr int formRow(int r) { return 2 + r; }
constexpr int formCol(int c) { return 2 + c; }
constexpr int listRow(int r) { return 11 + r; }
constexpr int listCol(int c) { return 13 + c; }

struct ClientSeed {
  std::string_view code;
  std::string_view name = "";
  int32_t callback = 0;
  std::string_view status = "";
  std::string_view terms = "";
  std::string_view notes = "";
  int32_t lastContact = 0;
  int64_t balanceCents = 0;  // the balance owed, kept by the receivables program
};

class ClientTest : public support::ScreenTest {
 protected:
  ClientTest() : ScreenTest("sundry-clients-") {}
  void SetUp() override;

  static int32_t today();  // the fixed today of these tests

  // Adds a client (its notes padded to the memo's 300 characters); returns its number.
  int32_t addClient(const ClientSeed& seed);
  void addStatuses(std::vector<std::string_view> codes);
  void addTerms(std::vector<std::string_view> terms);
  // Reads client `n` into the buffers, as the call list does before it calls the form.
  void readClient(int32_t n);
  // Client `n` as another program reads it: found, record and notes (trailing blanks kept).
  struct Stored {
    bool found = false;
    data::ClientRecord record{};
    std::string notes;
  };
  Stored stored(int32_t n);

  // The form's message line, without its centring blanks.
  static std::string formMessage(const rt::Screen& s);
  static std::string fieldText(const rt::Screen& s, int row, int col, int width) {
    return text(s, formRow(row), formCol(col), width);
  }
  static bool formOpen(const rt::Screen& s) { return text(s, formRow(1), formCol(30), 20) == " CLIENT INFORMATION "; }
  // The text of the message window (screen row 25), without its centring blanks.
  static std::string pauseMessage(const rt::Screen& s);
};

}  // namespace clienttest
