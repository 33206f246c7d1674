// The drive store's long jobs: content verification, a volume's scan and its stop, eject.
#include "volumes/NativeDriveStore.h"

#include "core/Clock.h"
#include "core/NativeFileWatcher.h"
#include "core/NotificationHub.h"
#include "core/PollUntil.h"
#include "core/ServiceHttp.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {
constexpr auto kVerifyStartTimeout = 20s;
constexpr auto kVerifyStatusTimeout = 15s;
constexpr auto kScanStartTimeout = 20s;
constexpr auto kScanStatusTimeout = 12s;
constexpr auto kScanStopTimeout = 10s;
constexpr auto kEjectTimeout = 40s;
}  // namespace

QCoro::Task<> NativeDriveStore::verifyIfNeeded() {
  QSet<QString> names;
  for (const DriveVolume& v : connectedVolumes()) names.insert(v.name);
  names.subtract(verifiedVolumeNames_);
  if (names.isEmpty()) co_return;
  // Marked before the run, so a verification that fails is not repeated by this call.
  verifiedVolumeNames_.unite(names);
  co_await verifyContent();
}

void NativeDriveStore::applyVerifyStatus(const DriveVerifyStatus& status) {
  verifyMessage_ = status.message;
  verifyProgress_ = status.progress();
  actionMessage_ = status.message;
  emit changed();
}

QCoro::Task<> NativeDriveStore::verifyContent() {
  if (isVerifying_) co_return;
  QPointer<NativeDriveStore> self(this);
  isVerifying_ = true;
  verifyProgress_ = 0;
  verifyMessage_ = QStringLiteral("正在核对硬盘上的重复内容…");
  actionMessage_ = verifyMessage_;
  emit changed();

  auto fail = [this](const HttpReply& reply) {
    verifyMessage_ = QStringLiteral("核对失败：") + friendly(reply);
    actionMessage_ = verifyMessage_;
    isVerifying_ = false;
    emit changed();
    scheduleActionMessageClear();
  };
  JsonReply<DriveVerifyStatus> reply =
      co_await ServiceHttp::postEmptyJson<DriveVerifyStatus>(url("api/drives/verify"), kVerifyStartTimeout);
  if (!self) co_return;
  if (!reply.value) co_return fail(reply.http);
  DriveVerifyStatus last = *reply.value;
  applyVerifyStatus(last);
  NotificationHub::shared().post(Notifications::TaskActivityHint);

  std::optional<HttpReply> failure;
  auto alive = [&self] { return !self.isNull(); };
  auto step = [&]() -> QCoro::Task<bool> {
    if (!last.running) co_return true;
    co_await clock_.sleep(pause(1100ms, 2600ms));
    if (!self) co_return true;
    JsonReply<DriveVerifyStatus> status =
        co_await ServiceHttp::getJson<DriveVerifyStatus>(url("api/drives/verify/status"), kVerifyStatusTimeout);
    if (!self) co_return true;
    if (!status.value) {
      failure = status.http;
      co_return true;
    }
    last = *status.value;
    applyVerifyStatus(last);
    co_return !last.running;
  };
  const PollEnd end = co_await pollUntil(clock_, PollPlan{}, alive, step);
  if (end == PollEnd::gone || !self) co_return;
  if (failure) co_return fail(*failure);

  co_await load(true);
  if (!self) co_return;
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  actionMessage_ = last.message;
  verifyMessage_ = last.message;
  lastVerification_ = last;
  isVerifying_ = false;
  emit changed();
  scheduleActionMessageClear();
}

void NativeDriveStore::scan(const DriveVolume& volume) {
  if (!volume.isConnected() || scanningVolumeId_) return;
  const quint64 generation = ++scanGeneration_;
  scanningVolumeId_ = volume.id;
  scanProgress_ = 0;
  actionMessage_ = QStringLiteral("正在扫描「%1」，不会移动或修改原文件。").arg(volume.name);
  emit changed();
  runScan(volume, generation);
}

QCoro::Task<> NativeDriveStore::runScan(DriveVolume volume, quint64 generation) {
  QPointer<NativeDriveStore> self(this);
  // A stopped job (a newer generation) ends quietly: the stop has said what happened.
  auto current = [&] { return self && scanGeneration_ == generation; };
  auto fail = [this](const QString& text) {
    scanningVolumeId_.reset();
    actionMessage_ = QStringLiteral("扫描失败：") + text;
    emit changed();
    scheduleActionMessageClear();
  };

  const QJsonObject body{{"mount_path", volume.mountPath}};
  const JsonReply<DriveScanStart> start =
      co_await ServiceHttp::postJson<DriveScanStart>(url("api/drives/scan"), body, kScanStartTimeout);
  if (!current()) co_return;
  if (!start.value) co_return fail(friendly(start.http));
  if (!start.value->success) {
    const QString busy = QStringLiteral("已有扫描任务在运行，请稍后再试。");
    fail(start.value->job.message.value_or(busy));
    co_return;
  }
  NotificationHub::shared().post(Notifications::TaskActivityHint);

  std::optional<QString> finalState;
  std::optional<HttpReply> failure;
  auto alive = [&current] { return current(); };
  auto step = [&]() -> QCoro::Task<bool> {
    co_await clock_.sleep(pause(1800ms, 3200ms));
    if (!current()) co_return true;
    const JsonReply<DriveScanStatus> status =
        co_await ServiceHttp::getJson<DriveScanStatus>(url("api/scan/status"), kScanStatusTimeout);
    if (!current()) co_return true;
    if (!status.value) {
      failure = status.http;
      co_return true;
    }
    scanProgress_ = status.value->percent.value_or(0);
    actionMessage_ = status.value->message;
    emit changed();
    if (status.value->isFinal()) finalState = status.value->state;
    co_return finalState.has_value();
  };
  co_await pollUntil(clock_, PollPlan{}, alive, step);
  if (!current()) co_return;
  if (failure) co_return fail(friendly(*failure));
  const QString done = QStringLiteral("done");
  co_await finishScan(volume, finalState.value_or(done));
}

QCoro::Task<> NativeDriveStore::finishScan(DriveVolume volume, QString state) {
  QPointer<NativeDriveStore> self(this);
  scanningVolumeId_.reset();
  scanProgress_ = 0;
  emit changed();
  co_await load(true);
  if (!self) co_return;
  NativeFileWatcher::shared().reloadRootsAndReconcile(QStringList{volume.mountPath}, QStringLiteral("drive_scan"));
  NotificationHub::shared().post(Notifications::RefreshGallery);
  if (state == QLatin1String("error")) {
    actionMessage_ = QStringLiteral("扫描中断，已保留已写入的索引。");
  } else if (state == QLatin1String("stopped")) {
    actionMessage_ = QStringLiteral("已停止扫描，已写入的索引会保留。");
  } else {
    actionMessage_ = QStringLiteral("「%1」扫描完成，索引已更新。").arg(volume.name);
  }
  emit changed();
  scheduleActionMessageClear();
  if (state == QLatin1String("done")) {
    verifiedVolumeNames_.remove(volume.name);
    verifyIfNeeded();
  }
}

void NativeDriveStore::stopScan() {
  ++scanGeneration_;
  scanningVolumeId_.reset();
  scanProgress_ = 0;
  actionMessage_ = QStringLiteral("已停止扫描，已写入的索引会保留。");
  emit changed();
  ServiceHttp::postEmptyDetached(url("api/scan/stop"), kScanStopTimeout);
  scheduleActionMessageClear();
}

void NativeDriveStore::eject(const DriveVolume& volume, EjectCompletion completion) {
  if (!volume.isConnected() || ejectingVolumeId_) return;
  ejectingVolumeId_ = volume.id;
  emit changed();
  runEject(volume, std::move(completion));
}

QCoro::Task<> NativeDriveStore::runEject(DriveVolume volume, EjectCompletion completion) {
  QPointer<NativeDriveStore> self(this);
  const QJsonObject body{{"mount_path", volume.mountPath}};
  const HttpReply reply = co_await ServiceHttp::postJson(url("api/drives/eject"), body, kEjectTimeout);
  if (!self) co_return;
  ejectingVolumeId_.reset();
  emit changed();
  // The eject reads the status itself: a refusal without the service's words is an eject
  // that failed, not an engine that is away.
  if (reply.isHttp() && (reply.status < 200 || reply.status > 299)) {
    if (completion) completion(false, reply.detail().value_or(QStringLiteral("推出失败")));
    co_return;
  }
  const std::optional<DriveEjectResponse> result = json::decode<DriveEjectResponse>(reply.body);
  if (!result) {
    if (completion) completion(false, friendly(reply));
    co_return;
  }
  if (completion) completion(result->success, result->message);
  if (!result->success) co_return;
  actionMessage_ = result->message;
  emit changed();
  co_await load(true);
  if (!self) co_return;
  scheduleActionMessageClear();
}
