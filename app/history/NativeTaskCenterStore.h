#pragma once

#include "history/BackendTaskOverview.h"
#include "history/UnifiedTaskItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class Clock;
class NativeEngine;

// The unified background task center: the core service's jobs ("api/tasks/overview") merged
// with the program's own jobs into one ordered list. Refreshes on the task activity hint,
// polls every 1.6 s while a job runs or the popover is open, and stops or restarts a job by
// the route of its kind. One store for the process.
class NativeTaskCenterStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
  Q_PROPERTY(bool isPopoverPresented READ isPopoverPresented NOTIFY changed)
  Q_PROPERTY(int runningCount READ runningCount NOTIFY changed)
  Q_PROPERTY(bool hasRecentFailure READ hasRecentFailure NOTIFY changed)
  Q_PROPERTY(QString lastScanMode READ lastScanMode NOTIFY lastScanChanged)
  Q_PROPERTY(QString lastScanFolder READ lastScanFolder NOTIFY lastScanChanged)
 public:
  static constexpr std::chrono::milliseconds kPollInterval{1600};

  // A job the program runs itself (the Photos import, the portfolio export): its module
  // registers how to read it as a row, stop it and run it again.
  struct AppJob {
    std::function<std::optional<UnifiedTaskItem>()> item;
    std::function<void()> cancel;
    std::function<QCoro::Task<>()> retry;
    // Calls `changed` (while `context` lives) whenever the job moves, so its row follows it
    // between the service's polls.
    std::function<void(QObject* context, std::function<void()> changed)> watch;
  };

  static NativeTaskCenterStore& shared();
  // A store of its own (tests), on the given clock.
  explicit NativeTaskCenterStore(Clock& clock, QObject* parent = nullptr);

  void configure(const QUrl& baseUrl, NativeEngine* engine);
  void addAppJob(BackgroundTaskKind kind, AppJob job);

  const std::vector<UnifiedTaskItem>& tasks() const { return tasks_; }
  bool isRefreshing() const { return isRefreshing_; }
  // Refreshes asked and not answered yet (overlapping ones each count).
  int refreshesUnderWay() const { return refreshesUnderWay_; }
  bool isPopoverPresented() const { return isPopoverPresented_; }
  int runningCount() const;
  bool hasRecentFailure() const;
  bool isPolling() const { return polling_; }

  QCoro::Task<> refreshOnce();
  QCoro::Task<> refreshAndStartPollingIfNeeded();
  void rememberScan(const QString& mode, const QString& folderPath);
  QString lastScanMode() const { return lastScanMode_; }
  QString lastScanFolder() const { return lastScanFolder_; }
  void setPopoverOpen(bool open);
  QCoro::Task<> cancelTask(UnifiedTaskItem item);
  QCoro::Task<> retryTask(UnifiedTaskItem item);

  // Merges the service's items with the program's own and orders them: running first, then
  // by updatedAt, newest first; otherwise in source order.
  static std::vector<UnifiedTaskItem> merged(std::vector<UnifiedTaskItem> own,
                                             const std::vector<BackendTaskOverviewItem>& service);

 signals:
  void changed();
  void lastScanChanged();

 private:
  void rebuildMergedTasks();
  void ensurePollingState();
  bool pollingWanted() const;
  QCoro::Task<> runPoll(quint64 generation);
  QCoro::Task<bool> postEmpty(QString path, QString segment = {});

  Clock& clock_;
  std::vector<UnifiedTaskItem> tasks_;
  bool isRefreshing_ = false;
  int refreshesUnderWay_ = 0;
  bool isPopoverPresented_ = false;
  std::optional<QUrl> baseUrl_;
  QPointer<NativeEngine> engine_;
  QString lastScanMode_ = QStringLiteral("full_mac");
  QString lastScanFolder_;
  std::vector<std::pair<BackgroundTaskKind, AppJob>> appJobs_;
  std::vector<BackendTaskOverviewItem> backendTasks_;
  bool polling_ = false;
  quint64 pollGeneration_ = 0;
  quint64 refreshesAsked_ = 0;
  quint64 refreshShown_ = 0;  // the request whose answer the list shows
};
