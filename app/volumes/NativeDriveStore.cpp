#include "volumes/NativeDriveStore.h"

#include "core/Clock.h"
#include "core/ServiceHttp.h"

#include <QPointer>

using namespace std::chrono_literals;

NativeDriveStore::NativeDriveStore(QUrl baseUrl, Clock& clock, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), clock_(clock) {
  actionClear_.setSingleShot(true);
  actionClear_.setInterval(kActionMessageLife);
  connect(&actionClear_, &QTimer::timeout, this, [this] { setActionMessage(std::nullopt); });
}

// The running scan job and pending clear end with the store: every job checks its QPointer.
NativeDriveStore::~NativeDriveStore() = default;

QUrl NativeDriveStore::url(const QString& path) const { return ServiceHttp::endpoint(baseUrl_, path); }

DriveSummary NativeDriveStore::summary() const { return overview_ ? overview_->summary : DriveSummary::empty(); }

std::vector<DriveVolume> NativeDriveStore::volumes() const {
  return overview_ ? overview_->volumes : std::vector<DriveVolume>{};
}

std::vector<DriveVolume> NativeDriveStore::connectedVolumes() const {
  std::vector<DriveVolume> connected;
  for (const DriveVolume& v : volumes()) {
    if (v.isConnected()) connected.push_back(v);
  }
  return connected;
}

std::vector<DriveFolderRisk> NativeDriveStore::atRiskFolders() const {
  return overview_ ? overview_->atRiskFolders : std::vector<DriveFolderRisk>{};
}

QString NativeDriveStore::friendly(const HttpReply& reply) {
  if (reply.isHttp() && (reply.status < 200 || reply.status > 299)) {
    if (const auto detail = reply.detail()) return *detail;
  }
  if (reply.timedOut) return kTimeoutText;
  return kUnreachableText;
}

QCoro::Task<> NativeDriveStore::load(bool silent) {
  if (isLoading_) co_return;
  QPointer<NativeDriveStore> self(this);
  if (!silent) {
    isLoading_ = true;
    emit changed();
  }
  const quint64 generation = ++overviewRequest_;
  const JsonReply<DriveOverview> reply = co_await ServiceHttp::getJson<DriveOverview>(url("api/drives/overview"),
                                                                                      kOverviewTimeout);
  if (!self) co_return;
  if (generation == overviewRequest_) {
    if (reply.value) {
      overview_ = *reply.value;
      loadError_.reset();
    } else if (!overview_) {
      loadError_ = friendly(reply.http);
    }
  }
  if (!silent) isLoading_ = false;
  emit changed();
}

QCoro::Task<> NativeDriveStore::saveRole(DriveRole role, DriveVolume volume) {
  if (savingRoleVolumeId_) co_return;
  if (!volume.roleEditable.value_or(false) || !volume.volumeUuid || role == volume.roleInForce()) co_return;
  QPointer<NativeDriveStore> self(this);
  savingRoleVolumeId_ = volume.id;
  roleSaveError_.reset();
  emit changed();
  const QString uuid = *volume.volumeUuid;
  const QJsonObject body{{"mount_path", volume.mountPath}, {"volume_uuid", uuid}, {"role", DriveRoles::rawValue(role)}};
  const JsonReply<DriveRoleResponse> reply =
      co_await ServiceHttp::postJson<DriveRoleResponse>(url("api/drives/role"), body, kOverviewTimeout);
  if (!self) co_return;
  if (!reply.value) {
    roleSaveError_ = QStringLiteral("「%1」保存用途失败。%2").arg(volume.name, friendly(reply.http));
    savingRoleVolumeId_.reset();
    emit changed();
    co_return;
  }
  ++overviewRequest_;
  if (overview_) {
    for (DriveVolume& v : overview_->volumes) {
      if (v.volumeUuid == uuid) {
        v.role = reply.value->role;
        break;
      }
    }
  }
  emit changed();
  co_await load(true);
  if (!self) co_return;
  savingRoleVolumeId_.reset();
  emit changed();
}

void NativeDriveStore::setActionMessage(std::optional<QString> message) {
  if (actionMessage_ == message) return;
  actionMessage_ = std::move(message);
  emit changed();
}

void NativeDriveStore::scheduleActionMessageClear() { actionClear_.start(); }

void NativeDriveStore::showActionMessage(const QString& message) {
  setActionMessage(message);
  scheduleActionMessageClear();
}

std::chrono::milliseconds NativeDriveStore::pause(std::chrono::milliseconds visible,
                                                  std::chrono::milliseconds hidden) const {
  return isTabVisible_ ? visible : hidden;
}
