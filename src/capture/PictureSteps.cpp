/*
 * Collects the step times of one picture under a mutex, because a worker and a waiter on different
 * threads share the object. waited() and finished() may come in either order: each sets its flag
 * and calls logWhenCut(), so the later of the two finds both set and writes the line. Nothing is
 * written when the work ended first.
 */
#include "capture/PictureSteps.h"

#include <cstdio>

#include "support/Log.h"

namespace tarvo {
namespace {

// Indexed by the value of Step, so the order must follow the enum.
constexpr const char* kNames[PictureSteps::kSteps] = {"start",  "front window", "window list",
                                                      "pixels", "conversion",   "JPEG"};

std::string milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ms", ms);
  return text;
}

}  // namespace

void PictureSteps::note(Step step, double ms) {
  std::lock_guard lock(mutex_);
  ms_[static_cast<std::size_t>(step)] = ms;
}

void PictureSteps::noteSince(Step step, std::chrono::steady_clock::time_point since) {
  note(step, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count());
}

void PictureSteps::waited(Seconds budget) {
  std::unique_lock lock(mutex_);
  waited_ = true;
  // Left empty when the work ended first, which is how logWhenCut() knows there was no cut.
  if (!finished_) budget_ = budget;
  logWhenCut(lock);
}

void PictureSteps::finished() {
  std::unique_lock lock(mutex_);
  finished_ = true;
  workMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun_).count();
  logWhenCut(lock);
}

std::string PictureSteps::describe() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (std::size_t i = 0; i < kSteps; ++i) {
    if (!ms_[i]) continue;
    if (!text.empty()) text += ", ";
    text += std::string(kNames[i]) + " " + milliseconds(*ms_[i]);
  }
  return text.empty() ? "no step reached" : text;
}

void PictureSteps::logWhenCut(std::unique_lock<std::mutex>& lock) {
  if (!waited_ || !finished_ || !budget_) return;
  const double budgetMs = budget_->count() * 1000;
  const double workMs = workMs_;
  // describe() locks the same non-recursive mutex, so holding it here would deadlock; the values
  // needed are copied first.
  lock.unlock();
  TARVO_LOG(capture, "window picture cut by its ", milliseconds(budgetMs), " budget; its work took ",
            milliseconds(workMs), " (", describe(), ")");
}

}  // namespace tarvo
