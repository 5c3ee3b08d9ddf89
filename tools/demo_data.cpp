/*
 * Makes the demo data set in two stages. Projects and work entries are first planned in memory,
 * and the sums drawn from the entries (project totals, each client's last work and balance) are
 * gathered on the way; then the files are written one after another and their records counted.
 * Random choices come from one generator with a fixed seed, and dates are set relative to today,
 * so the order of the steps is part of the result. The first failure stops the run.
 */
#include "tools/demo_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/files.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "tools/demo_names.h"
#include "tools/owner_access.h"

namespace hwdata {

namespace {

// A fixed-seed generator whose sequence is the same on every platform (the standard
// distributions are not), so the demo data set is the same on every run.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // SplitMix64: the state moves on by a fixed step and a mixed copy is returned. Every draw uses
  // up one number, so a draw added, dropped or moved changes the choices after it.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // From low to high inclusive.
  int between(int low, int high) { return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1)); }
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  uint64_t state_;
};

constexpr uint64_t Seed = 0x484F555257495345ull;

// Day 1 (January 1, 1801) was a Thursday.
bool workingDay(int32_t day) { return (day + 2) % 7 < 5; }

struct Project {
  std::string code;
  std::string client;
  const demo::ProjectKind* kind;
  int rate;           // whole dollars an hour
  bool archived;      // finished: its entries are in the archive
  bool onHold;        // no work in the last half year
  int64_t total = 0;  // cents
};

struct Entry {
  // Index into projects_, so that list must keep its order once entries are planned.
  size_t project;
  int32_t date;
  int quarters;  // hours in quarter hours
  int job;
  int32_t entered;  // the day it was typed in: decides its place in the file
};

// Closes the twelve files on every way out.
class CloseAll {
 public:
  CloseAll() = default;
  ~CloseAll() {
    for (const data::FileEntry& entry : data::allFiles()) entry.file->close();
  }
  CloseAll(const CloseAll&) = delete;
  CloseAll& operator=(const CloseAll&) = delete;
};

class Maker {
 public:
  Maker(std::vector<std::string>& summary, std::vector<std::string>& errors)
      : summary_(summary), errors_(errors), today_(rt::today()) {}

  bool run(int passwordFd) {
    CloseAll closer;
    for (const data::FileEntry& entry : data::allFiles()) {
      entry.file->create();
      if (!ok(*entry.file, "creating it")) return false;
    }
    // The plans come first because writeProjects needs the totals and writeClients the last work
    // and balances, which are complete only when every entry is planned. Entries in turn pick from
    // the planned projects.
    planProjects();
    planEntries();
    return writeStatuses() && writeTerms() && writeMessages() && writePrinter() && writeClients() && writeProjects() &&
           writeLog() && writeArchive() && writeOwner(passwordFd) && countAll();
  }

 private:
  // Looks at the error state of the last data-file call, so it must follow that call directly.
  // Adds one line to errors_ on failure.
  bool ok(rt::DataFile& file, const char* doing) {
    if (rt::errorCode() == rt::err::None) return true;
    errors_.push_back(std::string(file.layout().fileName) + ": " + doing + ": " + rt::errorText() + " (error " +
                      std::to_string(rt::errorCode()) + ")");
    return false;
  }

  bool add(rt::DataFile& file) {
    file.add();
    return ok(file, "adding a record");
  }

  bool flush(rt::DataFile& file) {
    file.flush();
    return ok(file, "committing");
  }

  void planProjects() {
    auto clients = demo::clients();
    auto kinds = demo::projectKinds();
    for (size_t i = 0; i < clients.size(); ++i) {
      const demo::ClientSeed& c = clients[i];
      const std::string status = c.status;
      const int count = demo::projectCount(i);
      // A client code starting with ABC gives ABC101, ABC102 and so on. Clients whose codes begin
      // with the same three characters would get the same project codes.
      const std::string stem = std::string(c.code).substr(0, 3);
      for (int p = 0; p < count; ++p) {
        Project project;
        project.code = stem + std::to_string(101 + p);
        project.client = c.code;
        project.kind = &kinds[static_cast<size_t>(rng_.between(0, static_cast<int>(kinds.size()) - 1))];
        project.rate = c.rate + (rng_.chance(30) ? 5 * rng_.between(1, 3) : 0);
        // Clients that left had their work archived; active clients with three projects
        // finished the first one.
        project.archived = status == "CLOSED" || status == "INACTI" || (count == 3 && p == 0);
        project.onHold = status == "HOLD";
        projects_.push_back(project);
      }
    }
  }

  Entry makeEntry(size_t project, int32_t date) {
    Entry e;
    e.project = project;
    e.date = date;
    e.quarters = rng_.between(1, 32);
    e.job = rng_.between(0, projects_[project].kind->jobCount - 1);
    // Most entries are typed in on the day; some a few days late.
    e.entered = date + (rng_.chance(8) ? rng_.between(1, 10) : 0);
    // A quarter hour is 25 hundredths of an hour, so the product with whole dollars is in cents: 6
    // quarters at 60 dollars add 25 * 6 * 60 = 9000, or 90.00. Each call adds to the total, so an
    // entry made here must also be stored.
    projects_[project].total += 25LL * e.quarters * projects_[project].rate;
    return e;
  }

  int32_t workingDayBetween(int32_t first, int32_t last) {
    for (;;) {
      int32_t day = first + rng_.between(0, last - first);
      // Day 1, a Thursday, gives (1 + 2) % 7 = 3 and is taken; day 3, a Saturday, gives 5 and is
      // drawn again. The range must hold a working day, or the loop would not end.
      if (workingDay(day)) return day;
    }
  }

  void planEntries() {
    const int32_t first = today_ - demo::SpanDays;
    const int32_t yesterday = today_ - 1;
    std::vector<size_t> open, held, archived;
    for (size_t p = 0; p < projects_.size(); ++p) {
      if (projects_[p].archived)
        archived.push_back(p);
      else if (projects_[p].onHold)
        held.push_back(p);
      else
        open.push_back(p);
    }
    // The list must not be empty: between(0, -1) would take a remainder by zero. Only held is
    // tested before use, so the demo clients must give at least one open and one archived project.
    auto pick = [&](const std::vector<size_t>& from) {
      return from[static_cast<size_t>(rng_.between(0, static_cast<int>(from.size()) - 1))];
    };
    for (int i = 0; i < demo::LogEntriesCount; ++i) {
      int32_t date = workingDayBetween(first, yesterday);
      // Projects on hold get work only if it is more than 180 days old, and then about one time in
      // twenty. The draw is made only when the first two tests pass.
      bool useHeld = !held.empty() && date < today_ - 180 && rng_.chance(5);
      log_.push_back(makeEntry(useHeld ? pick(held) : pick(open), date));
    }
    // Archived work was done in the first year of the span.
    for (int i = 0; i < demo::ArchiveEntriesCount; ++i)
      archive_.push_back(makeEntry(pick(archived), workingDayBetween(first, first + 364)));
    // Sorted by the day of typing, so late entries stand after newer work. Stable, so that entries
    // equal in both days keep the order they were drawn in and the file does not depend on the
    // library's sort.
    std::stable_sort(log_.begin(), log_.end(), [](const Entry& a, const Entry& b) {
      return a.entered != b.entered ? a.entered < b.entered : a.date < b.date;
    });
    // The archive run moves a project's entries together, in date order.
    std::stable_sort(archive_.begin(), archive_.end(), [](const Entry& a, const Entry& b) {
      return a.project != b.project ? a.project < b.project : a.date < b.date;
    });
    // Only the log counts here. A client whose work is all in the archive gets no entry in either
    // map; writeClients then draws a last contact and sets the balance to 0.
    for (const Entry& e : log_) {
      const std::string& client = projects_[e.project].client;
      lastWork_[client] = std::max(lastWork_[client], e.date);
      // Billed but not yet paid: printed work of the last two months.
      if (e.date >= today_ - 60 && e.date < today_ - demo::UnprintedDays)
        balance_[client] += 25LL * e.quarters * projects_[e.project].rate;
    }
  }

  bool writeStatuses() {
    rt::DataFile& file = data::STA_FILE;
    // stream() buffers the additions and flush() at the end commits them. clear() before each
    // record keeps values of the one before out of it.
    file.stream();
    for (const demo::StatusSeed& s : demo::statuses()) {
      file.clear();
      data::STA.STATUS.set(s.code);
      if (!add(file)) return false;
    }
    return flush(file);
  }

  bool writeTerms() {
    rt::DataFile& file = data::TER_FILE;
    file.stream();
    for (const demo::TermsSeed& t : demo::terms()) {
      file.clear();
      data::TER.TERM.set(t.code);
      data::TER.DESCRIPTION.set(t.description);
      if (!add(file)) return false;
    }
    return flush(file);
  }

  bool writeMessages() {
    data::MES_FILE.clear();
    data::MES.REMIT.set("Remit to: PO Box 417");
    data::MES.THANKS.set("Thank you for your business!");
    return add(data::MES_FILE);
  }

  // Control codes of the common dot-matrix printers: ESC E / ESC F bold, SI / DC2
  // compressed, ESC @ reset.
  bool writePrinter() {
    data::PRI_FILE.clear();
    // The string is in two parts because E and F are hexadecimal digits: written as one, \x1BE
    // would be read as a single escape.
    data::PRI.BOLD1.set(
        "\x1B"
        "E");
    data::PRI.BOLD2.set(
        "\x1B"
        "F");
    data::PRI.COMP1.set("\x0F");
    data::PRI.COMP2.set("\x12");
    data::PRI.RESET1.set(
        "\x1B"
        "@");
    data::PRI.SINGLEMULTI.set("S");
    return add(data::PRI_FILE);
  }

  bool writeClients() {
    rt::DataFile& file = data::CLI_FILE;
    file.stream();
    auto clients = demo::clients();
    for (size_t i = 0; i < clients.size(); ++i) {
      const demo::ClientSeed& c = clients[i];
      file.clear();
      // Spaces over the whole buffer, so that a short memo does not keep the end of the last
      // client's longer one.
      std::memset(data::CLI_MEMO, ' ', sizeof data::CLI_MEMO);
      data::ClientRecord& r = data::CLI;
      r.CODE.set(c.code);
      r.NAME.set(c.name);
      r.AC.set(c.areaCode);
      r.PHONE_NUMB.set(5550100 + static_cast<int64_t>(i));
      r.STREET.set(c.street);
      r.ADDRESS2.set(c.address2);
      r.CITY.set(c.city);
      r.STATE.set(c.state);
      r.ZIP.set(c.zip);
      r.ZIP4.set(c.zip4);
      r.STATUS.set(c.status);
      auto last = lastWork_.find(c.code);
      int32_t lastContact = last != lastWork_.end() ? last->second : today_ - rng_.between(3, 90);
      r.LASTDTE.set(lastContact);
      // A third are not to be called back, a third are overdue, a third are due ahead.
      int32_t callback = 0;
      if (i % 3 == 1) callback = today_ - rng_.between(1, 30);
      if (i % 3 == 2) callback = today_ + rng_.between(1, 60);
      r.CALLBACK.set(callback);
      r.ATTENTION.set(c.attention);
      r.RATE.set(c.rate * 100LL);
      r.TERMS.set(c.terms);
      auto owed = balance_.find(c.code);
      r.BALANCE.set(owed != balance_.end() ? owed->second : 0);
      r.TAX_ID.set(rng_.chance(70) ? rng_.between(100000000, 999999999) : 0);
      const size_t memoLength = std::strlen(c.memo);
      // Copied without its ending zero; the rest stays spaces. The text must fit in CLI_MEMO, as
      // nothing here cuts it.
      std::memcpy(data::CLI_MEMO, c.memo, memoLength);
      if (!add(file)) return false;
    }
    return flush(file);
  }

  bool writeProjects() {
    rt::DataFile& file = data::PRJ_FILE;
    file.stream();
    for (const Project& p : projects_) {
      file.clear();
      data::ProjectRecord& r = data::PRJ;
      r.CODE.set(p.code);
      r.DESCRIPTION.set(p.kind->description);
      r.CLIENT.set(p.client);
      r.RATE.set(p.rate * 100LL);
      // Equals the sum of TOTAL over the project's entries in the log or archive, since makeEntry
      // and fillEntry use the same product.
      r.TOTAL.set(p.total);
      // The first of three projects of a client on hold is both archived and onHold; archived wins
      // here as it does in planEntries.
      r.STATUS.set(p.archived ? "CLOSED" : p.onHold ? "ON HOLD" : "OPEN");
      if (rng_.chance(50)) r.REFER.set("PO " + std::to_string(rng_.between(1000, 9999)));
      if (!add(file)) return false;
    }
    return flush(file);
  }

  // Fills the fields that log and archive entries share; the callers set the print status.
  template <class Rec>
  void fillEntry(Rec& r, const Entry& e) {
    const Project& p = projects_[e.project];
    r.PROJECT.set(p.code);
    r.CLIENT.set(p.client);
    r.DATE.set(e.date);
    r.HOURS.set(25LL * e.quarters);
    r.JOB.set(p.kind->jobs[e.job]);
    r.RATE.set(p.rate * 100LL);
    // Hours are quarter hours and rates whole dollars, so the total is exact in cents.
    r.TOTAL.set(25LL * e.quarters * p.rate);
  }

  bool writeLog() {
    rt::DataFile& file = data::LOG_FILE;
    file.stream();
    for (const Entry& e : log_) {
      file.clear();
      fillEntry(data::LOG, e);
      const bool unprinted = e.date >= today_ - demo::UnprintedDays;
      data::LOG.STATUS.set(unprinted ? "N" : "Y");
      // Only printed work can be posted, and only when more than 30 days old: work of exactly 30
      // days ago is still N.
      data::LOG.POSTED.set(!unprinted && e.date < today_ - 30 ? "Y" : "N");
      if (!add(file)) return false;
    }
    return flush(file);
  }

  bool writeArchive() {
    rt::DataFile& file = data::ARC_FILE;
    file.stream();
    for (const Entry& e : archive_) {
      file.clear();
      fillEntry(data::ARC, e);
      data::ARC.STATUS.set("Y");
      if (!add(file)) return false;
    }
    return flush(file);
  }

  bool writeOwner(int passwordFd) {
    // Without a descriptor the owner file stays empty and no password is asked for.
    if (passwordFd < 0) return true;
    rt::DataFile& file = data::OWN_FILE;
    std::string error;
    if (!unlockOwnedFile(file, passwordFd, true, error)) {
      errors_.push_back(std::string(file.layout().fileName) + ": " + error);
      return false;
    }
    file.clear();
    data::OwnerRecord& r = data::OWN;
    r.NAME.set("Pat Morrow");
    r.COMPANY.set("Morrow Computer Services");
    r.ADDRESS.set("118 Birch Lane");
    r.CITY.set("Burlington");
    r.STATE.set("VT");
    r.ZIP.set(5401.0);
    r.TITLE.set("Computer consulting, programming and support");
    r.SM.set("S");
    return add(file);
  }

  // Reads the counts back from the files, so the summary says what is really there.
  bool countAll() {
    const std::map<std::string, int> expected = {
        {"CLIENTS.DAT", demo::ClientsCount},
        {"PROJECTS.DAT", demo::ProjectsCount},
        {"STATUS.DAT", demo::StatusesCount},
        {"TERMS.DAT", demo::TermsCount},
        {"LOG.DAT", demo::LogEntriesCount},
        {"ARCHIVE.DAT", demo::ArchiveEntriesCount},
        {"MESSAGES.DAT", 1},
        {"PRINTER.DAT", 1},
    };
    for (const data::FileEntry& entry : data::allFiles()) {
      rt::DataFile& file = *entry.file;
      const int32_t count = file.records();
      if (!ok(file, "counting its records")) return false;
      auto it = expected.find(file.layout().fileName);
      if (it != expected.end() && it->second != count) {
        errors_.push_back(std::string(file.layout().fileName) + ": " + std::to_string(count) +
                          " records were made instead of " + std::to_string(it->second));
        return false;
      }
      summary_.push_back(std::string(file.layout().fileName) + ": " + std::to_string(count) +
                         (count == 1 ? " record" : " records"));
    }
    return true;
  }

  std::vector<std::string>& summary_;
  std::vector<std::string>& errors_;
  // Taken once, so all dates agree even when the run passes midnight.
  const int32_t today_;
  Rng rng_{Seed};
  std::vector<Project> projects_;
  std::vector<Entry> log_;
  std::vector<Entry> archive_;
  std::map<std::string, int32_t> lastWork_;
  std::map<std::string, int64_t> balance_;
};

}  // namespace

// Expects each file's directory to be set already and the old files gone, as runDemo sees to. On
// failure the files made so far stay.
bool makeDemoData(int passwordFd, std::vector<std::string>& summary, std::vector<std::string>& errors) {
  Maker maker(summary, errors);
  return maker.run(passwordFd);
}

}  // namespace hwdata
