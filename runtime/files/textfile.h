// Sequential text files: lines of up to 255 characters, 64-bit positions (files over 2 GB).
// Every operation sets the runtime's error state (errors.h: 2 missing, 5 denied, 37 not open,
// 90 other system errors); nothing throws. A TextFile closes on destruction.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace rt {

class TextFile {
 public:
  explicit TextFile(std::string path);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void open();    // existing file, read and append (read only when it may not be written; 2 when missing)
  void create();  // new empty file (replaces one that exists)
  void close();
  void remove();  // closes and deletes the file
  bool isOpen() const;

  void add(const std::string& line);  // appends a line and a line end (LF); reading goes on where it was
  // Appends bytes as they are, with no line end (fixed-length entries).
  void addBytes(const void* data, size_t size);
  // Reads the next line (without its line end; longer lines are cut at 255 and the rest
  // is the next line). Accepts LF, CR LF and CR line ends. False at the end of the file,
  // which is no error (code 0).
  [[nodiscard]] bool read(std::string& line);
  void seek(int64_t position);  // to a position taken from position()
  int64_t position() const;     // byte position of the last line read
  int64_t length() const;       // byte length of the last line read
  [[nodiscard]] bool eof();

 private:
  std::string path_;
  std::FILE* f_ = nullptr;
  int64_t lastPos_ = 0, lastLen_ = 0;
};

}  // namespace rt
