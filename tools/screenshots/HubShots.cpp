// The Hub's frame: the sidebar (name, rows, footer) beside a plain page.
#include <memory>

#include <QVBoxLayout>

#include "Shots.h"
#include "ui/hub/HubRootView.h"
#include "ui/state/HubSelection.h"

namespace tarvo::shots {
namespace {

class HubShot final : public QWidget {
 public:
  explicit HubShot(HubSection section) {
    selection_.setCurrent(section);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    root_ = new HubRootView(selection_);
    layout->addWidget(root_);
  }
  ~HubShot() override { delete root_; }  // before the selection it observes

 private:
  HubSelection selection_;
  HubRootView* root_;
};

const Register shots({
    {"hub-sidebar", [] { return std::make_unique<HubShot>(HubSection::settings); }, QSize(960, 680)},
});

}  // namespace
}  // namespace tarvo::shots
