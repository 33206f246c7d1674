#pragma once

#include "OnboardingGuideModel.h"
#include "SettingsTab.h"

#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class NativeEngine;

// What the settings window shows and changes apart from its widgets: the tab in front, the
// guide's completion flag and the tours seen, the tour reset, the permission states and
// their recheck, and the alert of a refused quick application. The stored values are the
// preferences every other reader of the same keys follows.
class NativeSettingsModel : public QObject {
  Q_OBJECT
 public:
  using Tone = OnboardingGuideModel::Tone;
  using Badge = OnboardingGuideModel::Badge;
  static inline const QString kOnboardingCompletedKey = QStringLiteral("OrvaneOnboardingCompleted.v1");

  NativeSettingsModel(NativeEngine& engine, OnboardingGuideModel::Dependencies dependencies, QObject* parent = nullptr);

  NativeEngine& engine() const { return engine_; }

  SettingsTab selectedTab() const { return selectedTab_; }
  void selectTab(SettingsTab tab);

  // ---- guide and tours
  bool onboardingCompleted() const;
  // "启动时显示": on means the guide opens at the next start.
  void setShowAtLaunch(bool show);
  // The guide replayed from here was finished.
  void guideFinished();
  int seenTabTourCount() const { return seenTabTourCount_; }
  QString guideStatusLine() const;
  // Every workspace shows its tour again; the main window ends a running one.
  void resetTabTours();
  const std::optional<QString>& tabTourResetNotice() const { return tabTourResetNotice_; }
  void clearTabTourResetNotice();
  // Recounts the seen tours and rereads the photo library's access.
  void refresh();

  // ---- permissions and the service
  Badge fdaValue() const;
  QString fdaHintLine() const;
  Badge photosValue() const;
  QString serviceLine() const;
  bool isCheckingPermissions() const { return isCheckingPermissions_; }
  const std::optional<QString>& permissionNotice() const { return permissionNotice_; }
  QCoro::Task<> recheckPermissions();
  bool canRevealUnreadableFolders() const { return opener_.canRevealUnreadableFolders(); }
  void revealUnreadableFolders() { opener_.revealUnreadableFolders(); }
  void openPhotosPrivacySettings() { opener_.openPhotosPrivacySettings(); }
  photolib::AuthorizationStatus photoKitStatus() const { return opener_.photoKitStatus(); }

  // ---- the alert "无法添加这个应用"
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  void setErrorMessage(std::optional<QString> message);

 signals:
  void changed();

 private:
  NativeEngine& engine_;
  // The photo library's access and the settings openers, as the guide has them.
  OnboardingGuideModel opener_;
  SettingsTab selectedTab_ = SettingsTab::shortcuts;
  int seenTabTourCount_ = 0;
  std::optional<QString> tabTourResetNotice_;
  bool isCheckingPermissions_ = false;
  std::optional<QString> permissionNotice_;
  std::optional<QString> errorMessage_;
};
