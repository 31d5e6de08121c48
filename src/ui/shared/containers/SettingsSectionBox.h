#pragma once
// A titled block of the settings page: a 170-wide left column with the title (a heading) and an
// optional help text, and the content on the right, 14 apart, both starting at the same top.
// Found as "section:<title>"; its parts as "sectionTitle", "sectionHelp" and "sectionContent".
#include <optional>

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tarvo {

class SettingsSectionBox final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLabelColumnWidth = 170;
  static constexpr int kColumnSpacing = 24;
  static constexpr int kVerticalPadding = 20;

  explicit SettingsSectionBox(const QString& title, std::optional<QString> help = std::nullopt,
                              QWidget* parent = nullptr);

  // Takes ownership; pieces stack at the leading edge of the content column.
  void addContent(QWidget* content);
  QWidget* contentColumn() const { return content_; }

 private:
  QWidget* content_;
  QVBoxLayout* contentStack_;
};

}  // namespace tarvo
