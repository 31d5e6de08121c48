#pragma once
// The Hub's Help page: the bundled guide, then "Copy diagnostics" (the report on the clipboard,
// "Copied" beside the button for two seconds) and "Quit Tarvo". The guide is read and parsed
// each time the page is built.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/help/HelpDiagnostics.h"
#include "ui/help/HelpMarkdownBlock.h"

class QAbstractButton;

namespace tarvo {

class MainExecutor;
class Scheduler;
namespace pasteboard {
class Pasteboard;
}

// What the page shows: the guide's blocks (none: it could not be loaded) and the "Copied" mark.
struct HelpState {
  std::optional<std::vector<HelpMarkdownBlock>> guide;
  bool showsCopied = false;
  bool operator==(const HelpState&) const = default;
};

HelpState buildHelpState(const std::optional<std::string>& guideText, bool copiedJustNow);

// The bundled guide "help.md" as UTF-8 text; none when it is missing or not UTF-8.
std::optional<std::string> helpGuideText();

// Every reference outlives the page and any report still being collected.
struct HelpServices {
  HelpDiagnosticsSources diagnostics;
  pasteboard::Pasteboard& pasteboard;
  MainExecutor& main;    // where a collected report lands
  Scheduler& scheduler;  // the "Copied" mark's reset
  // Runs a job off the GUI thread.
  std::function<void(std::function<void()>)> spawn;
  // The application's ordinary quit, so its termination steps run.
  std::function<void()> quit;
  std::function<std::optional<std::string>()> guideText = helpGuideText;

  // The shared executor and scheduler, a detached thread per job and the application's quit.
  static HelpServices live(HelpDiagnosticsSources diagnostics, pasteboard::Pasteboard& pasteboard);
};

class HelpView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kCopiedSeconds = 2.0;

  explicit HelpView(HelpServices services, QWidget* parent = nullptr);

  // Collects the report off the GUI thread, then clears the clipboard, puts the report there as
  // plain text and shows "Copied". Each press hides the mark two seconds after its own report
  // landed; a later press does not extend an earlier one.
  void copyDiagnostics();
  bool copiedJustNow() const { return copiedJustNow_; }

 private:
  void buildGuide(QWidget* parent, const std::optional<std::vector<HelpMarkdownBlock>>& guide);
  void reportLanded();
  void setCopied(bool copied);

  HelpServices services_;
  bool copiedJustNow_ = false;
  QWidget* copied_ = nullptr;
};

}  // namespace tarvo
