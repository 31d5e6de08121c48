// Here so that moc sees the header.
#include "ui/state/HubWindowEvents.h"
