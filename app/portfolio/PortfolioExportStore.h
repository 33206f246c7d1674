#pragma once

#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioExportRun.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QThreadPool;

// Runs portfolio exports one after another on a worker thread and publishes where the current
// one stands; the book's RAW and HEIF photos are first developed by the core service. Each run
// has its own cancel flag, so a cancel followed at once by a new start can never let the
// cancelled run finish, and only the newest run's states reach the properties.
class PortfolioExportStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state READ stateName NOTIFY changed)
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString outputPath READ outputPath NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool isActive READ isActive NOTIFY changed)
 public:
  static PortfolioExportStore& shared();
  // A store writing under root (tests).
  explicit PortfolioExportStore(QString root, QObject* parent = nullptr);

  const ExportStatus& status() const { return status_; }
  QString stateName() const;
  double progress() const { return status_.progress; }
  QString outputPath() const { return status_.folder; }
  QString error() const { return status_.message; }
  bool isActive() const { return status_.isActive(); }
  // The last book form started, for the task center's retry.
  const std::optional<PortfolioBookSpec>& lastSpec() const { return lastSpec_; }
  QString root() const { return root_; }

  // Starts an export of a copy of spec, unless one is running and not cancelled. service: the
  // core service that develops the book's RAW and HEIF photos; empty keeps the last one given
  // (at first the default address).
  void start(const PortfolioBookSpec& spec, const QUrl& service = {});
  void cancel();
  // A status of run `run` arriving on the main thread; older runs' statuses are dropped.
  void apply(quint64 run, const ExportStatus& status);

 signals:
  void changed();

 private:
  QCoro::Task<> prepareAndRun(quint64 run, PortfolioBookSpec spec, QDateTime startedAt,
                              std::shared_ptr<std::atomic<bool>> cancelled);

  QString root_;
  QUrl service_;
  QThreadPool& pool_;
  ExportStatus status_;
  quint64 run_ = 0;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::optional<PortfolioBookSpec> lastSpec_;
};
