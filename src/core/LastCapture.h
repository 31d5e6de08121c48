#pragma once
// The capture pipeline's process-wide memory of its last press: the delivered block (for
// paste-last) and the cause of the last framing failure (for the Home window's status line).
// The pipeline writes them on a worker thread while the GUI thread reads and clears them.
#include <optional>
#include <string>
#include <string_view>

#include "core/RelayCause.h"

namespace tarvo::lastCapture {

// The block of the last claimed delivery, without the attribution footer. All accesses share
// one lock, so the pipeline's write and the history's clears never interleave.
std::optional<std::string> text();
void setText(std::optional<std::string> block);
// Forgets the block only when it is exactly `body` (a deleted saved capture); true when it did.
bool clearTextIfEquals(std::string_view body);
void clearText();

// None after a claimed successful framing; the failure's cause after a claimed failed one.
std::optional<RelayCause> pressCause();
void setPressCause(std::optional<RelayCause> cause);

}  // namespace tarvo::lastCapture
