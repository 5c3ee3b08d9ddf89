// The destination window: a hidden first field, the destination choice, the port choice, the
// file name and the pause prompt. The port items show only once "Printer" is chosen; they and
// the file name share row 4, so each choice blanks what the other left there.
#include "reports/getdevice.h"

#include <array>
#include <string>

#include "reports/report_name.h"
#include "runtime/term/keys.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/dialog.h"
#include "runtime/ui/fields.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/palette.h"
#include "runtime/ui/window.h"
#include "shell/globals.h"
#include "shell/key_code_service.h"

namespace {

constexpr uint8_t Grey = rt::palette::Text;     // the window and its frame
constexpr uint8_t Inner = rt::palette::Window;  // the inner area
using rt::palette::Title;

constexpr int PortRow = 4;
constexpr std::array<int, 4> PortCols = {26, 31, 36, 41};
constexpr int NameCol = 17, NameWidth = 28;
constexpr int MessageRow = 2, MessageCol = 10, MessageWidth = 30;

enum : int { FirstField = 1, DestinationField, PortField, NameField, PauseField };
enum : int { Printer = 1, Screen, Disk };

// 6 x 48 with its shadow (7 x 50 in all) at screen row 9, column 17.
const rt::Layout& deviceLayout() {
  static const rt::Layout layout = [] {
    rt::Layout l;
    l.rows = 7;
    l.cols = 50;
    l.row = 9;
    l.col = 17;
    l.colour = Grey;
    l.help = "GETDEVICE";
    l.items = {
        rt::box(1, 1, 6, 48, Grey),
        rt::paint(2, 2, 4, 46, Inner),
        rt::text(1, 3, " Please choose a destination for the report ", Title),
        rt::text(3, 5, "Destination:"),
        rt::text(4, 7, "Name"),
        rt::text(4, 16, ":"),
    };
    l.shadow = {2, 3};
    return l;
  }();
  return layout;
}

class DeviceDialog {
 public:
  explicit DeviceDialog(uint8_t& screen)
      : screen_(screen), window_(deviceLayout()), fields_(window_), dialog_(fields_, dialogSettings()) {
    choice_.set("");
    port_.set("");
    name_.set("");
    fields_.addHidden(1, 1);
    rt::FieldSpec destination;
    destination.kind = rt::FieldKind::Choice;
    destination.var = rt::VarRef::of(choice_);
    destination.colour = Inner;
    destination.items = {{"Printer", 3, 26}, {"Screen", 3, 34}, {"Disk", 3, 41}};
    fields_.add(destination);
    rt::FieldSpec ports;
    ports.kind = rt::FieldKind::Choice;
    ports.var = rt::VarRef::of(port_);
    ports.colour = Inner;
    // Empty items draw nothing: the ports are blank until the printer is chosen.
    for (int col : PortCols) ports.items.push_back({"", PortRow, col});
    fields_.add(ports);
    rt::FieldSpec name;
    name.kind = rt::FieldKind::Entry;
    name.row = PortRow;
    name.col = NameCol;
    name.picture = rt::Picture::text(NameWidth);
    name.var = rt::VarRef::of(name_);
    name.colour = Inner;
    fields_.add(name);
    rt::FieldSpec pause;
    pause.kind = rt::FieldKind::Pause;
    pause.row = 5;
    pause.col = 14;
    pause.text = "Press <Enter> to begin";
    pause.colour = Inner;
    fields_.add(pause);
  }

  // The loop of turns; returns when the operator confirms or leaves.
  void run() {
    CLRKCD();  // the key that started the report must not complete the first field as Esc
    over_ = false;
    while (!over_) {
      window_.show(MessageRow, MessageCol, rt::centre(g::FormMessage.view(), MessageWidth), Inner);
      if (dialog_.turn() == rt::TurnEnd::Leave) return;
    }
  }

 private:
  // Only Ctrl-Enter, Ctrl-Esc and Tab are the turn's: Up and Shift-Tab move in the field or
  // back out of it there, and a select-all pass stores only the field it starts from.
  rt::DialogSettings dialogSettings() {
    rt::DialogSettings d;
    d.alerts = {rt::key::CtrlEnter, rt::key::CtrlEsc, rt::key::Tab};
    d.passStoresAll = false;
    d.afterAccept = [] { g::FormMessage.set(""); };
    d.completed = [this](rt::Dialog&, int field, int key) {
      if (completed(field, key)) over_ = true;
    };
    return d;
  }

  // Handles a completed field; true when the dialog is over.
  bool completed(int field, int key) {
    switch (field) {
      case FirstField: return false;  // (Esc out of it leaves before it comes here)
      case DestinationField: chooseDestination(fields_.choice(DestinationField)); return false;
      case PortField: choosePort(); return false;
      case NameField: takeName(); return false;
      default:
        // Enter, Ctrl-Enter on the prompt, or a Ctrl-Enter pass that runs on to it.
        if (rt::confirmsPause(key)) {
          confirm();
          return true;
        }
        rt::beep();
        go(PauseField);
        return false;
    }
  }

  void chooseDestination(int choice) {
    blankRow4();
    port_.set("");
    // The disk keeps the name the field holds (a refused one can be put right in place); the
    // printer and the screen have no use for it.
    if (choice != Disk) name_.set("");
    switch (choice) {
      case Printer:
        screen_ = 0;
        for (int i = 1; i <= 4; ++i) fields_.setItemText(PortField, i, "LPT" + std::to_string(i));
        fields_.setChoice(PortField, 1);
        break;  // the cursor goes on to the port
      case Screen:
        screen_ = 1;
        port_.set("CON");
        window_.show(PortRow, PortCols[0], port_.raw(), Inner);
        g::ReportDestination.set("CON");
        go(PauseField);
        break;
      default:
        screen_ = 0;
        go(NameField);
        fields_.displayCurrent();
        break;
    }
  }

  void choosePort() {
    // Backed into from the file name after "Disk" or "Screen": the ports are not offered, so
    // the cursor goes on as that choice sends it instead of picking a printer unseen.
    if (fields_.choice(DestinationField) != Printer) {
      go(fields_.choice(DestinationField) == Disk ? NameField : PauseField);
      return;
    }
    if (port_.blank()) {
      port_.set("LPT1");
      fields_.setChoice(PortField, 1);
    }
    g::ReportDestination.set(port_.view());
    go(PauseField);
  }

  void takeName() {
    const std::string refused = reports::refusedReportName(name_.view());
    if (!refused.empty()) {
      g::FormMessage.set(refused);
      rt::beep();
      go(NameField);
      return;
    }
    g::ReportDestination.set(name_.view());
    go(PauseField);
  }

  void confirm() { g::ActionCode = g::action::None; }

  void go(int field) { dialog_.select(field); }

  // The port items and the file name share row 4: each choice starts from a blank row.
  void blankRow4() {
    for (int i = 1; i <= 4; ++i) fields_.setItemText(PortField, i, "");
    window_.show(PortRow, NameCol, std::string(NameWidth, ' '), Inner);
  }

  uint8_t& screen_;
  bool over_ = false;  // the operator confirmed
  rt::String<7> choice_;
  rt::String<4> port_;
  rt::String<80> name_;
  rt::Window window_;
  rt::Fields fields_;
  rt::Dialog dialog_;
};

}  // namespace

void GETDEVICE_(uint8_t& screen) {
  DeviceDialog dialog(screen);
  dialog.run();
}
