#pragma once

#include "volumes/DriveRecords.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class Clock;
struct HttpReply;

// The drives workspace's store: the service's overview of the user's volumes, their roles,
// and the jobs run on them (content verification, a volume's index scan, eject). One store
// for the window; everything runs on the main thread.
class NativeDriveStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isVerifying READ isVerifying NOTIFY changed)
  Q_PROPERTY(double verifyProgress READ verifyProgress NOTIFY changed)
  Q_PROPERTY(QString verifyMessage READ verifyMessage NOTIFY changed)
  Q_PROPERTY(double scanProgress READ scanProgress NOTIFY changed)
 public:
  static constexpr std::chrono::milliseconds kOverviewTimeout{25000};
  static constexpr std::chrono::milliseconds kActionMessageLife{4000};
  static inline const QString kTimeoutText = QStringLiteral("照片引擎响应超时，请稍后重试。");
  static inline const QString kUnreachableText = QStringLiteral("暂时连不上照片引擎，请稍后重试。");

  explicit NativeDriveStore(QUrl baseUrl, Clock& clock, QObject* parent = nullptr);
  ~NativeDriveStore() override;

  const std::optional<DriveOverview>& overview() const { return overview_; }
  bool isLoading() const { return isLoading_; }
  // Why the overview could not be read while none has been (the page shows it instead of
  // an empty machine).
  const std::optional<QString>& loadError() const { return loadError_; }
  const std::optional<QString>& actionMessage() const { return actionMessage_; }
  const std::optional<QString>& scanningVolumeId() const { return scanningVolumeId_; }
  double scanProgress() const { return scanProgress_; }
  const std::optional<QString>& ejectingVolumeId() const { return ejectingVolumeId_; }
  const std::optional<QString>& savingRoleVolumeId() const { return savingRoleVolumeId_; }
  const std::optional<QString>& roleSaveError() const { return roleSaveError_; }
  bool isVerifying() const { return isVerifying_; }
  double verifyProgress() const { return verifyProgress_; }
  const QString& verifyMessage() const { return verifyMessage_; }
  // The last content check that ran to its end, with the changed and unreadable files it
  // found; none before one has.
  const std::optional<DriveVerifyStatus>& lastVerification() const { return lastVerification_; }

  // Whether the drives page is on screen: the jobs poll faster then.
  bool isTabVisible() const { return isTabVisible_; }
  void setTabVisible(bool visible) { isTabVisible_ = visible; }

  DriveSummary summary() const;
  std::vector<DriveVolume> volumes() const;
  std::vector<DriveVolume> connectedVolumes() const;
  std::vector<DriveFolderRisk> atRiskFolders() const;

  // A silent load neither sets isLoading nor runs while a load does.
  QCoro::Task<> load(bool silent = false);
  QCoro::Task<> refresh() { return load(false); }
  QCoro::Task<> saveRole(DriveRole role, DriveVolume volume);

  // Verifies once per run of the program for each connected volume's name.
  QCoro::Task<> verifyIfNeeded();
  QCoro::Task<> verifyContent();
  void scan(const DriveVolume& volume);
  void stopScan();
  using EjectCompletion = std::function<void(bool success, const QString& message)>;
  void eject(const DriveVolume& volume, EjectCompletion completion);

  // The user's words for a reply that failed: the service's own detail, else a time-out or
  // an unreachable engine.
  static QString friendly(const HttpReply& reply);
  // A passing message of the page's own, such as a file manager that could not be opened.
  void showActionMessage(const QString& message);

 signals:
  void changed();

 private:
  QUrl url(const QString& path) const;
  void setActionMessage(std::optional<QString> message);
  void scheduleActionMessageClear();
  void applyVerifyStatus(const DriveVerifyStatus& status);
  QCoro::Task<> runScan(DriveVolume volume, quint64 generation);
  QCoro::Task<> runEject(DriveVolume volume, EjectCompletion completion);
  // Ends a scan job's final steps for its final state.
  QCoro::Task<> finishScan(DriveVolume volume, QString state);
  std::chrono::milliseconds pause(std::chrono::milliseconds visible, std::chrono::milliseconds hidden) const;

  QUrl baseUrl_;
  Clock& clock_;
  std::optional<DriveOverview> overview_;
  bool isLoading_ = false;
  std::optional<QString> loadError_;
  std::optional<QString> actionMessage_;
  std::optional<QString> scanningVolumeId_;
  double scanProgress_ = 0;
  std::optional<QString> ejectingVolumeId_;
  std::optional<QString> savingRoleVolumeId_;
  std::optional<QString> roleSaveError_;
  bool isVerifying_ = false;
  double verifyProgress_ = 0;
  QString verifyMessage_;
  std::optional<DriveVerifyStatus> lastVerification_;
  bool isTabVisible_ = false;
  quint64 overviewRequest_ = 0;
  quint64 scanGeneration_ = 0;
  QSet<QString> verifiedVolumeNames_;
  QTimer actionClear_;
};
