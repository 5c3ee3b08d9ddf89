// The PDF of a report seen through the poppler tools, as a reader would see it: its text laid
// out (pdftotext -layout), its page count (pdfinfo) and a page as a grey picture (pdftoppm).
// A test without the tools skips (pdfToolsMissing()); a tool that fails fails the test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// True (and the test skipped by the caller) when pdftotext is not installed.
bool pdfToolsMissing();

// The text of every page, lines as pdftotext -layout lays them out, runs of blanks made one.
std::vector<std::string> pdfTextLines(const std::string& pdf);
int pdfPageCount(const std::string& pdf);

// Page `page` drawn at `dpi` dots an inch, one byte a pixel (0 black, 255 white).
struct GreyPage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool dark(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 128; }
};
GreyPage pdfPage(const std::string& pdf, int page, int dpi);

}  // namespace support
