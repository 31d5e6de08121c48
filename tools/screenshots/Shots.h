#pragma once
// The screenshot gallery: every file here registers the views it shows, each rendered offscreen in
// light and dark into <out>/<name>-light.png and <out>/<name>-dark.png.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QSize>
#include <QWidget>

namespace tarvo::shots {

struct Shot {
  std::string name;  // file name stem: "kit-buttons", "signin-signed-out", ...
  // Builds the view; called once per appearance, after the appearance is in force.
  std::function<std::unique_ptr<QWidget>()> make;
  // Rendered at this size; empty: the view's size hint.
  QSize size;
};

// Adds shots at static initialisation: `static const Register shots({...});` in a file of this folder.
struct Register {
  explicit Register(std::vector<Shot> shots);
};

const std::vector<Shot>& all();

}  // namespace tarvo::shots
