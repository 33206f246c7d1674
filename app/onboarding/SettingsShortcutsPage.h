#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class DSPillButton;
class NativeAppLauncherStore;
class NativeSettingsModel;
class SettingsShortcutRow;

// The settings window's quick-applications tab: the action panel's preview strip, one row per
// quick application (drag to reorder, remove), adding an installed application and going back
// to the service's defaults. Every change goes through the launcher store, which keeps it.
class SettingsShortcutsPage : public QWidget {
  Q_OBJECT
 public:
  SettingsShortcutsPage(NativeSettingsModel& model, NativeAppLauncherStore& launcher, QWidget* parent = nullptr);

  const QList<SettingsShortcutRow*>& rows() const { return rows_; }
  DSPillButton* addButton() const { return add_; }
  DSPillButton* restoreButton() const { return restore_; }

  // The shown quick applications' entry paths: what every edit starts from.
  static QStringList currentPaths(const NativeAppLauncherStore& launcher);
  // Adds the application whose desktop entry is at `path`, or says in the window's alert why not.
  static void addApplication(NativeSettingsModel& model, NativeAppLauncherStore& launcher, const QString& path);
  // Removes the shown application with that entry path; the last one stays.
  static void removeApplication(NativeAppLauncherStore& launcher, const QString& bundlePath);

 private:
  void chooseApplication();

  NativeSettingsModel& model_;
  NativeAppLauncherStore& launcher_;
  QList<SettingsShortcutRow*> rows_;
  DSPillButton* add_;
  DSPillButton* restore_;
};
