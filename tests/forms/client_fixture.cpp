/*
 * Prepares the files, the clock and the settings for the client screens, and gives tests helpers
 * to add records and read back what was stored. SetUp must run first, since the add helpers write
 * to the three files it creates. They fill the shared record buffers, while stored() takes its
 * result from a separate station, so a test can tell saved data from data only held in memory.
 */
#include "tests/forms/client_fixture.h"

#include <cstring>

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/base/values.h"
#include "runtime/term/keys.h"
#include "shell/extra_keys.h"
#include "shell/globals.h"

namespace clienttest {

namespace {
// A line of blanks gives an empty string. The npos test is needed because substr(npos) would
// throw.
std::string trimmed(const std::string& line) {
  const std::string clipped = rt::clip(line);
  const size_t start = clipped.find_first_not_of(' ');
  return start == std::string::npos ? "" : clipped.substr(start);
}
}  // namespace

void ClientTest::SetUp() {
  ScreenTest::SetUp();
  // A fatal assertion in the base SetUp only returns from that function, so the failure has to be
  // tested here.
  if (HasFatalFailure()) return;
  EXTRAKEYS_(static_cast<int16_t>(rt::key::F10), static_cast<int16_t>(rt::key::F2));
  g::SingleMulti_ = "M";
  rt::setFixedClock(today(), 0);
  support::createShared(data::CLI_FILE);
  support::createShared(data::STA_FILE);
  support::createShared(data::TER_FILE);
}

int32_t ClientTest::today() { return rt::dayNumber(2026, 12, 24); }

int32_t ClientTest::addClient(const ClientSeed& seed) {
  // Clearing comes first so that seed values do not mix with the previous record.
  data::CLI_FILE.clear();
  data::CLI.CODE.set(seed.code);
  data::CLI.NAME.set(seed.name);
  data::CLI.CALLBACK.set(seed.callback);
  data::CLI.STATUS.set(seed.status);
  data::CLI.TERMS.set(seed.terms);
  data::CLI.LASTDTE.set(seed.lastContact);
  data::CLI.BALANCE.set(seed.balanceCents);
  // Copies at most the size of the memo buffer, so longer notes are cut at its end.
  std::memcpy(data::CLI_MEMO, seed.notes.data(), std::min(seed.notes.size(), sizeof data::CLI_MEMO));
  data::CLI_FILE.add();
  EXPECT_EQ(rt::errorCode(), 0) << seed.code << ": " << rt::errorText();
  // Taken before the calls below move the file off the new record.
  const int32_t n = data::CLI_FILE.pointer();
  data::CLI_FILE.clear();
  data::CLI_FILE.get(int32_t{0});
  return n;
}

void ClientTest::addStatuses(std::vector<std::string_view> codes) {
  for (std::string_view code : codes) {
    data::STA_FILE.clear();
    data::STA.STATUS.set(code);
    data::STA_FILE.add();
    EXPECT_EQ(rt::errorCode(), 0) << code << ": " << rt::errorText();
  }
  data::STA_FILE.get(int32_t{0});
}

void ClientTest::addTerms(std::vector<std::string_view> terms) {
  for (std::string_view term : terms) {
    data::TER_FILE.clear();
    data::TER.TERM.set(term);
    // A full term of 7 characters gives 6 + 7 = 13, within the 25 of the description.
    data::TER.DESCRIPTION.set(std::string("Terms ") + std::string(term));
    data::TER_FILE.add();
    EXPECT_EQ(rt::errorCode(), 0) << term << ": " << rt::errorText();
  }
  data::TER_FILE.get(int32_t{0});
}

void ClientTest::readClient(int32_t n) {
  data::CLI_FILE.get(n);
  // A failure here leaves only this helper; the calling test goes on.
  ASSERT_EQ(rt::errorCode(), 0) << rt::errorText();
}

ClientTest::Stored ClientTest::stored(int32_t n) {
  // The result comes from the station's own record and memo, not from data::CLI.
  Station<data::ClientRecord> reader(data::CLI_FILE);
  Stored out;
  reader.file().get(n);
  // On failure the record stays zeroed and the notes empty, so callers check found first.
  out.found = rt::errorCode() == 0;
  if (out.found) {
    out.record = reader.record;
    out.notes.assign(reader.memo.begin(), reader.memo.end());
  }
  return out;
}

std::string ClientTest::formMessage(const rt::Screen& s) { return trimmed(text(s, formRow(21), formCol(24), 30)); }

std::string ClientTest::pauseMessage(const rt::Screen& s) { return trimmed(text(s, 25, 1, 80)); }

}  // namespace clienttest
