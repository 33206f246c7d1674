#pragma once

#include "OnboardingGuideModel.h"
#include "SettingsTab.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class CullShortcutCapture;
class CullShortcutSettings;
class DSSegmentedControl;
class NativeAppLauncherStore;
class NativeEngine;
class NativeSettingsModel;
class QLabel;
class QScrollArea;

// The settings window's content, 660 × 640: a header with the version, a tab bar of four tabs
// and the sections of the tab in front (only that tab is built). While it is shown it records
// cull keys on request; the guide replays over it in a sheet.
class NativeSettingsView : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kSize{660, 640};

  NativeSettingsView(NativeEngine& engine, OnboardingGuideModel::Dependencies dependencies,
                     CullShortcutSettings& cullKeys, NativeAppLauncherStore& launcher, QWidget* parent = nullptr);
  ~NativeSettingsView() override;

  NativeSettingsModel& model() const { return *model_; }
  CullShortcutCapture& capture() const { return *capture_; }
  DSSegmentedControl* tabBar() const { return tabBar_; }
  QLabel* versionLine() const { return version_; }
  // The tab's page now in front.
  QWidget* page() const { return page_; }
  // The guide replayed over the window, while it is up.
  QDialog* guideSheet() const { return guideSheet_; }
  QMessageBox* errorAlert() const { return errorAlert_; }
  void selectTab(SettingsTab tab);
  void replayGuide();

  // "<version> · Build <build>", with the fallbacks of a program that states neither.
  static QString versionText(const QString& version, const QString& build);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildHeader();
  void scheduleRebuild();
  void rebuild();
  void followErrorMessage();

  NativeEngine& engine_;
  OnboardingGuideModel::Dependencies dependencies_;
  CullShortcutSettings& cullKeys_;
  NativeAppLauncherStore& launcher_;
  NativeSettingsModel* model_;
  CullShortcutCapture* capture_;
  DSSegmentedControl* tabBar_ = nullptr;
  QLabel* version_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPointer<QWidget> page_;
  // The controls of a page that Tab reaches, in the order they were made.
  static QList<QWidget*> focusStops(QWidget* page);
  QPointer<QDialog> guideSheet_;
  QPointer<QMessageBox> errorAlert_;
  bool rebuildPending_ = false;
};
