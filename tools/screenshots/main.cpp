// Renders every registered view in light and dark to PNG files, offscreen:
//   tarvo-screenshots OUT_DIR [NAME_FILTER]
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QStyleFactory>

#include "Shots.h"
#include "ui/shared/theme/Appearance.h"
#include "ui/shared/theme/AppearancePalette.h"

int main(int argc, char** argv) {
  // Has to precede the QApplication constructor, which loads the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Checked after QApplication is built, since that removes the options Qt recognises from argc
  // and argv.
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvo-screenshots OUT_DIR [NAME_FILTER]\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string filter = argc > 2 ? argv[2] : "";
  std::filesystem::create_directories(out);
  int written = 0;
  for (const auto& shot : tarvo::shots::all()) {
    // A substring match: "usage-tiles" picks usage-tiles-row, usage-tiles-grid and
    // usage-tiles-three.
    if (!filter.empty() && shot.name.find(filter) == std::string::npos) continue;
    for (const auto appearance : {tarvo::Appearance::light, tarvo::Appearance::dark}) {
      // Override and palette are set before make(), so that the view is already built under the
      // appearance it is grabbed in.
      tarvo::setAppearanceOverride(appearance);
      QApplication::setPalette(tarvo::paletteFor(appearance));
      auto view = shot.make();
      // Lets show() polish and lay out the view without putting a window on the screen.
      view->setAttribute(Qt::WA_DontShowOnScreen);
      view->show();
      view->resize(shot.size.isEmpty() ? view->sizeHint() : shot.size);
      // Delivers pending layout and resize events before the grab.
      QApplication::processEvents();
      const auto file =
          out / (shot.name + (appearance == tarvo::Appearance::dark ? "-dark.png" : "-light.png"));
      if (!view->grab().save(QString::fromStdString(file.string()))) {
        std::fprintf(stderr, "could not write %s\n", file.c_str());
        return 1;
      }
      ++written;
    }
  }
  std::printf("%d screenshots in %s\n", written, out.c_str());
  // A filter that matches nothing counts as failure, so a mistyped name doesn't pass unnoticed.
  return written > 0 ? 0 : 1;
}
