// The whole program under random key scripts: the real main procedure on the script terminal,
// over a copy of the demo data set, with sibling stand-ins that end as they please and a
// second station changing the log and the clients meanwhile. After each script every data
// file must pass SQLite's integrity check, no entry may stand in both the log and the archive,
// and the data tool's check must find nothing.
//
// Not a libFuzzer target: the program ends itself (GODOS, exitProgram), runs siblings, and
// keeps its state in globals for the run, so each script runs in programs of its own, started
// afresh; what matters is that a kept script replays the same keys on the same data set (the
// clock is fixed by the script, the demo data made from it). Only the second station's timing
// is not replayed: it runs beside the program as another station would.
//
//   fuzz_program replay FILE|DIR...       every kept script (*.keys); exit 1 when one fails
//   fuzz_program fuzz [options]           random scripts until a number of keys or a time
//       --seed N --keys N --seconds N --jobs N --kept DIR --work DIR --min N --max N
//   fuzz_program script SEED KEYS         one script of the generator on standard output
//   fuzz_program run SCRIPT FROM USED     (inner) the program in the current directory
//   fuzz_program station SEED             (inner) the second station in the current directory
//
// A script file: header lines "# name value..." (seed, today, rcvbl, tallyup, station,
// clock), then the keys in the script terminal's syntax (runtime/term/terminal_script.h).
// When the program ends before its keys do, it is started again on the same files with the
// keys after the last one it read, so a script of any length keeps the program busy.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_procedure.h"
#include "data/files.h"
#include "process/tag_set.h"
#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_script.h"
#include "shell/globals.h"
#include "tools/demo_data.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- script files

struct Script {
  std::map<std::string, std::string> header;  // name -> the rest of its line
  std::vector<std::string> tokens;            // one key name or one quoted text each
};

// The body split into the script terminal's tokens, quotes and escapes kept.
std::vector<std::string> splitTokens(std::string_view body) {
  std::vector<std::string> out;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < body.size()) {
    if (blank(body[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    if (body[i] == '"') {
      ++i;
      while (i < body.size() && body[i] != '"') i += (body[i] == '\\' && i + 1 < body.size()) ? 2 : 1;
      if (i < body.size()) ++i;
    } else {
      while (i < body.size() && !blank(body[i]) && body[i] != '"') ++i;
    }
    out.emplace_back(body.substr(start, i - start));
  }
  return out;
}

Script parseScript(const std::string& text) {
  Script s;
  std::istringstream in(text);
  std::string line, body;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      const std::string rest = line.substr(2);
      const size_t space = rest.find(' ');
      s.header[rest.substr(0, space)] = space == std::string::npos ? "" : rest.substr(space + 1);
    } else {
      body += line + "\n";
    }
  }
  s.tokens = splitTokens(body);
  return s;
}

std::string headerOr(const Script& s, const std::string& name, const std::string& otherwise) {
  const auto it = s.header.find(name);
  return it == s.header.end() ? otherwise : it->second;
}

int keyCount(const std::string& token) {
  std::vector<int> keys;
  std::string error;
  if (!rt::ScriptTerminal::parse(token, keys, error)) return -1;
  return static_cast<int>(keys.size());
}

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool writeWhole(const fs::path& path, const std::string& text, bool executable = false) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return !executable || ::chmod(path.c_str(), 0755) == 0;
}

// Today of a script: "yyyy-mm-dd".
int32_t dayOf(const std::string& text) {
  int y = 0, m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return 0;
  return rt::dayNumber(y, m, d);
}

// The clock of every run: nine in the morning of the script's day.
constexpr int32_t NineAm = 9 * 3600 * 100;
const char* const DefaultToday = "2026-06-15";

// ---------------------------------------------------------------- inner: the program

rt::ScriptTerminal* g_terminal = nullptr;
std::vector<int> g_tokenKeys;  // keys of each token fed, in order
size_t g_from = 0;
std::string g_usedPath;

// Where the next run starts: the first token not wholly read (a text read in part is left).
void writeUsed() {
  if (g_terminal == nullptr) return;
  size_t total = 0;
  for (int k : g_tokenKeys) total += static_cast<size_t>(k);
  const size_t read = total - std::min(total, g_terminal->pending());
  size_t next = g_from, sum = 0;
  for (int k : g_tokenKeys) {
    if (sum >= read) break;
    sum += static_cast<size_t>(k);
    ++next;
  }
  writeWhole(g_usedPath, std::to_string(next) + " " + std::to_string(read) + "\n");
}

int runInner(const char* scriptPath, const char* from, const char* usedPath) {
  const Script script = parseScript(readWhole(scriptPath));
  g_from = std::strtoul(from, nullptr, 10);
  g_usedPath = usedPath;
  std::string keys;
  for (size_t i = g_from; i < script.tokens.size(); ++i) {
    const int n = keyCount(script.tokens[i]);
    if (n < 0) {
      std::fprintf(stderr, "bad token %s\n", script.tokens[i].c_str());
      return 3;
    }
    g_tokenKeys.push_back(n);
    keys += script.tokens[i] + ' ';
  }
  rt::setFixedClock(dayOf(headerOr(script, "today", DefaultToday)), NineAm);
  // Reachable until the end, so that the count is written however the program ends.
  g_terminal = new rt::ScriptTerminal(keys);
  std::atexit(writeUsed);
  rt::setTerminal(g_terminal);
  SUNDRY();
  rt::setTerminal(nullptr);
  return 0;
}

// ---------------------------------------------------------------- inner: the second station

volatile sig_atomic_t g_stop = 0;
void onTerm(int) { g_stop = 1; }

// Entries the station adds carry numbers from here on, beyond the data set's own.
constexpr int32_t StationMarks = 5000000;

void markJob(rt::String<50>& job, int32_t mark) {
  char tail[16];
  std::snprintf(tail, sizeof tail, " #%07d", static_cast<int>(mark % 10000000));
  std::string text(job.view().substr(0, 50 - std::strlen(tail)));
  text.resize(50 - std::strlen(tail), ' ');
  job.set(text + tail);
}

int runStation(const char* seedText) {
  std::mt19937 rng(static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)));
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  struct sigaction term {};
  term.sa_handler = onTerm;
  sigemptyset(&term.sa_mask);
  sigaction(SIGTERM, &term, nullptr);
  int32_t nextMark = StationMarks;
  int done = 0;
  g::SingleMulti_ = "M";
  TAG_(tags::op::Open);
  while (g_stop == 0 && getppid() != 1) {
    ::usleep(static_cast<useconds_t>(5000 + below(60000)));
    const int op = below(10);
    if (op < 7) {
      rt::DataFile& f = data::LOG_FILE;
      f.share();
      if (rt::errorCode() != 0) continue;
      f.get(int32_t{1 + below(3400)});
      if (rt::errorCode() == 0) {
        if (op < 3) {
          markJob(data::LOG.JOB, nextMark++);
          data::LOG.POSTED.set(below(2) ? "N" : "Y");
          f.add();
        } else if (op < 5) {
          const int64_t hours = 25 * (1 + below(32));
          data::LOG.HOURS.set(hours);
          data::LOG.TOTAL.set(hours * data::LOG.RATE.get() / 100);
          f.put();
        } else {
          // As the program deletes an entry: its tag goes with it.
          const int32_t gone = f.pointer();
          f.remove();
          if (rt::errorCode() == 0) TAG_(tags::op::Untag, tags::LogTable, gone);
        }
        if (rt::errorCode() == 0) ++done;
      }
      f.close();
    } else {
      rt::DataFile& f = data::CLI_FILE;
      f.share();
      if (rt::errorCode() != 0) continue;
      f.get(int32_t{1 + below(50)});
      if (rt::errorCode() == 0) {
        if (op == 7) {
          char code[8];
          std::snprintf(code, sizeof code, "Z%05d", below(100000));
          data::CLI.CODE.set(code);
          data::CLI.NAME.set("Second Station Client");
          f.add();
        } else if (op == 8) {
          data::CLI.NAME.set(below(2) ? "Changed By The Other Station" : "Changed Again");
          data::CLI.PHONE_NUMB.set(below(9999999));
          f.put();
        } else {
          f.remove();
        }
        if (rt::errorCode() == 0) ++done;
      }
      f.close();
    }
  }
  std::fprintf(stderr, "station: %d changes\n", done);
  return 0;
}

// ---------------------------------------------------------------- the data set of the runs

// The demo data set of `day`, every entry of the log and the archive given a number at the
// end of its description, so that an entry can be followed wherever it goes.
bool makeTemplate(const fs::path& dir, int32_t day, std::string& why) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  const fs::path back = fs::current_path(ec);
  fs::current_path(dir, ec);
  if (ec) {
    why = "cannot enter " + dir.string();
    return false;
  }
  rt::setFixedClock(day, NineAm);
  std::vector<std::string> summary, errors;
  bool ok = hwdata::makeDemoData(-1, summary, errors);
  if (!ok) why = errors.empty() ? "demo data failed" : errors.front();
  int32_t mark = 1;
  for (rt::DataFile* f : {&data::LOG_FILE, &data::ARC_FILE}) {
    if (!ok) break;
    f->open();
    f->stream();  // a few commits, not one a record
    f->setPhysical();
    for (f->next(); rt::errorCode() == 0; f->next()) {
      markJob(f == &data::LOG_FILE ? data::LOG.JOB : data::ARC.JOB, mark++);
      f->put();
      if (rt::errorCode() != 0) break;
    }
    if (rt::errorCode() == 33) f->flush();
    f->close();
    if (rt::errorCode() != 0 && rt::errorCode() != 33) {
      why = "marking the entries: " + rt::errorText();
      ok = false;
    }
  }
  rt::setFixedClock(0, 0);
  fs::copy_file(SUNDRY_HELP_FILE, dir / "LOG.HLP", ec);
  fs::current_path(back, ec);
  return ok;
}

// A sibling stand-in as the header names it: missing, exit CODE, after MS CODE, interrupt
// (Ctrl-C to the whole group while it runs, as a terminal sends it), crash, unrunnable.
void placeSibling(const fs::path& dir, const std::string& name, const std::string& how) {
  const fs::path path = dir / name;
  std::istringstream in(how);
  std::string kind;
  int a = 0, b = 0;
  in >> kind >> a >> b;
  if (kind == "exit") {
    writeWhole(path, "#!/bin/sh\nexit " + std::to_string(a) + "\n", true);
  } else if (kind == "after") {
    char pause[32];
    std::snprintf(pause, sizeof pause, "%d.%03d", a / 1000, a % 1000);
    writeWhole(path, std::string("#!/bin/sh\nsleep ") + pause + "\nexit " + std::to_string(b) + "\n", true);
  } else if (kind == "interrupt") {
    writeWhole(path, "#!/bin/sh\ntrap 'exit 130' INT\nkill -INT 0\nsleep 0.01\nexit 0\n", true);
  } else if (kind == "crash") {
    writeWhole(path, "#!/bin/sh\nkill -SEGV $$\n", true);
  } else if (kind == "unrunnable") {
    writeWhole(path, "not a program\n", false);
  }
}

// ---------------------------------------------------------------- one script

struct Outcome {
  bool failed = false;
  std::string what;
  int64_t keys = 0;  // keys the program read
  int runs = 0;      // programs started
};

std::string self;  // this program's path, for the inner runs

pid_t spawnInner(const std::vector<std::string>& args, const fs::path& dir, const fs::path& log) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  if (::chdir(dir.c_str()) != 0) _exit(120);
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in < 0 || out < 0) _exit(121);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(self.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(self.c_str(), argv.data());
  _exit(122);
}

// Waits for `pid` up to `seconds`; -2 when it had to be killed (with its group).
int waitFor(pid_t pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2;
    }
    ::usleep(2000);
  }
}

std::string sanitizerReport(const std::string& log) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "ScriptTerminal:"}) {
    const size_t at = log.find(mark);
    if (at != std::string::npos) {
      const size_t start = log.rfind('\n', at);
      return log.substr(start == std::string::npos ? 0 : start + 1, 300);
    }
  }
  return {};
}

std::string integrityOf(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    result = "cannot be opened";
  } else {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        if (!result.empty()) result += "; ";
        result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      }
    } else {
      result = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return result;
}

// The numbers at the end of the entries' descriptions in one file (an entry the program
// copied counts twice).
bool marksOf(rt::DataFile& file, const rt::String<50>& job, const fs::path& dir, std::multiset<int32_t>& marks,
             std::string& why) {
  file.setDirectory(dir.string());
  file.share();
  if (rt::errorCode() != 0) {
    why = file.layout().fileName + std::string(" cannot be opened: ") + rt::errorText();
    return false;
  }
  file.setPhysical();
  for (file.next(); rt::errorCode() == 0; file.next()) {
    const std::string_view raw = job.raw();
    int mark = 0;
    if (raw.size() >= 9 && raw[raw.size() - 8] == '#' && std::sscanf(raw.data() + raw.size() - 7, "%7d", &mark) == 1)
      marks.insert(mark);
  }
  const bool ended = rt::errorCode() == 33;
  if (!ended) why = file.layout().fileName + std::string(" cannot be read: ") + rt::errorText();
  file.close();
  file.setDirectory("");
  return ended;
}

std::string checkFiles(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".DAT") continue;
    const std::string result = integrityOf(entry.path());
    if (result != "ok") return name + ": integrity check: " + result;
  }
  std::multiset<int32_t> log, archive;
  std::string why;
  if (!marksOf(data::LOG_FILE, data::LOG.JOB, dir, log, why) ||
      !marksOf(data::ARC_FILE, data::ARC.JOB, dir, archive, why))
    return why;
  for (int32_t m : log)
    if (archive.count(m) != 0) return "entry #" + std::to_string(m) + " is in both the log and the archive";
  // The data tool's own check, as an operator would run it.
  std::string output;
  const fs::path out = dir / ".." / "check.out";
  std::error_code ec;
  fs::remove(out, ec);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execl(SUNDRY_HWDATA, SUNDRY_HWDATA, "check", dir.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  const int code = waitFor(pid, 120);
  if (code == 0) return {};
  // Tags left on the numbers of deleted entries are a state the system lives with: deleting a
  // project's entries or archiving them leaves their tags, as another station's delete does,
  // and the tag table clears every tag when it is entered. Anything else is a finding.
  std::istringstream lines(readWhole(out));
  std::string line;
  bool onlyDeadTags = code == 1;
  while (std::getline(lines, line))
    if (!line.empty() && line.find(" of log entries that no longer exist") == std::string::npos) onlyDeadTags = false;
  if (!onlyDeadTags) return "hwdata check: exit " + std::to_string(code) + ": " + readWhole(out).substr(0, 400);
  return {};
}

Outcome runScript(const std::string& text, const fs::path& work, std::map<int32_t, fs::path>& templates) {
  Outcome o;
  const Script script = parseScript(text);
  const int32_t day = dayOf(headerOr(script, "today", DefaultToday));
  if (day == 0) return {true, "the script's today is no date", 0, 0};
  if (templates.count(day) == 0) {
    const fs::path t = work / ("template-" + std::to_string(day));
    std::string why;
    if (!makeTemplate(t, day, why)) return {true, "the data set could not be made: " + why, 0, 0};
    templates[day] = t;
  }
  const fs::path dir = work / "data";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::copy(templates[day], dir, fs::copy_options::recursive, ec);
  if (ec) return {true, "the data set could not be copied: " + ec.message(), 0, 0};
  const fs::path scriptPath = work / "script.keys";
  writeWhole(scriptPath, text);
  std::string ini = "SingleMulti = M\n";
  const std::string clock = headerOr(script, "clock", "0");
  ini += "DateSwitch = " + std::string(clock == "0" ? "0" : "1") + "\nTimeSwitch = " + (clock == "0" ? "0" : "1");
  ini += "\n";
  for (int port = 1; port <= 4; ++port) {
    const fs::path device = work / ("LPT" + std::to_string(port) + ".PRN");
    writeWhole(device, "");
    ini += "LPT" + std::to_string(port) + " = " + device.string() + "\n";
  }
  writeWhole(dir / "SUNDRY.INI", ini);
  placeSibling(dir, "RCVBL.EXE", headerOr(script, "rcvbl", "missing"));
  placeSibling(dir, "TALLYUP.EXE", headerOr(script, "tallyup", "missing"));

  const fs::path log = work / "program.log", stationLog = work / "station.log";
  fs::remove(log, ec);
  fs::remove(stationLog, ec);
  const std::string station = headerOr(script, "station", "none");
  const pid_t stationPid = station == "none" ? 0 : spawnInner({"station", station}, dir, stationLog);

  size_t from = 0;
  const fs::path used = work / "used";
  while (from < script.tokens.size() && !o.failed) {
    fs::remove(used, ec);
    const pid_t pid = spawnInner({"run", scriptPath.string(), std::to_string(from), used.string()}, dir, log);
    const int code = waitFor(pid, 300);
    ++o.runs;
    size_t next = 0;
    long long read = 0;
    if (std::FILE* f = std::fopen(used.c_str(), "r")) {
      if (std::fscanf(f, "%zu %lld", &next, &read) != 2) next = 0;
      std::fclose(f);
    }
    o.keys += read;
    const std::string report = sanitizerReport(readWhole(log));
    if (!report.empty()) {
      o = {true, "run " + std::to_string(o.runs) + " from token " + std::to_string(from) + ": " + report, o.keys,
           o.runs};
    } else if (code != 0) {
      o = {true,
           "run " + std::to_string(o.runs) + " from token " + std::to_string(from) + ": " +
               (code == -2 ? std::string("no end after 300 s") : "exit " + std::to_string(code)) + ": " +
               readWhole(log).substr(0, 300),
           o.keys, o.runs};
    }
    from = std::max(next, from + 1);
  }
  if (stationPid > 0) {
    ::kill(stationPid, SIGTERM);
    if (waitFor(stationPid, 60) != 0 && !o.failed)
      o = {true, "the second station: " + readWhole(stationLog), o.keys, o.runs};
  }
  if (!o.failed) {
    const std::string bad = checkFiles(dir);
    if (!bad.empty()) o = {true, bad, o.keys, o.runs};
  }
  return o;
}

// ---------------------------------------------------------------- the generator

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  // A script of about `keys` keys, its header first.
  std::string script(uint64_t seed, int keys) {
    std::string out = "# seed " + std::to_string(seed) + "\n# today " + DefaultToday + "\n";
    out += "# rcvbl " + sibling() + "\n# tallyup " + sibling() + "\n";
    out += "# station " + (below(8) == 0 ? std::string("none") : std::to_string(rng_() % 1000000)) + "\n";
    out += "# clock " + std::to_string(below(2)) + "\n";
    int n = 0, column = 0;
    while (n < keys) {
      std::string token;
      n += next(token);
      out += token;
      column += static_cast<int>(token.size()) + 1;
      if (column > 90) {
        out += "\n";
        column = 0;
      } else {
        out += " ";
      }
    }
    return out + "\n";
  }

 private:
  int below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  template <size_t N>
  const char* pick(const char* const (&from)[N]) {
    return from[below(static_cast<int>(N))];
  }

  std::string sibling() {
    switch (below(6)) {
      case 0: return "missing";
      case 1: return "exit " + std::to_string(below(4) == 0 ? below(256) : 0);
      case 2: return "after " + std::to_string(below(150)) + " " + std::to_string(below(256));
      case 3: return "interrupt";
      case 4: return "crash";
      default: return "unrunnable";
    }
  }

  std::string text(int length) {
    static const char* const Extra[] = {"é", "ü", "£", "½", "░", "←", "ñ", "§"};
    std::string t = "\"";
    for (int i = 0; i < length; ++i) {
      const int kind = below(20);
      if (kind < 8) {
        t += static_cast<char>('0' + below(10));
      } else if (kind < 16) {
        t += static_cast<char>((below(2) ? 'A' : 'a') + below(26));
      } else if (kind < 19) {
        const char c = " .,-/:#'\"\\*$"[below(12)];
        if (c == '"' || c == '\\') t += '\\';
        t += c;
      } else {
        t += pick(Extra);
      }
    }
    return t + "\"";
  }

  // One token; returns its keys.
  int next(std::string& token) {
    static const char* const Letters[] = {"\"A\"", "\"C\"", "\"D\"", "\"M\"", "\"P\"", "\"R\"", "\"T\"",
                                          "\"V\"", "\"E\"", "\"S\"", "\"N\"", "\"Y\"", "\"a\"", "\"v\""};
    static const char* const Moves[] = {"Up", "Down", "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End"};
    static const char* const Far[] = {"Ctrl-PgUp", "Ctrl-PgDn", "Ins", "Del", "Backspace", "Space"};
    static const char* const Fields[] = {"Tab", "Shift-Tab", "Enter", "Esc"};
    static const char* const Fkeys[] = {"F1", "F2", "F3", "F10", "F10", "F2", "F4", "F5", "F6", "F7", "F8", "F9"};
    static const char* const Ctrls[] = {"Ctrl-C", "Ctrl-M", "Ctrl-S",     "Ctrl-N",   "Ctrl-D",
                                        "Ctrl-Q", "Ctrl-O", "Ctrl-Enter", "Ctrl-Esc", "Ctrl-Y"};
    static const char* const Alts[] = {"Alt-T", "Alt-U", "Alt-F", "Alt-X", "Key260", "Pause"};
    static const char* const Runs[] = {"Down", "Up", "PgDn", "Enter", "Esc", "\"x\"", "Del", "Ins", "Right", "F10"};
    static const char* const Enter[] = {"Enter"};
    static const char* const Esc[] = {"Esc"};
    // Single keys by weight: each group's share of a hundred ends at its bound.
    struct Group {
      int bound;
      std::span<const char* const> keys;
    };
    static const Group Groups[] = {{14, Letters}, {30, Enter}, {38, Esc},   {52, Moves}, {58, Far},
                                   {64, Fields},  {72, Fkeys}, {78, Ctrls}, {81, Alts}};
    const int w = below(100);
    for (const Group& g : Groups) {
      if (w < g.bound) {
        token = g.keys.size() == 1 ? g.keys[0] : g.keys[static_cast<size_t>(below(static_cast<int>(g.keys.size())))];
        return 1;
      }
    }
    if (w < 97) {
      const int length = 1 + below(below(4) == 0 ? 30 : 8);
      token = text(length);
      return keyCount(token);
    } else if (w < 99) {
      const int count = 20 + below(below(3) == 0 ? 400 : 60);
      const std::string key = pick(Runs);
      for (int i = 0; i < count; ++i) token += (i ? " " : "") + key;
      return count;
    } else {
      token = "#" + std::to_string(1 + below(600));
    }
    return 1;
  }

  std::mt19937_64 rng_;
};

// ---------------------------------------------------------------- the modes

int replay(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 0; i < argc; ++i) {
    const fs::path arg = fs::absolute(argv[i]);
    if (fs::is_directory(arg)) {
      for (const auto& e : fs::directory_iterator(arg))
        if (e.path().extension() == ".keys") files.push_back(e.path());
    } else {
      files.push_back(arg);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no scripts to replay\n");
    return 1;
  }
  const fs::path work = fs::temp_directory_path() / ("sundry-program-replay-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::map<int32_t, fs::path> templates;
  int failed = 0;
  int64_t keys = 0;
  for (const fs::path& f : files) {
    const Outcome o = runScript(readWhole(f), work, templates);
    keys += o.keys;
    std::fprintf(stderr, "%s: %lld keys in %d runs%s%s\n", f.filename().c_str(), static_cast<long long>(o.keys), o.runs,
                 o.failed ? ": FAILED: " : "", o.what.c_str());
    failed += o.failed ? 1 : 0;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  std::printf("%zu scripts replayed, %lld keys, %d failed\n", files.size(), static_cast<long long>(keys), failed);
  return failed == 0 ? 0 : 1;
}

uint64_t scriptSeed(uint64_t seed, uint64_t n) {
  uint64_t z = seed + 0x9e3779b97f4a7c15ull * (n + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

int fuzzRuns(int argc, char** argv) {
  uint64_t seed = static_cast<uint64_t>(std::time(nullptr));
  int64_t keys = -1;
  int seconds = 0, jobs = 1, least = 300, most = 3000;
  fs::path kept = "fuzz/corpus/program", work = fs::temp_directory_path() / "sundry-program-fuzz";
  for (int i = 0; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--seed")
      seed = std::strtoull(value.c_str(), nullptr, 10);
    else if (name == "--keys")
      keys = std::strtoll(value.c_str(), nullptr, 10);
    else if (name == "--seconds")
      seconds = std::atoi(value.c_str());
    else if (name == "--jobs")
      jobs = std::max(1, std::atoi(value.c_str()));
    else if (name == "--kept")
      kept = value;
    else if (name == "--work")
      work = value;
    else if (name == "--min")
      least = std::max(1, std::atoi(value.c_str()));
    else if (name == "--max")
      most = std::max(least, std::atoi(value.c_str()));
    else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      return 2;
    }
  }
  // Without a number of keys a time-limited run goes on until its time is up.
  if (keys < 0) keys = seconds > 0 ? INT64_MAX : 100000;
  kept = fs::absolute(kept);
  work = fs::absolute(work);
  fs::create_directories(kept);
  fs::create_directories(work);
  std::printf("program: seed %llu (--seed %llu repeats this run), %d jobs\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(seed), jobs);
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 1 << 30);
  std::vector<pid_t> workers;
  for (int j = 0; j < jobs; ++j) {
    const pid_t pid = ::fork();
    if (pid != 0) {
      workers.push_back(pid);
      continue;
    }
    const fs::path mine = work / ("w" + std::to_string(j));
    fs::create_directories(mine);
    std::map<int32_t, fs::path> templates;
    int64_t done = 0;
    int scripts = 0, failures = 0;
    for (uint64_t n = static_cast<uint64_t>(j); done < keys / jobs && std::chrono::steady_clock::now() < deadline;
         n += static_cast<uint64_t>(jobs)) {
      const uint64_t s = scriptSeed(seed, n);
      Generator gen(s);
      const std::string text = gen.script(s, least + static_cast<int>(s % static_cast<uint64_t>(most - least + 1)));
      const Outcome o = runScript(text, mine, templates);
      done += o.keys;
      ++scripts;
      std::printf("w%d #%llu seed %llu: %lld keys, %d runs%s%s\n", j, static_cast<unsigned long long>(n),
                  static_cast<unsigned long long>(s), static_cast<long long>(o.keys), o.runs,
                  o.failed ? ": FAILED: " : "", o.what.c_str());
      std::fflush(stdout);
      if (o.failed) {
        ++failures;
        std::string found = o.what.substr(0, 200);
        std::replace(found.begin(), found.end(), '\n', ' ');
        writeWhole(kept / ("crash-" + std::to_string(s) + ".keys"), "# found " + found + "\n" + text);
      }
    }
    writeWhole(mine / "summary", std::to_string(done) + " " + std::to_string(scripts) + " " + std::to_string(failures));
    _exit(0);
  }
  int64_t total = 0;
  int scripts = 0, failures = 0;
  for (int j = 0; j < jobs; ++j) {
    int status = 0;
    ::waitpid(workers[static_cast<size_t>(j)], &status, 0);
    long long k = 0;
    int s = 0, f = 0;
    if (std::sscanf(readWhole(work / ("w" + std::to_string(j)) / "summary").c_str(), "%lld %d %d", &k, &s, &f) == 3) {
      total += k;
      scripts += s;
      failures += f;
    }
  }
  std::printf("program: seed %llu: %lld keys in %d scripts, %d failed (kept in %s)\n",
              static_cast<unsigned long long>(seed), static_cast<long long>(total), scripts, failures, kept.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  self = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) self = argv[0];
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "run" && argc == 5) return runInner(argv[2], argv[3], argv[4]);
  if (mode == "station" && argc == 3) return runStation(argv[2]);
  if (mode == "replay") return replay(argc - 2, argv + 2);
  if (mode == "fuzz") return fuzzRuns(argc - 2, argv + 2);
  if (mode == "script" && argc == 4) {
    const uint64_t seed = std::strtoull(argv[2], nullptr, 10);
    Generator gen(seed);
    std::fputs(gen.script(seed, std::atoi(argv[3])).c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr,
               "usage: fuzz_program replay FILE|DIR... | fuzz [--seed N] [--keys N] [--seconds N] [--jobs N]\n");
  return 2;
}
