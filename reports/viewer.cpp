// VIEW_: the report viewer's procedure and its keys. The line index (viewer_index.h) reads the
// report as far as the operator goes, the page cache (viewer_cache.h) keeps what was read,
// and this file only moves the view: the top line, the left column and the message.
#include "reports/viewer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "reports/viewer_cache.h"
#include "reports/viewer_index.h"
#include "reports/viewer_screen.h"
#include "reports/viewer_search.h"
#include "runtime/base/values.h"
#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/ui/dialog.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/error_report.h"
#include "shell/prompts.h"

namespace {

using namespace viewer;

constexpr int Page = TextRows;
// Right stops at this left column: columns 181-260 show the 255th.
constexpr int RightmostLeft = 181;

// A read of up to this many bytes since the last key neither polls the keyboard nor shows
// its progress: it is over before anyone could tell.
constexpr size_t QuickRead = 4 << 20;

constexpr const char* StartOfReport = "*** Start of Report ***";
constexpr const char* EndOfReport = "*** End of Report ***";

struct View {
  View(rt::Window& window, LineIndex& lines, PageCache& pages) : w(window), index(lines), cache(pages) {}
  rt::Window& w;
  LineIndex& index;
  PageCache& cache;
  int64_t top = 1;
  int64_t bottom = 0;
  int left = 1;
  rt::String<25> search{};
  std::string message;
  std::string line;      // the line last taken from the cache
  size_t bytesRead = 0;  // bytes read from the report since the last key
};

int64_t lastPageTop(const View& v) { return std::max<int64_t>(1, v.index.lines() - (Page - 1)); }

void showPage(View& v) {
  v.bottom = v.top - 1;
  int row = 1;
  for (; row <= Page; ++row) {
    if (!v.cache.get(v.top + row - 1, v.line)) break;
    v.bottom = v.top + row - 1;
    showTextRow(v.w, row, v.line, v.left);
  }
  blankTextRows(v.w, row);
}

void lineUp(View& v) {
  if (v.top <= 1) {
    v.message = StartOfReport;
    return;
  }
  if (v.bottom == v.top + Page - 1) --v.bottom;
  --v.top;
  v.w.scrollChars(TextTop, 1, TextRows, TextCols, -1);
  if (v.cache.get(v.top, v.line)) showTextRow(v.w, 1, v.line, v.left);
}

void lineDown(View& v) {
  if (!v.cache.get(v.top + Page, v.line)) {
    v.message = EndOfReport;
    return;
  }
  ++v.top;
  ++v.bottom;
  v.w.scrollChars(TextTop, 1, TextRows, TextCols, 1);
  showTextRow(v.w, Page, v.line, v.left);
}

void pageUp(View& v) {
  if (v.top > Page) {
    v.top -= Page;
    showPage(v);
    return;
  }
  if (v.top > 1) {
    v.top = 1;
    showPage(v);
  }
  v.message = StartOfReport;
}

void pageDown(View& v) {
  if (!v.index.endSeen()) {
    if (v.cache.get(v.top + Page, v.line)) {
      v.top += Page;
    } else {
      v.top = lastPageTop(v);
      v.message = EndOfReport;
    }
  } else if (v.top + 2 * Page - 1 <= v.index.lines()) {
    v.top += Page;
  } else {
    v.top = lastPageTop(v);
    v.message = EndOfReport;
  }
  showPage(v);
}

void topOfReport(View& v) {
  if (v.top > 1) {
    v.top = 1;
    showPage(v);
  }
  v.message = StartOfReport;
}

void bottomOfReport(View& v) {
  showTopLine(v.w, "*** Reading Lines ***");
  v.index.reachEnd();
  v.top = v.index.lines() < Page ? 1 : v.index.lines() - (Page - 1);
  showPage(v);
  v.message = EndOfReport;
}

void leftSide(View& v) {
  if (v.left > 1) {
    v.left = 1;
    showPage(v);
  }
}

void rightSide(View& v) {
  size_t longest = 0;
  for (int64_t n = v.top; n <= v.bottom; ++n) {
    if (!v.cache.get(n, v.line)) break;
    const size_t end = v.line.find_last_not_of(' ');
    if (end != std::string::npos) longest = std::max(longest, end + 1);
  }
  // Columns stay at 1 plus a multiple of 10, and the longest line's end is in view.
  const int length = static_cast<int>(longest);
  v.left = std::max(1, length - length % 10 - 69);
  showPage(v);
}

void moveRight(View& v) {
  if (v.left < RightmostLeft) {
    v.left += 10;
    showPage(v);
  }
}

void moveLeft(View& v) {
  if (v.left > 1) {
    v.left -= 10;
    showPage(v);
  }
}

// The search prompt on the top line. Enter, Tab, Down and Ctrl-Enter take the text typed;
// Esc (and Up, Shift-Tab, Ctrl-Esc) leaves it and forgets the search text. The text is kept
// in capitals, as the lines are compared.
void searchPrompt(View& v) {
  showTopLine(v.w, "Search for:");
  {
    // F1 in the prompt is the prompt's own help, the viewer's again once it is left.
    struct PromptHelp {
      rt::Window& w;
      std::string before;
      explicit PromptHelp(rt::Window& window) : w(window), before(window.help()) { w.setHelp("VIEW_SRCH"); }
      ~PromptHelp() { w.setHelp(before); }
    } promptHelp(v.w);
    rt::Fields fields(v.w);
    fields.addHidden(1, SearchCol);
    rt::FieldSpec entry;
    entry.kind = rt::FieldKind::Entry;
    entry.row = 1;
    entry.col = SearchCol;
    entry.width = SearchWidth;
    entry.picture = rt::Picture::text(SearchWidth);
    entry.var = rt::VarRef::of(v.search);
    entry.colour = LineColour;
    entry.highlight = rt::palette::Window;
    const int field = fields.add(entry);
    // The prompt's keys are its own, not whatever the screen that called the viewer left
    // alerted (a menu leaves Tab and Shift-Tab alerted, which would end the prompt with the
    // typed text unread): only Ctrl-Enter and Ctrl-Esc are the turn's.
    rt::DialogSettings settings;
    settings.alerts = {rt::key::CtrlEnter, rt::key::CtrlEsc};
    bool answered = false, taken = false;
    settings.completed = [&](rt::Dialog&, int done, int) {
      answered = true;
      taken = done == field;  // the hidden first field is reached only by backing out
    };
    rt::Dialog dialog(fields, std::move(settings));
    fields.select(field);
    fields.display();
    while (!answered && dialog.turn() != rt::TurnEnd::Leave) {}
    v.search.set(taken ? capitals(v.search.view()) : "");
  }
  showTopLine(v.w, "");
  rt::screen().hideCursor();
}

void searchOn(View& v) {
  showTopLine(v.w, "*** Searching ***");
  const int64_t found = v.index.find(v.top + 1, capitals(v.search.view()));
  if (found == 0) {
    v.message = "*** Not Found ***";
    return;
  }
  v.top = (v.index.endSeen() && found + (Page - 1) > v.index.lines()) ? lastPageTop(v) : found;
  showPage(v);
  v.message = "*** Found ***";
}

void search(View& v) {
  searchPrompt(v);
  if (!v.search.blank()) searchOn(v);
}

void searchAgain(View& v) {
  if (v.search.blank()) searchPrompt(v);
  if (!v.search.blank()) searchOn(v);
}

void help(View&) {
  rt::Window w(viewerHelpLayout());
  rt::screen().hideCursor();
  (void)rt::nextKey();
}

struct KeyAction {
  int key;
  void (*act)(View&);
};

const KeyAction Actions[] = {
    {rt::key::Up, lineUp},     {rt::key::Down, lineDown},        {rt::key::PgUp, pageUp},
    {rt::key::PgDn, pageDown}, {rt::key::CtrlPgUp, topOfReport}, {rt::key::CtrlPgDn, bottomOfReport},
    {rt::key::Home, leftSide}, {rt::key::End, rightSide},        {rt::key::Right, moveRight},
    {rt::key::Left, moveLeft}, {rt::key::ctrl('S'), search},     {rt::key::ctrl('N'), searchAgain},
    {rt::key::F1, help},
};

void showState(View& v) {
  showTopLine(v.w, v.message);
  if (v.bottom < v.top) {
    showCounters(v.w, 0, 0, v.left);  // nothing to show: an empty report
  } else {
    showCounters(v.w, v.top, v.bottom, v.left);
  }
}

void run(View& v) {
  showPage(v);
  if (v.bottom < v.top) v.message = "*** Empty Report ***";
  for (;;) {
    showState(v);
    rt::screen().hideCursor();
    // F1 is the viewer's own help window, so the key is read as it comes.
    const int key = rt::nextKey();
    rt::setKeyCode(key);
    v.message.clear();
    v.bytesRead = 0;
    if (key == rt::key::Esc || key == rt::key::CtrlEsc) return;
    for (const KeyAction& a : Actions) {
      if (a.key == key) {
        a.act(v);
        break;
      }
    }
  }
}

std::string withoutTrailingBlanks(std::string_view name) {
  const size_t end = name.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : name.substr(0, end + 1));
}

}  // namespace

void VIEW_(std::string_view fileName) {
  LineIndex index;
  if (!index.openReport(withoutTrailingBlanks(fileName))) return;
  if (!index.createIndex()) {
    // Without its index the viewer cannot page through the report.
    CHKERR("VIEW_/177");
    return;
  }
  PageCache cache(index);
  if (cache.slots() == 0) {
    PAUSEMSG_("Not enough memory to view the report", "C", 1);
    (void)index.close();
    return;
  }
  {
    rt::Window w(viewerLayout());
    View v(w, index, cache);
    index.onError([](const char* location) { CHKERR(location); });
    // A long read keeps the screen current and takes the keys typed meanwhile.
    index.onProgress([&v](size_t bytes) {
      v.bytesRead += bytes;
      if (v.bytesRead > QuickRead) (void)rt::peekKey();
    });
    // Esc or Ctrl-Esc typed during a long read stops it; the key then leaves the viewer.
    index.onStopAsked([&v] {
      if (v.bytesRead <= QuickRead) return false;
      const int key = rt::peekKey();
      return key == rt::key::Esc || key == rt::key::CtrlEsc;
    });
    cache.onRead([&w] { showTopLine(w, "*** Reading Lines ***"); });
    run(v);
  }
  if (!index.close()) CHKERR("VIEW_");
}
