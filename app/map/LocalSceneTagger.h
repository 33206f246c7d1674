#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <vector>

#include <qcoro/qcorotask.h>

// Scene tags of a photo in a fixed Chinese vocabulary of 28 rows, from what the core service's
// scene classifier observes in the picture ("api/scene/observations").
class LocalSceneTagger {
 public:
  struct Observation {
    QString identifier;
    double confidence = 0;
  };

  static constexpr double kMinimumConfidence = 0.16;
  static constexpr int kObservationsRead = 28;
  static constexpr std::chrono::milliseconds kTimeout{20000};

  explicit LocalSceneTagger(QUrl baseUrl);

  // No tags for a path that names no file (a system photo library item, say) or on any failure.
  QCoro::Task<QStringList> tags(QString path, int limit) const;
  QCoro::Task<std::vector<Observation>> observations(QString path) const;

  // The vocabulary's labels for what was observed: confident ones first, each label once,
  // at most `limit`.
  static QStringList tagsFor(std::vector<Observation> observations, int limit);
  // The row an identifier falls in, by the first matching keyword; -1 for none.
  static int rowOf(const QString& identifier);
  static QString label(int row);

 private:
  QUrl base_;
};
