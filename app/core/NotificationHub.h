#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// In-process notifications by name, delivered on the main thread.
namespace Notifications {
inline const QString TabRequested = QStringLiteral("OrvaneNativeTabRequested");
inline const QString RefreshGallery = QStringLiteral("OrvaneNativeRefreshGallery");
inline const QString IndexChanged = QStringLiteral("OrvaneNativeIndexChanged");
inline const QString TaskActivityHint = QStringLiteral("OrvaneNativeTaskActivityHint");
inline const QString TabTourReset = QStringLiteral("OrvaneTabTourReset");
inline const QString QADuplicatesSubModeRequested = QStringLiteral("OrvaneQADuplicatesSubModeRequested");
inline const QString QAMapSelectDayRequested = QStringLiteral("OrvaneQAMapSelectDayRequested");
// The QA probe opens a cull session on a folder ("folder": its path; the first day is taken).
inline const QString QACullOpenFolderRequested = QStringLiteral("OrvaneQACullOpenFolderRequested");
// The QA probe shows a view of the open cull session ("view": "grid", "loupe", "compare" or "zoom").
inline const QString QACullViewRequested = QStringLiteral("OrvaneQACullViewRequested");

// User-info keys.
inline const QString TabKey = QStringLiteral("tab");
inline const QString ChangedDomainsKey = QStringLiteral("changed_domains");
inline const QString DbRevisionKey = QStringLiteral("db_revision");
// An index change: whether the service was still scanning when it reported it (a bool).
inline const QString ScanRunningKey = QStringLiteral("reconciling");
}  // namespace Notifications

class NotificationHub : public QObject {
  Q_OBJECT
 public:
  static NotificationHub& shared();

  // Posting from another thread delivers on the main thread.
  void post(const QString& name, const QVariantMap& userInfo = {});
  // Calls handler for every notification of that name while context lives.
  QMetaObject::Connection observe(const QString& name, QObject* context,
                                  std::function<void(const QVariantMap&)> handler);

 signals:
  void posted(const QString& name, const QVariantMap& userInfo);

 private:
  NotificationHub() = default;
};
