// Temporary files of the data directory: "$T", six random digits (100000-999999), ".TMP".
// A TempFile owns one: it is created exclusively (never over an existing file; another name
// is drawn when one exists) and removed when the owner goes, on every way out (an ending
// signal too, through runtime/base/signal_cleanup.h). Operations set
// the runtime's error state (errors.h: 5 denied, 90 other system errors); nothing throws.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rt {

class TempFile {
 public:
  // Creates a new empty temporary file in `directory` (the current directory when empty).
  // On failure ok() is false and the error state says why.
  explicit TempFile(std::string_view directory = "");
  ~TempFile();  // removes the file if it is still there; its error is not reported
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool ok() const { return !path_.empty(); }
  // The file's path: the name alone in the current directory, else directory/name.
  const std::string& path() const { return path_; }
  // The file's name without a directory ("$T123456.TMP").
  std::string name() const;

  // Removes the file now. True when it is gone; false with the error state set when it could
  // not be removed (it is then not tried again on destruction). Harmless when already removed.
  [[nodiscard]] bool remove();

  // Whether `name` has the form of a temporary file's name (any letter case).
  static bool isTempName(std::string_view name);

  // Replaces the random draw of the six digits with `draw` (each call gives the next number
  // to try, 100000-999999), so that a test can make a name come up that is already taken;
  // an empty function restores the random draw.
  static void setNameDraw(std::function<int32_t()> draw);

 private:
  void keepAtSignal();

  std::string path_;
  bool removed_ = false;
  int signalSlot_ = -1;  // kept for removal should a signal end the process
};

}  // namespace rt
