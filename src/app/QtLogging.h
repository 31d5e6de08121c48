#pragma once
// The Qt side of the developer trail: a QLoggingCategory per category of support/Log.h, all off
// unless TARVO_LOG or Qt's own rules (QT_LOGGING_RULES, qtlogging.ini) turn them on.
#include <string>

#include "support/Log.h"

namespace tarvo {

// The filter rules for a TARVO_LOG selection: every "tarvo.*" category off, then the chosen ones on.
// Qt applies QT_LOGGING_RULES after these, so it still has the last word.
std::string loggingRulesFor(log::Mask selection);

// Call once, after the QCoreApplication exists (Qt reads its environment rules then), with the
// value of TARVO_LOG (null when unset). Messages then go through Qt's message handler.
void installQtLogging(const char* tarvoLog);

}  // namespace tarvo
