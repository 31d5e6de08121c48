#pragma once
// The application the desktop opens "mailto:" links with, and a way to start it.
#include <optional>
#include <string>

namespace tarvo {

struct MailApplication {
  std::string location;  // where the system finds it (a desktop entry file on Linux)
  std::string name;      // its display name
  std::string icon;      // a theme icon name or an image path; may be empty
  friend bool operator==(const MailApplication&, const MailApplication&) = default;
};

class MailHandler {
 public:
  virtual ~MailHandler() = default;
  // Blocking and bounded: call it off the GUI thread. None when nothing handles "mailto:".
  virtual std::optional<MailApplication> defaultApplication() = 0;
  // Starts the application; the outcome is not observed.
  virtual void open(const MailApplication& application) = 0;
};

}  // namespace tarvo
