/*
 * Each mark cancels the pending revert before scheduling its own, so an earlier timer cannot clear
 * a later mark too soon.
 */
#include "ui/state/CopiedMark.h"

#include "support/Scheduler.h"

namespace tarvo {

CopiedMark::CopiedMark(Scheduler& scheduler, std::function<void()> changed)
    : scheduler_(scheduler), changed_(std::move(changed)) {}

CopiedMark::~CopiedMark() {
  // The scheduled callback captures this, so it must not fire after destruction.
  if (revert_) revert_->cancel();
}

void CopiedMark::mark(std::string copied) {
  if (revert_) revert_->cancel();
  set(std::move(copied));
  revert_ = scheduler_.schedule(Seconds(kSeconds), [this] { set(std::nullopt); });
}

void CopiedMark::set(std::optional<std::string> value) {
  if (marked_ == value) return;
  marked_ = std::move(value);
  if (changed_) changed_();
}

}  // namespace tarvo
