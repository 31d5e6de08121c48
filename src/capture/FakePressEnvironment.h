#pragma once
// A press environment for tests: a given clock, settable answers, and the rows it was handed
// (each also logged as "row <status>" beside the test's other events).
#include <string>
#include <vector>

#include "capture/CapturePipeline.h"
#include "platform/prefs/FakePreferences.h"
#include "support/Clock.h"

namespace tarvo {

class FakePressEnvironment final : public PressEnvironment {
 public:
  FakePressEnvironment(Clock& clock, std::vector<std::string>& log) : clock_(clock), log_(log) {}

  Date now() override { return clock_.now(); }
  bool keepOnly() override { return keepOnlyMode; }
  bool screenCapturePermitted() override { return permitted; }
  void appendRow(const TimingRow& row) override {
    rows.push_back(row);
    log_.push_back("row " + row.status);
  }
  PreferenceDomain& preferences() override { return prefs; }

  bool keepOnlyMode = false;
  bool permitted = true;
  std::vector<TimingRow> rows;
  FakePreferenceDomain prefs;

 private:
  Clock& clock_;
  std::vector<std::string>& log_;
};

}  // namespace tarvo
