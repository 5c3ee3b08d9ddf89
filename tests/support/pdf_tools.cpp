#include "tests/support/pdf_tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "runtime/term/program.h"

// Fontconfig keeps a few hundred bytes of its configuration files unfreed after it reads them
// once, a leak of the library's own (its stack is all fontconfig and its XML parser), not of
// ours: the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace support {
namespace {

bool run(const std::vector<std::string>& argv) {
  std::string said;
  const int code = rt::runCommand(argv, said);
  EXPECT_EQ(code, 0) << argv[0] << ": " << said;
  return code == 0;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string squeezed(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

bool pdfToolsMissing() {
  std::string said;
  return rt::runCommand({"pdftotext", "-v"}, said) != 0;
}

std::vector<std::string> pdfTextLines(const std::string& pdf) {
  const std::string out = pdf + ".txt";
  std::vector<std::string> lines;
  if (!run({"pdftotext", "-layout", "-enc", "UTF-8", pdf, out})) return lines;
  std::istringstream text(slurp(out));
  ::unlink(out.c_str());
  for (std::string line; std::getline(text, line);) {
    for (char& c : line)
      if (c == '\f') c = ' ';
    lines.push_back(squeezed(line));
  }
  return lines;
}

int pdfPageCount(const std::string& pdf) {
  std::string info;  // a few hundred bytes, well within what runCommand keeps
  const int code = rt::runCommand({"pdfinfo", pdf}, info);
  EXPECT_EQ(code, 0) << info;
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Pages:")) return std::stoi(line.substr(6));
  ADD_FAILURE() << "pdfinfo gave no page count: " << info;
  return -1;
}

GreyPage pdfPage(const std::string& pdf, int page, int dpi) {
  GreyPage g;
  const std::string stem = pdf + ".page";
  const std::string n = std::to_string(page);
  if (!run({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", n, "-l", n, "-singlefile", pdf, stem})) return g;
  const std::string bytes = slurp(stem + ".pgm");
  ::unlink((stem + ".pgm").c_str());
  std::istringstream in(bytes);
  std::string magic;
  int max = 0;
  in >> magic >> g.width >> g.height >> max;
  in.get();
  if (magic != "P5" || max != 255) {
    ADD_FAILURE() << "pdftoppm gave no grey picture";
    return {};
  }
  const size_t at = static_cast<size_t>(in.tellg());
  g.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  if (g.pixels.size() != static_cast<size_t>(g.width) * g.height) {
    ADD_FAILURE() << "a short picture";
    return {};
  }
  return g;
}

}  // namespace support
