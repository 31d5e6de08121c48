/*
 * Observer count covers the two state signals; runSetupAgain is left out.
 */
#include "ui/state/HubSelection.h"

namespace tarvo {

int HubSelection::observerCount() const {
  return receivers(SIGNAL(currentChanged())) + receivers(SIGNAL(pendingSectionChanged()));
}

}  // namespace tarvo
