#pragma once

#include "NativeLauncherApp.h"

#include "core/Clock.h"
#include "core/ServiceHttp.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

#include <qcoro/qcorotask.h>

// The app wheel's quick applications: every application the service says can open photos,
// the user's own choice of up to six (kept in "OrvaneShortcutAppPaths"), and the list the
// wheel shows: the choice, else the service's first three. One per program; lives on the
// main thread.
class NativeAppLauncherStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::vector<NativeLauncherApp> apps READ apps NOTIFY appsChanged)
  Q_PROPERTY(std::vector<NativeLauncherApp> availableApps READ availableApps NOTIFY availableAppsChanged)
  Q_PROPERTY(QStringList shortcutPaths READ shortcutPaths NOTIFY shortcutPathsChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

 public:
  static constexpr int kMaxShortcutApps = 6;
  static constexpr int kDefaultVisible = 3;
  static constexpr int kLoadAttempts = 64;
  static constexpr Clock::Duration kRetryPause{1200};
  static constexpr ServiceHttp::Timeout kAppsTimeout{8000};
  static constexpr ServiceHttp::Timeout kOpenTimeout{20000};
  static inline const QString kShortcutPathsKey = QStringLiteral("OrvaneShortcutAppPaths");

  static NativeAppLauncherStore& shared();
  explicit NativeAppLauncherStore(QUrl baseUrl = ServiceHttp::defaultBaseUrl(), Clock& clock = Clock::system(),
                                  QObject* parent = nullptr);

  const std::vector<NativeLauncherApp>& apps() const { return apps_; }
  const std::vector<NativeLauncherApp>& availableApps() const { return availableApps_; }
  const QStringList& shortcutPaths() const { return shortcutPaths_; }
  bool loaded() const { return loaded_; }
  bool isLoading() const { return loading_; }

  // Asks the service for its list until a non-empty one comes, 64 times 1.2 s apart; at once
  // when a load succeeded before or one is running. Failures show nothing.
  QCoro::Task<> load();
  // The user's choice: standardized, existing, without repeats, at most six; stored.
  void setShortcutPaths(const QStringList& paths);
  // Forgets the choice: the wheel falls back to the service's first three.
  void resetShortcutSelection();
  // Puts the visible application `sourceId` where `targetId` is, and stores the visible order.
  void moveShortcut(const QString& sourceId, const QString& targetId);
  // Asks the service to open the file with the application; false on any failure.
  QCoro::Task<bool> launch(NativeLauncherApp app, QString filePath);

 signals:
  void appsChanged();
  void availableAppsChanged();
  void shortcutPathsChanged();
  void loadedChanged();

 private:
  void rebuildVisibleApps();

  QUrl baseUrl_;
  Clock& clock_;
  std::vector<NativeLauncherApp> apps_;
  std::vector<NativeLauncherApp> availableApps_;
  QStringList shortcutPaths_;
  bool loaded_ = false;
  bool loading_ = false;
};
