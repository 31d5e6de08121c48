#pragma once
// The Hub, the application's one main window. Made once and kept for the whole run: closing
// only hides the window, and the selection (the page shown) survives until the next show.
// Main thread only.
#include <memory>
#include <string_view>

#include "ui/hub/HubRootView.h"
#include "ui/state/HubSelection.h"
#include "ui/state/HubWindowEvents.h"

class QMainWindow;

namespace tarvo {

class HubWindowController {
 public:
  // Posted with no object on NotificationCenter::defaultCenter(), each just before `events` emits
  // the same moment.
  static constexpr std::string_view kDidShowNotification = "Tarvo.hubWindowDidShow";
  static constexpr std::string_view kWillCloseNotification = "Tarvo.hubWindowWillClose";

  // Builds the 960x680 window titled "Tarvo AI", centred, not shown. `makePage` builds the page
  // of a section (empty: placeholder pages with the page's title). The window's show and close
  // are emitted on `events`, which outlives the controller.
  explicit HubWindowController(HubWindowEvents& events, HubRootView::PageFactory makePage = {});
  ~HubWindowController();
  HubWindowController(const HubWindowController&) = delete;
  HubWindowController& operator=(const HubWindowController&) = delete;

  // Selects `section`, shows the window (restoring it when minimised), raises it, then posts
  // kDidShowNotification and emits shown(), also when the window was already visible.
  void show(HubSection section);
  bool isVisible() const;

  HubSelection& selection() { return selection_; }
  // The window, for the main menu and tests. Owned by the controller.
  QMainWindow& window();
  HubRootView& rootView() { return *root_; }

 private:
  // Posts kWillCloseNotification, then emits willClose().
  void windowWillClose();

  HubWindowEvents& events_;
  HubSelection selection_;  // declared before the window: it outlives the window and its views
  std::unique_ptr<QMainWindow> window_;
  HubRootView* root_ = nullptr;
  bool placed_ = false;
};

}  // namespace tarvo
