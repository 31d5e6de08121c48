#pragma once
// The Hub's home page: owns its HomeModel (made when the page is first shown), draws it through
// HomeView, refreshes while the page and the Hub window are on screen, and carries out what the
// user does: settings sections through the Hub's selection, desktop settings panes, the copy to
// the clipboard, deleting captures and the clear-all confirmation. GUI thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "ui/home/HomeModel.h"
#include "ui/shared/containers/SheetHolder.h"
#include "ui/state/HubSelection.h"
#include "ui/state/HubServices.h"

namespace tarvo {

class HomeView;
class UsageTiles;

class HomePage final : public QWidget {
  Q_OBJECT
 public:
  HomePage(HubSelection& selection, const HubServices& services,
           std::optional<std::string> seededExpanded = std::nullopt, QWidget* parent = nullptr);

  // None until the page was first shown.
  HomeModel* model() const { return model_.get(); }
  HomeView* view() const { return view_; }
  const std::optional<std::string>& expandedID() const { return expandedID_; }
  // The clear-all confirmation while it is shown (objectName "clearAllConfirm").
  SheetOverlay* confirmation() const { return confirm_.get(); }
  // The permission card's sheet while the model presents one.
  SheetOverlay* cardSheet() const { return cardSheet_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ensureModel();
  void render();
  void act(const struct HomeViewAction& action);
  void openSettings(SettingsSection section);
  const SavedCapture* captureOfRow(const std::string& rowID) const;
  void syncConfirmation();
  void syncCardSheet();
  void closeCard();
  void openAccessibilityPane();
  void openScreenRecordingPane();

  HubSelection& selection_;
  HubServices services_;
  std::unique_ptr<HomeModel> model_;
  HomeView* view_;
  UsageTiles* tiles_ = nullptr;
  std::optional<std::string> expandedID_;
  // On the window; they go with the page.
  SheetHolder confirm_;
  SheetHolder cardSheet_;
  std::optional<PermissionCard> cardShown_;
};

}  // namespace tarvo
