// "ARCHIVE  LOG": settings and screen of one client's archive table. The entries are read on
// the archive's client-and-date key, within the range of the archive client code, so a page
// costs what it shows whatever the other clients' entries are; the order is the archive's
// date order (ties by record number).
#include "browse/view_it.h"

#include "browse/browse_engine.h"
#include "browse/table_screen.h"
#include "data/files.h"
#include "forms/edit_arch.h"
#include "runtime/base/errors.h"
#include "shell/error_report.h"
#include "shell/globals.h"

namespace browse {
namespace {

constexpr int NameRow = 2, NameCol = 30;

// Positions are window rows and columns; no inner frame, and nothing below the page.
rt::Layout viewItLayout() {
  TableScreen s;
  s.help = "ARC_VIEW";
  s.titleCol = 33;
  s.titleWidth = 15;
  s.title = "ARCHIVE  LOG";
  s.innerFrame = false;
  s.searchRow = {rt::text(2, 23, "Client:")};
  s.headingCol = 4;
  s.headings = "DATE   PROJECT RATE HOURS DESCRIPTION";
  return tableScreen(s);
}

void putArchiveClient() { data::ARC.CLIENT = g::ArchiveClient; }

// The archive client code as typed, letter case included (the key itself ignores case).
bool ofArchiveClient() { return data::ARC.CLIENT.raw() == g::ArchiveClient.raw(); }

// The client's name, read again when the buffer holds another client or, in shared mode,
// another station may have renamed it; a client no longer on file has a blank name.
void showClientName(Run& run) {
  if (data::CLI.CODE.raw() != g::ArchiveClient.raw() || g::SingleMulti_ == "M") {
    data::CLI.CODE = g::ArchiveClient;
    data::CLI_FILE.get(data::CLI_CODE_KEY);
    if (rt::errorCode() == rt::err::RecordNotFound) {
      rt::clearError();
      data::CLI_FILE.clear();
    } else if (rt::errorCode() != rt::err::None) {
      CHKERR("archive: client name");
    }
  }
  run.window().putChars(NameRow, NameCol, data::CLI.NAME.raw());
}

}  // namespace

Table viewItTable(Procedure form) {
  Table t;
  t.file = &data::ARC_FILE;
  t.key = data::ARC_CLIDATE_KEY;
  t.range = {1, putArchiveClient};
  t.filter = ofArchiveClient;
  t.layout = viewItLayout();
  t.areaRow = 6;
  t.areaCol = 3;
  t.areaWidth = 76;
  t.markColLeft = 2;
  t.markColRight = 79;
  t.hiddenRow = 24;
  t.hiddenCol = 80;
  t.columns = {
      {3, rt::Picture::date(), rt::VarRef::of(data::ARC.DATE), 0},
      {12, rt::Picture::text(6), rt::VarRef::of(data::ARC.PROJECT), 0},
      {19, rt::Picture::number(8, 2, false, true), rt::VarRef::of(data::ARC.RATE), 0},
      {28, rt::Picture::number(5, 2), rt::VarRef::of(data::ARC.HOURS), 0},
      {34, rt::Picture::text(45), rt::VarRef::of(data::ARC.JOB), 0},
  };
  t.canAdd = false;
  t.form = std::move(form);
  t.eachPass = showClientName;
  return t;
}

}  // namespace browse

void VIEW_IT() {
  static const browse::Table table = browse::viewItTable(EDIT_ARCH);
  browse::runTable(table);
}
