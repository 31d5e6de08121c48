#pragma once
// The Hub window's content: a sidebar (name, Home/Settings/Help, footer) beside the page of the
// selected row. The page is built anew whenever the shown section changes, so pages and the
// models they own live only while they are on screen. A sheet that holds its page
// (SheetOverlay::holdsPage) keeps the section from changing until the sheet is closed.
#include <functional>

#include <QWidget>

#include "ui/state/HubSelection.h"

class QListWidget;
class QVBoxLayout;

namespace tarvo {

class HubRootView final : public QWidget {
  Q_OBJECT
 public:
  using PageFactory = std::function<QWidget*(HubSection section, HubSelection& selection, QWidget* parent)>;

  // `makePage` empty: a plain page carrying the section's title.
  HubRootView(HubSelection& selection, PageFactory makePage = {}, QWidget* parent = nullptr);

  // The page currently shown and the section it was built for.
  QWidget* page() const { return page_; }
  HubSection pageSection() const { return pageSection_; }
  QListWidget* sidebarList() const { return list_; }
  // The area the window opens with; it can shrink to the minimum of 880x600.
  QSize sizeHint() const override { return {960, 680}; }

  static QWidget* makePlaceholderPage(HubSection section, HubSelection& selection, QWidget* parent);

 private:
  QWidget* makeSidebar();
  void applyRowColours();
  void sync();
  void showPage(HubSection section);
  bool pageIsHeld() const;

  HubSelection& selection_;
  PageFactory makePage_;
  QListWidget* list_ = nullptr;
  QVBoxLayout* detail_ = nullptr;
  QWidget* page_ = nullptr;
  HubSection pageSection_ = HubSection::home;
  bool syncing_ = false;
};

}  // namespace tarvo
