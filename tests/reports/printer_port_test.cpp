/*
 * Checks how a printer port is named, configured and served. Settings text fills g::PrinterPort,
 * printerTarget splits an entry into a name and a PDF flag, and sendToPrinter hands a file to lp
 * or writes it straight to a device path. The array is indexed from zero while the functions take
 * port numbers from one. A failed send returns false and leaves its cause in rt::errorCode and
 * rt::errorText.
 */
#include "reports/printer_port.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/base/errors.h"
#include "shell/globals.h"
#include "shell/settings.h"
#include "tests/reports/report_fixture.h"

namespace reporttest {
namespace {

class PrinterPortTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The length is given because the data has a zero byte inside, where a plain C string would
    // end; 11 also takes in the literal's own terminator. The control bytes and 0xFF would reveal
    // any translation on the way to the printer.
    std::ofstream("JOB.TXT", std::ios::binary) << std::string("\x1B@raw\r\n\f\x00\xFF", 11);
  }
};

// Case and trailing blanks do not matter, and only ports 1 to 4 exist. Zero means the text is not
// a port, so "LPT1.TXT" can still be an ordinary file name.
TEST_F(PrinterPortTest, PortNames) {
  EXPECT_EQ(reports::printerPortNumber("LPT1"), 1);
  EXPECT_EQ(reports::printerPortNumber("lpt4  "), 4);
  EXPECT_EQ(reports::printerPortNumber("LPT5"), 0);
  EXPECT_EQ(reports::printerPortNumber("LPT"), 0);
  EXPECT_EQ(reports::printerPortNumber("CON"), 0);
  EXPECT_EQ(reports::printerPortNumber("LPT1.TXT"), 0);
}

TEST_F(PrinterPortTest, TheSettingsFileMapsThePorts) {
  const shell::SettingsError e =
      shell::applySettings("LPT1 = office\nlpt2 = /dev/usb/lp0  # the label printer\nLPT4 = a.b@host-2\n");
  EXPECT_EQ(e.line, 0) << e.message;
  EXPECT_EQ(g::PrinterPort[0], "office");
  EXPECT_EQ(g::PrinterPort[1], "/dev/usb/lp0");
  EXPECT_EQ(g::PrinterPort[2], "");
  EXPECT_EQ(g::PrinterPort[3], "a.b@host-2");
  struct Row {
    const char* text;
    const char* message;
  };
  // A leading dash would look like an option on lp's command line; a blank or a semicolon inside
  // the name is refused too.
  for (const Row& r :
       {Row{"LPT1 = -o evil", "SUNDRY.INI line 1: LPT1 must be a printer queue name or a device path"},
        Row{"LPT3 = my printer", "SUNDRY.INI line 1: LPT3 must be a printer queue name or a device path"},
        Row{"LPT2 = a;b", "SUNDRY.INI line 1: LPT2 must be a printer queue name or a device path"},
        Row{"LPT5 = office", "SUNDRY.INI line 1: unknown setting LPT5"}}) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(shell::applySettings(r.text).message, r.message);
  }
}

TEST_F(PrinterPortTest, TheWordPdfAfterAQueueMakesItAPdfQueue) {
  struct Row {
    const char* setting;
    int line;          // of the error; 0: taken
    const char* name;  // the queue or device, when taken
    bool pdf;
  };
  // The word counts only as a second word after a queue name. Alone it is the queue's name, and
  // after a device path it belongs to the path; a third word or a near miss such as "pdfs" makes
  // the line an error.
  for (const Row& r :
       {Row{"LPT2 = office pdf", 0, "office", true}, Row{"LPT2 = office   PDF  # the laser", 0, "office", true},
        Row{"LPT2 = office\tPdf", 0, "office", true}, Row{"LPT2 = office", 0, "office", false},
        Row{"LPT2 = pdf", 0, "pdf", false}, Row{"LPT2 = /dev/usb/lp0 pdf", 0, "/dev/usb/lp0 pdf", false},
        Row{"LPT2 = office pdf raw", 1, "", false}, Row{"LPT2 = office pdfs", 1, "", false},
        Row{"LPT2 = -o pdf", 1, "", false}, Row{"LPT2 = a;b pdf", 1, "", false}}) {
    SCOPED_TRACE(r.setting);
    // Clearing the port keeps one row's value from passing for the result of the next.
    g::PrinterPort[1] = "";
    const shell::SettingsError e = shell::applySettings(r.setting);
    EXPECT_EQ(e.line, r.line) << e.message;
    if (r.line != 0) {
      EXPECT_EQ(e.message, "SUNDRY.INI line 1: LPT2 must be a printer queue name or a device path");
      continue;
    }
    const shell::PrinterTarget target = shell::printerTarget(g::PrinterPort[1]);
    EXPECT_EQ(target.name, r.name);
    EXPECT_EQ(target.pdf, r.pdf);
    EXPECT_EQ(reports::printerTakesPdf(2), r.pdf);
  }
}

TEST_F(PrinterPortTest, APdfQueueGetsTheFileAsItIsNotRaw) {
  installFakeLp();
  g::PrinterPort[2] = "office pdf";
  EXPECT_TRUE(reports::sendToPrinter(3, "JOB.TXT")) << rt::errorText();
  // Compared with a plain queue, only the "-o raw" pair is missing; the file itself goes out
  // unchanged.
  EXPECT_EQ(lpArgs(), "-d\noffice\n" + (dir_ / "JOB.TXT").string() + "\n");
  EXPECT_EQ(lpJob(), fileBytes("JOB.TXT"));
}

TEST_F(PrinterPortTest, AQueueGetsTheFileThroughLpUnchanged) {
  installFakeLp();
  g::PrinterPort[2] = "office";
  EXPECT_TRUE(reports::sendToPrinter(3, "JOB.TXT")) << rt::errorText();
  EXPECT_EQ(lpArgs(), "-d\noffice\n-o\nraw\n" + (dir_ / "JOB.TXT").string() + "\n");
  EXPECT_EQ(lpJob(), fileBytes("JOB.TXT"));
}

TEST_F(PrinterPortTest, UnsetLpt1IsTheDefaultPrinterAndOtherUnsetPortsAreRefused) {
  installFakeLp();
  // Only port 1 has a fallback: lp is called without "-d", so it picks the default printer. Port 2
  // fails with a message that names the setting to fill in.
  EXPECT_TRUE(reports::sendToPrinter(1, "JOB.TXT"));
  EXPECT_EQ(lpArgs(), "-o\nraw\n" + (dir_ / "JOB.TXT").string() + "\n");
  EXPECT_FALSE(reports::sendToPrinter(2, "JOB.TXT"));
  EXPECT_EQ(rt::errorCode(), rt::err::PrinterError);
  EXPECT_EQ(rt::errorText(), "Port not set: LPT2 (set LPT2 in SUNDRY.INI)");
}

TEST_F(PrinterPortTest, ARefusedJobOrAMissingLpIsAnError) {
  installFakeLp("lp: error - The printer or class does not exist.");
  EXPECT_FALSE(reports::sendToPrinter(1, "JOB.TXT"));
  EXPECT_EQ(rt::errorCode(), rt::err::PrinterError);
  // The text before the reason, "lp: error - ", is stripped, and the target is described as the
  // default printer or by its queue name.
  EXPECT_EQ(rt::errorText(), "Printer refused: LPT1 (the default printer: The printer or class does not exist.)");
  g::PrinterPort[0] = "office";
  EXPECT_FALSE(reports::sendToPrinter(1, "JOB.TXT"));
  EXPECT_EQ(rt::errorText(), "Printer refused: LPT1 (queue office: The printer or class does not exist.)");
  // With the port empty again the job needs lp, and the new PATH names a directory that does not
  // exist, so not even the fake one is found.
  g::PrinterPort[0] = "";
  ::setenv("PATH", (dir_ / "nothing-here").c_str(), 1);
  EXPECT_FALSE(reports::sendToPrinter(1, "JOB.TXT"));
  EXPECT_EQ(rt::errorCode(), rt::err::PrinterError);
  EXPECT_EQ(rt::errorText(), "lp not installed: LPT1 (install the cups-client package)");
}

TEST_F(PrinterPortTest, ADevicePathIsWrittenDirectlyAndNeverCreated) {
  // An ordinary file stands for the device. It has to exist beforehand, because a missing path is
  // reported as an error and not created.
  std::ofstream("device", std::ios::binary) << "";
  g::PrinterPort[0] = (dir_ / "device").string();
  EXPECT_TRUE(reports::sendToPrinter(1, "JOB.TXT")) << rt::errorText();
  EXPECT_EQ(fileBytes("device"), fileBytes("JOB.TXT"));
  g::PrinterPort[0] = (dir_ / "no-such-device").string();
  EXPECT_FALSE(reports::sendToPrinter(1, "JOB.TXT"));
  EXPECT_EQ(rt::errorCode(), rt::err::PrinterError);
  EXPECT_EQ(rt::errorText(),
            "No such device: LPT1 (" + (dir_ / "no-such-device").string() + ": No such file or directory)");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no-such-device"));
}

}  // namespace
}  // namespace reporttest
