/*
 * Lays the buttons out in a row and turns clicks and menu choices into the callbacks of Actions,
 * skipping one that is unset. Choosing an appearance stores nothing here: the mode goes to
 * chooseAppearance, from the tiles and the named items alike. The check marks are read back from
 * Settings, once at construction, when the mode key changes and when the menu is about to open.
 */
#include "NativeToolbar.h"

#include "NativeToolbarButton.h"

#include "core/Settings.h"
#include "design/Appearance.h"
#include "design/DSThemePreviewSelector.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QWidgetAction>

#include <algorithm>

const QList<std::pair<QString, QString>>& NativeToolbar::appearanceItems() {
  static const QList<std::pair<QString, QString>> items{{QStringLiteral("自动"), QStringLiteral("system")},
                                                         {QStringLiteral("浅色"), QStringLiteral("light")},
                                                         {QStringLiteral("深色"), QStringLiteral("dark")}};
  return items;
}

// The buttons and the selector are created without a parent. The layout adopts the buttons, and
// the QWidgetAction takes ownership of the selector.
NativeToolbar::NativeToolbar(QWidget* taskCenter, Actions actions, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      taskCenter_(taskCenter),
      history_(new NativeToolbarButton(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("操作记录"))),
      settings_(new NativeToolbarButton(QStringLiteral("gearshape"), QString())),
      appearance_(new NativeToolbarButton(QStringLiteral("circle.lefthalf.filled"), QStringLiteral("外观"))),
      menu_(new QMenu(this)),
      selector_(new DSThemePreviewSelector) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  if (taskCenter_) layout->addWidget(taskCenter_);
  layout->addWidget(history_);
  layout->addWidget(settings_);
  layout->addWidget(appearance_);

  history_->setToolTip(QStringLiteral("查看操作记录与安全撤销"));
  history_->setAccessibleName(QStringLiteral("操作记录与安全撤销"));
  connect(history_, &QToolButton::clicked, this, [this] {
    if (actions_.openHistory) actions_.openHistory();
  });
  settings_->setToolTip(QStringLiteral("设置"));
  settings_->setAccessibleName(QStringLiteral("设置"));
  connect(settings_, &QToolButton::clicked, this, [this] {
    if (actions_.openSettings) actions_.openSettings();
  });

  appearance_->setToolTip(QStringLiteral("切换外观"));
  appearance_->setAccessibleName(QStringLiteral("外观"));
  // The menu opens under the button and stays inside the window, its right edge no further
  // than the window's (the button stands at the toolbar's end).
  connect(appearance_, &QToolButton::clicked, this, [this] { menu_->popup(appearanceMenuPosition()); });
  // The tiles show each appearance; the items below name them.
  selector_->bindToAppearance();
  auto* tiles = new QWidgetAction(menu_);
  tiles->setDefaultWidget(selector_);
  menu_->addAction(tiles);
  connect(selector_, &DSThemePreviewSelector::chosen, this, [this](const QString& mode) {
    if (actions_.chooseAppearance) actions_.chooseAppearance(mode);
    // A click inside a widget action's own widget does not close the menu, as one on a plain item
    // does.
    menu_->close();
  });
  menu_->addSeparator();
  auto* group = new QActionGroup(menu_);
  for (const auto& [title, mode] : appearanceItems()) {
    QAction* action = menu_->addAction(title);
    action->setCheckable(true);
    action->setData(mode);
    group->addAction(action);
    modeActions_ << action;
    // triggered follows the user's choice and not setChecked, so syncChecks cannot call back into
    // chooseAppearance.
    connect(action, &QAction::triggered, this, [this, mode = mode] {
      if (actions_.chooseAppearance) actions_.chooseAppearance(mode);
    });
  }
  connect(menu_, &QMenu::aboutToShow, this, &NativeToolbar::syncChecks);
  connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
    if (key == Appearance::kModeKey) syncChecks();
  });
  syncChecks();
}

QList<QAction*> NativeToolbar::appearanceActions() const { return modeActions_; }

QPoint NativeToolbar::appearanceMenuPosition() const {
  // The menu may not have been shown yet, so its size hint stands in for its size.
  const QSize menu = menu_->sizeHint();
  // Global coordinates, as popup() expects. QRect::right() is left + width - 1, hence the + 1
  // below. With a window from 0 to 1000, a button ending at 990 and a menu 200 wide, x is min(790,
  // 800) = 790; a button ending at 150 gives -50, which the left edge raises to 0.
  const QRect button(appearance_->mapToGlobal(QPoint()), appearance_->size());
  const QWidget* host = window();
  const QRect inside(host->mapToGlobal(QPoint()), host->size());
  // Right-aligned with the button, then kept between the window's edges (left first).
  int x = std::min(button.right() + 1 - menu.width(), inside.right() + 1 - menu.width());
  x = std::max(x, inside.left());
  return {x, button.bottom() + 1};
}

void NativeToolbar::syncChecks() {
  // With nothing stored the mode reads as "system", so the first item is the one checked.
  const QString mode = Settings::shared().stringValue(Appearance::kModeKey, QStringLiteral("system"));
  for (QAction* action : modeActions_) action->setChecked(action->data().toString() == mode);
}
