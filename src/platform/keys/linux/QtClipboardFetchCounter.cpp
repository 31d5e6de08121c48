/*
 * Watches Qt's native X events and counts requests for the clipboard's content, comparing each
 * with atoms looked up once in the constructor.
 */
#include "platform/keys/linux/QtClipboardFetchCounter.h"

#include <xcb/xcb.h>
#include <QCoreApplication>

#include "platform/workspace/linux/X11Connection.h"

namespace tarvo::keys {

QtClipboardFetchCounter::QtClipboardFetchCounter() {
  // Atoms are the server's, so a private connection names them the same as Qt's.
  if (auto connection = x11::X11Connection::open()) {
    clipboard_ = connection->atom("CLIPBOARD");
    targets_ = connection->atom("TARGETS");
    timestamp_ = connection->atom("TIMESTAMP");
    multiple_ = connection->atom("MULTIPLE");
  }
  if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

QtClipboardFetchCounter::~QtClipboardFetchCounter() {
  // The application object may already be gone at this point, and instance() is then null.
  if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool QtClipboardFetchCounter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  // Without an X connection in the constructor the atoms stay 0, and so does the count.
  if (clipboard_ == 0 || eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit of the type flags events sent with SendEvent, so it is masked off before
  // comparing.
  if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
  auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
  if (request->selection != clipboard_) return false;
  if (request->target == targets_ || request->target == timestamp_ || request->target == multiple_)
    return false;
  fetches_.fetch_add(1);
  return false;  // Qt still answers it
}

}  // namespace tarvo::keys
