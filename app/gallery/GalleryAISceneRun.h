#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

// The service's scene classification of unclassified photos, started and followed until it
// ends, with its progress, counts and texts as the gallery shows them. One run at a time.
// Every assignment to a value emits its change signal, also when the value did not change.
class GalleryAISceneRun : public QObject {
  Q_OBJECT
 public:
  GalleryAISceneRun(QUrl baseUrl, Clock& clock, QObject* parent = nullptr);

  bool isRunning() const { return isRunning_; }
  double progress() const { return progress_; }
  qint64 updated() const { return updated_; }
  qint64 offline() const { return offline_; }
  const std::optional<QString>& message() const { return message_; }
  const std::optional<QString>& error() const { return error_; }

  // Starts a run; nothing while one is going.
  void start();
  // Photos that left the library (a Trash) after the last run classified them: its tally
  // ("已识别 N 张") counts them no more. Nothing while a run goes or after one that failed.
  void forgetClassified(qint64 count);

 signals:
  void isRunningChanged();
  void progressChanged();
  void updatedChanged();
  void offlineChanged();
  void messageChanged();
  void errorChanged();
  // The job is done; the gallery reloads to show the new categories.
  void finished();

 private:
  struct Job;
  template <class T, class U>
  void publish(T& field, U&& value, void (GalleryAISceneRun::*changed)()) {
    field = std::forward<U>(value);
    emit(this->*changed)();
  }
  QCoro::Task<> run();
  void publishPoll(const Job& job);
  void finish(const Job& job);
  void fail(const QString& description);
  // The text of a finished run for the tally and the photos left on drives not mounted.
  static QString doneMessage(qint64 updated, qint64 offline);

  const QUrl baseUrl_;
  Clock& clock_;
  bool isRunning_ = false;
  double progress_ = 0;
  qint64 updated_ = 0;
  qint64 offline_ = 0;
  std::optional<QString> message_;
  std::optional<QString> error_;
  // The last run ended "done", with this many photos left on drives not mounted.
  std::optional<qint64> doneOffline_;
};
