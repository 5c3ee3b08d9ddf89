#include "process/log_run.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "data/files.h"
#include "runtime/base/errors.h"
#include "shell/error_report.h"

namespace process {

Step failedAt(std::string_view location) {
  CHKERR(location);
  return Step::Failed;
}

Step afterWrite(std::string_view location) {
  if (rt::errorCode() == rt::err::None) return Step::Done;
  if (rt::errorCode() == rt::err::RecordNotFound) return Step::Passed;
  return failedAt(location);
}

LogRun::LogRun(Settings settings, shell::ProgressCounter::Draw draw)
    : settings_(std::move(settings)), counter_(std::move(draw)) {
  if (settings_.tally.file) tallyBefore_ = settings_.tally.file->records();
  if (settings_.writing == Writing::Kept) {
    begun_ = true;
    return;
  }
  rt::DataFile& log = data::LOG_FILE;
  if (settings_.commitsAtTurnsOnly) {
    groupBefore_ = log.streamGroup();
    groupSet_ = true;
    log.setStreamGroup(std::numeric_limits<int>::max());
  }
  beginWriting();
  if (rt::errorCode() != rt::err::None) {
    CHKERR(settings_.buffer);
    stopped_ = true;
    return;
  }
  begun_ = true;
}

LogRun::~LogRun() { (void)end(); }

void LogRun::beginWriting() {
  if (settings_.joint)
    data::LOG_FILE.streamJoint(*settings_.joint);
  else
    data::LOG_FILE.stream();
}

void LogRun::over(const std::function<bool()>& next, const std::function<Step()>& act) {
  if (!begun_ || stopped_) return;
  while (next()) {
    betweenReadAndWrite();
    if (!counted(act())) return;
  }
}

bool LogRun::counted(Step step) {
  if (step == Step::Done) ++done_;
  counter_.count(done_);
  if (step == Step::Failed) {
    stopped_ = true;
    return false;
  }
  if (settings_.writing == Writing::Buffered && turns_.due() && !takeTurn()) {
    stopped_ = true;
    return false;
  }
  return true;
}

// Commits what was done, lets the other stations write, and goes on in new buffering.
bool LogRun::takeTurn() {
  data::LOG_FILE.flush();
  if (rt::errorCode() != rt::err::None) {
    CHKERR(settings_.commit);
    commitFailed_ = true;
    return false;
  }
  committed_ = done_;
  const rt::DataFile* const files[] = {&data::LOG_FILE, settings_.joint};
  turns_.pause(files);
  beginWriting();
  if (rt::errorCode() != rt::err::None) {
    CHKERR(settings_.buffer);
    return false;
  }
  return true;
}

bool LogRun::end() {
  if (ended_) return !stopped_;
  ended_ = true;
  if (!stopped_ && rt::errorCode() != rt::err::None) {
    CHKERR(settings_.read);
    stopped_ = true;
  }
  if (begun_ && settings_.writing == Writing::Buffered) {
    data::LOG_FILE.flush();
    if (rt::errorCode() != rt::err::None) {
      // The writes since the last commit are undone. After a reported failure this commit
      // only ends the run: one report is enough.
      if (!stopped_) CHKERR(settings_.commit);
      stopped_ = true;
      commitFailed_ = true;
    }
  }
  if (groupSet_) data::LOG_FILE.setStreamGroup(groupBefore_);
  if (stopped_) {
    bool tallied = false;
    if (settings_.tally.file) {
      rt::clearError();
      const int32_t after = settings_.tally.file->records();
      tallied = rt::errorCode() == rt::err::None;
      if (tallied) done_ = std::min<int64_t>(done_, std::max(0, settings_.tally.sign * (after - tallyBefore_)));
    }
    // A failed commit undoes the steps since the run's last commit of its own; a file whose
    // undoing waits for the disk cannot be counted, and they are not claimed as done (a
    // group commit of the file's own between them may have kept some).
    if (!tallied && commitFailed_) done_ = std::min(done_, committed_);
    rt::clearError();
    if (begun_) counter_.count(done_);
  }
  counter_.finish();
  return !stopped_;
}

}  // namespace process
