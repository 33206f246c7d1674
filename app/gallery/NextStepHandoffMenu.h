#pragma once

#include "core/Handoff.h"

#include "design/DSMenu.h"
#include "design/DSPillButton.h"

#include <QStringList>

#include <functional>
#include <optional>

class QMenu;

// The "下一步…" pull-down beside a selection or kept set: hands the set to one of the
// other workspaces through the hand-off coordinator. The paths are built only when a
// target is chosen.
class NextStepHandoffMenu : public DSPillButton {
  Q_OBJECT
 public:
  using PathsProvider = std::function<QStringList()>;

  NextStepHandoffMenu(HandoffSource source, QString label, PathsProvider pathsProvider, bool compact = false,
                      QWidget* parent = nullptr, qreal height = 30);

  // The number of items the sender holds; the menu is disabled below 1.
  void setCount(qint64 count);
  qint64 count() const { return count_; }
  QMenu& menu() const { return *menu_; }
  // Hands the set to a target, as choosing its entry does.
  void send(HandoffTarget target);
  // The name the receiver shows for the set; senders whose set changes name set it anew.
  void setLabel(const QString& label) { label_ = label; }
  const QString& label() const { return label_; }

  // The menu in colours of its own (the review deck's palette); without, the program's appearance.
  void setMenuColors(const DSMenu::Colors& colors);

  static QString title(qint64 count, bool compact);
  static QString sectionHeader(qint64 count);

 private:
  HandoffSource source_;
  QString label_;
  PathsProvider pathsProvider_;
  bool compact_;
  qint64 count_ = -1;
  QMenu* menu_;
  QAction* header_;
  std::optional<DSMenu::Colors> menuColors_;
  void paintMenu();
};
