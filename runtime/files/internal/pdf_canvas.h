// The drawing of PDF pages for pdf_report.cpp, the one place that talks to the graphics
// library: a fixed-pitch font found by its family name, lines of UTF-8 text on a grid of
// rows, pages written through a file descriptor as they are shown.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace rt::pdf {

class Canvas {
 public:
  Canvas();
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Finds the installed font of `family` (that family itself, never a stand-in). False with
  // the error state set when it is not installed.
  bool loadFont(const std::string& family);
  // Starts the document written to `fd` (not closed here) on pages that hold `rows` lines;
  // write errors are reported under the name `path`.
  bool begin(int fd, const std::string& path, int rows);
  // Draws `utf8` on row `row` (0 the top) of the current page.
  void line(int row, std::string_view utf8, bool condensed);
  // Ends the current page and writes it out.
  bool showPage();
  // Writes what is left of the document. True when every byte reached the descriptor.
  bool finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rt::pdf
