#pragma once

#include "bursts/BurstMediaAvailability.h"
#include "bursts/BurstMediaIOExecutor.h"
#include "bursts/BurstResolvedMediaRecord.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class BurstFileChecking;

// The main-thread face of the media workers: asks them about frame paths and keeps their
// answers by path and library revision. A new revision forgets every answer, listing and
// breaker, and answers still arriving for an older one are dropped.
class BurstMediaResolutionCoordinator : public QObject {
  Q_OBJECT
  Q_PROPERTY(QHash<QString, BurstResolvedMediaRecord> records READ records NOTIFY recordsChanged)

 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{1200};
  // The record table is emptied rather than trimmed above this.
  static constexpr int kRecordLimit = 512;

  // checker: the disk itself when none is given.
  explicit BurstMediaResolutionCoordinator(std::shared_ptr<BurstFileChecking> checker = nullptr,
                                           std::chrono::milliseconds timeout = kDefaultTimeout,
                                           BurstMediaIOExecutor::Now now = {}, QObject* parent = nullptr);
  ~BurstMediaResolutionCoordinator() override;

  // The program-wide coordinator over the disk, made on first use on the main thread.
  static BurstMediaResolutionCoordinator& shared();

  const QHash<QString, BurstResolvedMediaRecord>& records() const { return records_; }
  qint64 activeRevision() const { return activeRevision_; }
  std::optional<BurstResolvedMediaRecord> record(const QString& path, qint64 revision) const;
  // `resolving` until a record has arrived.
  BurstMediaAvailability availability(const QString& path, bool preferRAW, qint64 revision) const;
  // Asks about the paths not yet known at this revision (each once).
  void requestResolve(const QStringList& paths, qint64 revision);

  const BurstMediaIOExecutor& executor() const { return executor_; }

 signals:
  void recordsChanged();

 private:
  void accept(quint64 generation, const QString& key, const BurstResolvedMediaRecord& record);

  BurstMediaIOExecutor executor_;
  QHash<QString, BurstResolvedMediaRecord> records_;
  qint64 activeRevision_ = -1;
  quint64 generation_ = 0;
};
