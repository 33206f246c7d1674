#include "portfolio/PortfolioExportStore.h"

#include "core/ServiceHttp.h"
#include "core/WorkerPool.h"
#include "portfolio/PortfolioRenditions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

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
    : QObject(parent),
      root_(std::move(root)),
      service_(ServiceHttp::defaultBaseUrl()),
      pool_(WorkerPool::make(1, QThread::LowPriority)) {}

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

void PortfolioExportStore::start(const PortfolioBookSpec& spec, const QUrl& service) {
  if (status_.isActive() && cancelled_ && !*cancelled_) return;
  if (!service.isEmpty()) service_ = service;
  const quint64 run = ++run_;
  cancelled_ = std::make_shared<std::atomic<bool>>(false);
  lastSpec_ = spec;
  status_ = ExportStatus{};
  status_.phase = ExportStatus::Phase::preparing;
  emit changed();
  prepareAndRun(run, spec, QDateTime::currentDateTime(), cancelled_);
}

QCoro::Task<> PortfolioExportStore::prepareAndRun(quint64 run, PortfolioBookSpec spec, QDateTime startedAt,
                                                  std::shared_ptr<std::atomic<bool>> cancelled) {
  QPointer<PortfolioExportStore> self(this);
  // Which photos the service develops, and at what size, comes from the layout: found on the
  // export's own thread, after any export before it.
  auto plan = [spec] { return PortfolioExportRun::renditionsWanted(spec); };
  QFuture<QHash<QString, int>> planning = QtConcurrent::run(&pool_, plan);
  const QHash<QString, int> wanted = co_await planning;
  if (!self) co_return;
  auto progress = [self, run](int done, int total) {
    if (!self) return;
    ExportStatus status;
    status.phase = ExportStatus::Phase::preparing;
    status.page = done;
    status.pages = total;
    status.progress = 0.05 * done / std::max(total, 1);
    self->apply(run, status);
  };
  const PortfolioRenditions renditions = co_await PortfolioRenditions::fetch(service_, wanted, cancelled, progress);
  if (!self) co_return;
  const PortfolioExportRun job(spec, root_, startedAt, renditions.files);
  // The developed photos stay until the run is over, then their folder goes.
  const std::shared_ptr<QTemporaryDir> folder = renditions.folder;
  const std::optional<QString> failure = renditions.failure;
  pool_.start([self, job, cancelled, run, folder, failure] {
    const auto report = [self, run](const ExportStatus& status) { post(self, run, status); };
    if (failure)
      job.refuse(*failure, report);
    else
      job.run(*cancelled, report);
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
