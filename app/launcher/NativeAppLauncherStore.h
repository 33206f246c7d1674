#pragma once

#include "NativeLauncherApp.h"

#include "core/Clock.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

#include <qcoro/qcorotask.h>

// The applications a photo can be opened with: every one the service reports ("api/macos/apps")
// and the user's quick applications, at most six, kept in "OrvaneShortcutAppPaths". `apps` is
// what the wheel and the settings window show: the chosen ones that still exist, or the first
// three the service reported while none are chosen. One instance for the program.
class NativeAppLauncherStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

 public:
  static inline const QString kShortcutPathsKey = QStringLiteral("OrvaneShortcutAppPaths");
  static constexpr int kMaxShortcutApps = 6;
  static constexpr int kLoadAttempts = 64;
  static constexpr std::chrono::milliseconds kRetryPause{1200};
  static constexpr std::chrono::milliseconds kListTimeout{8000};
  static constexpr std::chrono::milliseconds kOpenTimeout{20000};

  static NativeAppLauncherStore& shared();
  NativeAppLauncherStore(QUrl baseUrl, Clock& clock, QObject* parent = nullptr);

  const std::vector<NativeLauncherApp>& apps() const { return apps_; }
  const std::vector<NativeLauncherApp>& availableApps() const { return availableApps_; }
  const QStringList& shortcutPaths() const { return shortcutPaths_; }
  bool loaded() const { return loaded_; }
  void setBaseUrl(const QUrl& url) { baseUrl_ = url; }

  // Fetches the service's list, retrying 1.2 s apart up to 64 times; at once when a load ran
  // successfully or runs.
  QCoro::Task<> load();
  // Replaces the choice: standardized, existing, without repeats, at most six.
  void setShortcutPaths(const QStringList& paths);
  // Forgets the choice; the service's first three show again.
  void resetShortcutSelection();
  // Moves one shown application to the place of another (by id) and stores the shown order.
  void moveShortcut(const QString& sourceId, const QString& targetId);
  // Asks the service to open the file with the application; true when it says it did.
  QCoro::Task<bool> launch(NativeLauncherApp app, QString filePath);

 signals:
  void appsChanged();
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
