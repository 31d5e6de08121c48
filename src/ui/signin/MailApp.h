#pragma once
// How the sign-in form finds and opens the mail application for its "Open Mail" button.
#include <functional>
#include <memory>
#include <optional>

#include "platform/mail/MailHandler.h"

namespace tarvo {

struct MailApp {
  // Blocking: the form calls it once, off the GUI thread. None: no "Open Mail" button.
  std::function<std::optional<MailApplication>()> handlerURL;
  std::function<void(const MailApplication&)> open;

  // Both closures backed by the desktop's handler lookup.
  static MailApp from(std::shared_ptr<MailHandler> handler);
};

}  // namespace tarvo
