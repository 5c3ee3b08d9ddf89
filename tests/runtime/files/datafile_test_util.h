// Helpers for the data-file tests: a fresh temporary directory per test and small record
// builders over the real layouts.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/layouts.h"
#include "runtime/files/datafile.h"
#include "runtime/base/errors.h"

namespace dftest {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sundry-df-").string() + std::string(6, 'X');  // mkdtemp pattern
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void setLog(data::LogRecord& r, const char* project, const char* client, int32_t date,
                   const char* job) {
  std::memset(&r, ' ', sizeof r);
  r.PROJECT.set(project);
  r.CLIENT.set(client);
  r.DATE.set(date);
  r.HOURS.set(150);
  r.JOB.set(job);
  r.STATUS.set("N");
  r.RATE.set(5000);
  r.TOTAL.set(7500);
  r.POSTED.set("N");
}

#define EXPECT_CODE(code) EXPECT_EQ(rt::errorCode(), (code)) << rt::errorText()
#define ASSERT_CODE(code) ASSERT_EQ(rt::errorCode(), (code)) << rt::errorText()

}  // namespace dftest
