#pragma once

#include <QWidget>

#include <functional>

class DSThemePreviewSelector;
class NativeToolbarButton;
class QAction;
class QMenu;

// The window toolbar at the trailing end of the detail column's title bar: the task center
// (when its module provides the button), the operation history, the settings and the
// "外观" menu with the appearance tiles and the three modes.
class NativeToolbar : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> openHistory;
    std::function<void()> openSettings;
    // "system", "light" or "dark"
    std::function<void(const QString&)> chooseAppearance;
  };
  // The modes of the menu, in order: title and stored mode.
  static const QList<std::pair<QString, QString>>& appearanceItems();

  // `taskCenter` (may be none) becomes the first item.
  NativeToolbar(QWidget* taskCenter, Actions actions, QWidget* parent = nullptr);

  QWidget* taskCenter() const { return taskCenter_; }
  NativeToolbarButton& historyButton() const { return *history_; }
  NativeToolbarButton& settingsButton() const { return *settings_; }
  NativeToolbarButton& appearanceButton() const { return *appearance_; }
  QMenu& appearanceMenu() const { return *menu_; }
  DSThemePreviewSelector& themeSelector() const { return *selector_; }
  // The menu's mode items, checked as the stored mode.
  QList<QAction*> appearanceActions() const;
  // Where the appearance menu opens: under its button, inside the window.
  QPoint appearanceMenuPosition() const;

 private:
  void syncChecks();

  Actions actions_;
  QWidget* taskCenter_;
  NativeToolbarButton* history_;
  NativeToolbarButton* settings_;
  NativeToolbarButton* appearance_;
  QMenu* menu_;
  DSThemePreviewSelector* selector_;
  QList<QAction*> modeActions_;
};
