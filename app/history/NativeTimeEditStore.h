#pragma once

#include "history/TimeEditRecords.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class Clock;

// The store behind the capture-time sheet: previews an edit of the selected files, starts it as
// a job of the core service, follows the job every 0.5 s until it reports a final status, and
// undoes it. One store per presentation of the sheet; a running apply keeps it alive after the
// sheet has gone (releaseWhenIdle), so its poll ends and the task center hears of the end.
class NativeTimeEditStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPreviewing READ isPreviewing NOTIFY changed)
  Q_PROPERTY(bool isApplying READ isApplying NOTIFY changed)
  Q_PROPERTY(bool isUndoing READ isUndoing NOTIFY changed)
 public:
  static constexpr int kPollIntervalMs = 500;

  explicit NativeTimeEditStore(QUrl baseUrl, Clock* clock = nullptr, QObject* parent = nullptr);

  const std::optional<TimeEditPreviewResponse>& preview() const { return preview_; }
  const std::optional<TimeEditJobStatus>& job() const { return job_; }
  bool isPreviewing() const { return isPreviewing_; }
  bool isApplying() const { return isApplying_; }
  bool isUndoing() const { return isUndoing_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  const std::optional<QString>& notice() const { return notice_; }

  // Clears the job, the preview, the notice and the error; running work goes on.
  void resetJob();

  QCoro::Task<> previewEdit(QStringList paths, TimeEditMode mode, qint64 days, qint64 hours, qint64 minutes,
                            qint64 seconds, QDateTime targetDate, bool updateFileTime);
  // Returns once the job's poll has ended.
  QCoro::Task<> apply(QStringList paths, TimeEditMode mode, qint64 days, qint64 hours, qint64 minutes, qint64 seconds,
                      QDateTime targetDate, bool updateFileTime);
  QCoro::Task<> undo();

  // The target as the service takes it: local wall-clock time, "yyyy-MM-dd HH:mm:ss".
  static QString targetText(const QDateTime& date);
  static TimeEditRequestBody requestBody(const QStringList& paths, TimeEditMode mode, qint64 days, qint64 hours,
                                         qint64 minutes, qint64 seconds, const QDateTime& targetDate,
                                         bool updateFileTime);

  // Deletes the store now, or once its running work has ended.
  void releaseWhenIdle();

  // A failed request: the HTTP status (or 0) and what to show.
  struct Failure {
    int code = 0;
    QString description;
  };

 signals:
  void changed();

 private:
  // A record, or why there is none.
  template <class T>
  struct Outcome {
    std::optional<T> value;
    Failure failure;
  };
  template <class T>
  QCoro::Task<Outcome<T>> post(QUrl target, QJsonObject body);
  QCoro::Task<Outcome<TimeEditJobStatus>> fetchJob(QString jobId);
  QCoro::Task<> poll(QString jobId);
  // One reading of the job; true when the poll is over.
  QCoro::Task<bool> pollStep(QString jobId);
  QUrl url(const QString& path, const QString& id = {}) const;
  bool isIdle() const { return !isPreviewing_ && !isApplying_ && !isUndoing_; }

  QUrl baseUrl_;
  Clock& clock_;
  std::optional<TimeEditPreviewResponse> preview_;
  std::optional<TimeEditJobStatus> job_;
  bool isPreviewing_ = false;
  bool isApplying_ = false;
  bool isUndoing_ = false;
  std::optional<QString> errorMessage_;
  std::optional<QString> notice_;
  quint64 pollGeneration_ = 0;
  bool releaseWhenIdle_ = false;
};
