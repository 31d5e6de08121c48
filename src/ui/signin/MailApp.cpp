/*
 * Wraps a mail handler in two closures that keep it alive; a null handler leaves both empty.
 */
#include "ui/signin/MailApp.h"

namespace tarvo {

MailApp MailApp::from(std::shared_ptr<MailHandler> handler) {
  MailApp app;
  if (!handler) return app;
  app.handlerURL = [handler] { return handler->defaultApplication(); };
  app.open = [handler](const MailApplication& application) { handler->open(application); };
  return app;
}

}  // namespace tarvo
