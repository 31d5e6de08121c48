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
#include "ui/state/HubServices.h"

class QAbstractButton;

namespace tarvo {


// What the page shows: the guide's blocks (none: it could not be loaded) and the "Copied" mark.
struct HelpState {
  std::optional<std::vector<HelpMarkdownBlock>> guide;
  bool showsCopied = false;
  bool operator==(const HelpState&) const = default;
};

HelpState buildHelpState(const std::optional<std::string>& guideText, bool copiedJustNow);

// The bundled guide "help.md" as UTF-8 text; none when it is missing or not UTF-8.
std::optional<std::string> helpGuideText();

class HelpView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kCopiedSeconds = 2.0;

  explicit HelpView(const HubServices& services, QWidget* parent = nullptr);

  // Collects the report off the GUI thread, then clears the clipboard, puts the report there as
  // plain text and shows "Copied". Each press hides the mark two seconds after its own report
  // landed; a later press does not extend an earlier one.
  void copyDiagnostics();
  bool copiedJustNow() const { return copiedJustNow_; }

 private:
  void buildGuide(QWidget* parent, const std::optional<std::vector<HelpMarkdownBlock>>& guide);
  void reportLanded();
  void setCopied(bool copied);

  HubServices services_;
  bool copiedJustNow_ = false;
  QWidget* copied_ = nullptr;
};

}  // namespace tarvo
