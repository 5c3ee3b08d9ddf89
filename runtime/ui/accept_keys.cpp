// The keys of each field kind while the operator is in it: editing an entry field or a text
// box, moving a menu's highlight or a table's bar. Alerted keys never reach here (the
// accept loop ends on them first); completion and backing up are decided here and carried
// out by the loop.
#include <algorithm>
#include <cctype>

#include "runtime/term/keys.h"
#include "runtime/term/screen.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/fields_state.h"

namespace rt {
namespace {

// The byte a key types into a field of this picture, 0 for none: a character, or in a field
// that takes control bytes a control byte typed as its glyph or as Ctrl and a letter.
int typedByte(const Picture& picture, int code) {
  if (key::isCharacter(code)) return code;
  if (!picture.takesControlBytes()) return 0;
  if (key::isControlChar(code)) return code - key::ControlCharBase;
  if (code >= key::ctrl('A') && code <= key::ctrl('Z')) return code - key::ctrl('A') + 1;
  return 0;
}

KeyStep entryKey(Fields::State& s, InputField& f, int code) {
  const int width = f.picture().width();
  std::string& text = f.text;
  int& pos = f.cursor;
  const int shown = std::min(pos, width - 1);  // a full field shows its cursor on the last place
  switch (code) {
    case key::Enter:
    case key::Tab:
    case key::Down: return KeyStep::Complete;
    case key::Esc:
    case key::Up:
    case key::ShiftTab: return KeyStep::Back;
    case key::Left: pos = std::max(0, shown - 1); break;
    case key::Right: pos = std::min(width - 1, pos + 1); break;
    case key::Home: pos = 0; break;
    case key::End: {
      const size_t last = text.find_last_not_of(' ');
      pos = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
      break;
    }
    case key::Backspace:
      if (pos > 0) {
        text.erase(static_cast<size_t>(pos - 1), 1);
        text.push_back(' ');
        --pos;
      }
      break;
    case key::Del:
      text.erase(static_cast<size_t>(shown), 1);
      text.push_back(' ');
      pos = shown;
      break;
    case key::Ins:
      s.insertMode = !s.insertMode;
      return KeyStep::Stay;  // neither a move nor an edit: the first character still replaces
    default: {
      const int byte = typedByte(f.picture(), code);
      if (byte == 0) return KeyStep::Stay;
      const char c = static_cast<char>(static_cast<unsigned char>(byte));
      if (!f.picture().accepts(c)) {
        beep();
        return KeyStep::Stay;
      }
      if (s.fresh) {
        text.assign(static_cast<size_t>(width), ' ');
        text[0] = c;
        pos = 1;
      } else if (pos >= width) {
        beep();  // the field is full
      } else if (s.insertMode) {
        if (text.back() != ' ') {
          beep();  // inserting would push a character out of the field
        } else {
          text.insert(static_cast<size_t>(pos), 1, c);
          text.pop_back();
          ++pos;
        }
      } else {
        text[static_cast<size_t>(pos)] = c;
        ++pos;
      }
      break;
    }
  }
  s.fresh = false;
  return KeyStep::Stay;
}

int firstLetter(const std::string& text) {
  const size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return 0;
  return std::toupper(static_cast<unsigned char>(text[at]));
}

KeyStep menuKey(InputField& f, int code, bool& moved) {
  const int items = static_cast<int>(f.def.items.size());
  const int before = f.choice;
  switch (code) {
    case key::Enter:
    case key::Tab: return KeyStep::Complete;
    case key::Esc:
    case key::ShiftTab: return KeyStep::Back;
    default: break;
  }
  if (items == 0) return KeyStep::Stay;
  switch (code) {
    case key::Up:
    case key::Left: f.choice = f.choice > 1 ? f.choice - 1 : items; break;
    case key::Down:
    case key::Right: f.choice = f.choice < items ? f.choice + 1 : 1; break;
    case key::Home: f.choice = 1; break;
    case key::End: f.choice = items; break;
    default:
      if (key::isCharacter(code)) {
        // The next item after the highlighted one that starts with the letter, round the end.
        const int want = std::toupper(code);
        int found = 0;
        for (int step = 1; step <= items && found == 0; ++step) {
          const int item = (f.choice - 1 + step) % items + 1;
          if (firstLetter(f.def.items[static_cast<size_t>(item - 1)].text) == want) found = item;
        }
        if (found == 0) {
          beep();
        } else {
          f.choice = found;
        }
      }
      break;
  }
  moved = f.choice != before;
  return KeyStep::Stay;
}

KeyStep listKey(Fields::State& s, int n, int code) {
  InputField& f = s.at(n);
  switch (code) {
    case key::Esc: return KeyStep::Back;
    case key::Up:
      if (f.listRow <= 1) return KeyStep::Complete;
      --f.listRow;
      s.drawBar(n, true);
      return KeyStep::Stay;
    case key::Down:
      if (f.listRow >= f.listRows) return KeyStep::Complete;
      ++f.listRow;
      s.drawBar(n, true);
      return KeyStep::Stay;
    default: return KeyStep::Complete;
  }
}

// The highest cursor position on a text box line: the last character of a line that
// another line follows, the end of the text on the last line.
int lineEnd(const std::vector<WrapLine>& lines, size_t line) {
  const WrapLine& l = lines[line];
  if (line + 1 == lines.size() || l.length == 0) return l.start + l.length;
  return l.start + l.length - 1;
}

KeyStep textBoxKey(Fields::State& s, InputField& f, int code) {
  const int width = std::max(1, f.def.width);
  const int height = f.def.height;
  std::string& text = f.text;
  int& pos = f.cursor;
  const size_t limit = f.def.var.valid() ? f.def.var.size : static_cast<size_t>(width) * static_cast<size_t>(height);
  const std::vector<WrapLine> lines = wrapText(text, width);
  const int line = wrapLineOf(lines, pos);
  const int column = pos - lines[static_cast<size_t>(line)].start;
  auto toLine = [&](int target) {
    target = std::clamp(target, 0, static_cast<int>(lines.size()) - 1);
    const size_t t = static_cast<size_t>(target);
    pos = std::min(lines[t].start + column, lineEnd(lines, t));
  };
  switch (code) {
    case key::Enter:
    case key::Tab: return KeyStep::Complete;
    case key::Esc:
    case key::ShiftTab: return KeyStep::Back;
    case key::Left:
      if (pos > 0) --pos;
      break;
    case key::Right:
      if (pos < static_cast<int>(text.size())) ++pos;
      break;
    case key::Up: toLine(line - 1); break;
    case key::Down: toLine(line + 1); break;
    case key::PgUp: toLine(line - height); break;
    case key::PgDn: toLine(line + height); break;
    case key::Home: pos = lines[static_cast<size_t>(line)].start; break;
    case key::End: pos = lineEnd(lines, static_cast<size_t>(line)); break;
    case key::Backspace:
      if (pos > 0) {
        text.erase(static_cast<size_t>(pos - 1), 1);
        --pos;
      }
      break;
    case key::Del:
      if (pos < static_cast<int>(text.size())) text.erase(static_cast<size_t>(pos), 1);
      break;
    case key::Ins: s.textBoxOverwrite = !s.textBoxOverwrite; break;
    default: {
      if (!key::isCharacter(code)) break;
      const char c = static_cast<char>(static_cast<unsigned char>(code));
      if (s.textBoxOverwrite && pos < static_cast<int>(text.size())) {
        text[static_cast<size_t>(pos)] = c;
        ++pos;
      } else if (text.size() >= limit) {
        beep();  // the variable is full: nothing typed is ever dropped silently
      } else {
        text.insert(static_cast<size_t>(pos), 1, c);
        ++pos;
      }
      break;
    }
  }
  // Scroll so the cursor's line is in view.
  const int now = wrapLineOf(wrapText(text, width), pos);
  if (now < f.top) f.top = now;
  if (now >= f.top + height) f.top = now - height + 1;
  return KeyStep::Stay;
}

}  // namespace

KeyStep applyKey(Fields::State& s, int n, int code, bool& changed) {
  InputField& f = s.at(n);
  const std::string before = f.text;
  KeyStep step = KeyStep::Stay;
  switch (f.def.kind) {
    case FieldKind::Entry: step = entryKey(s, f, code); break;
    case FieldKind::Pause: return KeyStep::Complete;
    case FieldKind::Menu:
    case FieldKind::Choice: {
      bool moved = false;
      step = menuKey(f, code, moved);
      if (moved) {
        s.draw(n);
        if (f.def.kind == FieldKind::Choice) changed = true;
      }
      return step;
    }
    case FieldKind::List: return listKey(s, n, code);
    case FieldKind::TextBox: step = textBoxKey(s, f, code); break;
    case FieldKind::Hidden: return KeyStep::Complete;
  }
  if (f.text != before) {
    changed = true;
    s.draw(n);
  } else if (f.def.kind == FieldKind::TextBox) {
    s.draw(n);  // the cursor may have scrolled the box
  }
  return step;
}

void placeCursor(Fields::State& s, int n) {
  const InputField& f = s.at(n);
  switch (f.def.kind) {
    case FieldKind::Entry: {
      const int width = f.picture().width();
      s.window.setCursor(f.def.row, f.def.col + std::clamp(f.cursor, 0, std::max(0, width - 1)));
      return;
    }
    case FieldKind::TextBox: {
      const std::vector<WrapLine> lines = wrapText(f.text, std::max(1, f.def.width));
      const int line = wrapLineOf(lines, f.cursor);
      const int column = f.cursor - lines[static_cast<size_t>(line)].start;
      s.window.setCursor(f.def.row + line - f.top, f.def.col + std::min(column, std::max(1, f.def.width) - 1));
      return;
    }
    case FieldKind::List:
      // A table shows its locator's cursor while the bar takes the keys: the table places
      // (or hides) the cursor itself.
      return;
    default: screen().hideCursor(); return;
  }
}

}  // namespace rt
