#include "portfolio/PortfolioExportStore.h"

#include "core/WorkerPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThreadPool>

namespace {

// From the worker to the main thread, in order; the store's pointer is read there only.
void post(const QPointer<PortfolioExportStore>& self, quint64 run, const ExportStatus& status) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self, run, status] {
        if (self) self->apply(run, status);
      },
      Qt::QueuedConnection);
}

}  // namespace

PortfolioExportStore& PortfolioExportStore::shared() {
  static auto* store = new PortfolioExportStore(PortfolioExportRun::portfoliosDir());
  return *store;
}

PortfolioExportStore::PortfolioExportStore(QString root, QObject* parent)
    : QObject(parent), root_(std::move(root)), pool_(WorkerPool::make(1, QThread::LowPriority)) {}

QString PortfolioExportStore::stateName() const {
  switch (status_.phase) {
    case ExportStatus::Phase::idle: return QStringLiteral("idle");
    case ExportStatus::Phase::preparing: return QStringLiteral("preparing");
    case ExportStatus::Phase::rendering: return QStringLiteral("rendering");
    case ExportStatus::Phase::writing: return QStringLiteral("writing");
    case ExportStatus::Phase::done: return QStringLiteral("done");
    case ExportStatus::Phase::failed: return QStringLiteral("failed");
  }
  return {};
}

void PortfolioExportStore::start(const PortfolioBookSpec& spec) {
  if (status_.isActive() && cancelled_ && !*cancelled_) return;
  const quint64 run = ++run_;
  cancelled_ = std::make_shared<std::atomic<bool>>(false);
  lastSpec_ = spec;
  status_ = ExportStatus{};
  status_.phase = ExportStatus::Phase::preparing;
  emit changed();

  QPointer<PortfolioExportStore> self(this);
  const PortfolioExportRun job(spec, root_, QDateTime::currentDateTime());
  const std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
  pool_.start([self, job, cancelled, run] {
    job.run(*cancelled, [self, run](const ExportStatus& status) { post(self, run, status); });
  });
}

void PortfolioExportStore::cancel() {
  if (cancelled_) *cancelled_ = true;
}

void PortfolioExportStore::apply(quint64 run, const ExportStatus& status) {
  if (run != run_) return;
  ExportStatus next = status;
  // A failure keeps the progress it had reached.
  if (next.phase == ExportStatus::Phase::failed) next.progress = std::max(status_.progress, status.progress);
  status_ = next;
  emit changed();
}
