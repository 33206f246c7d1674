#include "VolumeMonitor.h"

#include "MountTable.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace {

QMap<QString, QString> currentUserVolumes(const QMap<QString, QString>& known) {
  QMap<QString, QString> volumes;
  for (const QString& point : MountTable::userVolumePoints()) {
    if (!VolumeMonitor::isUserVolume(point) || volumes.contains(point)) continue;
    if (known.contains(point)) {
      volumes.insert(point, known.value(point));
      continue;
    }
    const QString label = QStorageInfo(point).name();
    volumes.insert(point, label.isEmpty() ? QFileInfo(point).fileName() : label);
  }
  return volumes;
}

}  // namespace

VolumeMonitor::VolumeMonitor(QObject* parent) : VolumeEvents(parent) {
  table_ = new MountTable(this);
  connect(table_, &MountTable::changed, this, &VolumeMonitor::sync);
  volumes_ = currentUserVolumes({});
}

VolumeMonitor& VolumeMonitor::shared() {
  static VolumeMonitor* monitor = new VolumeMonitor;  // lives as long as the process
  return *monitor;
}

bool VolumeMonitor::isUserVolume(const QString& mountPath) {
  for (const char* top : {"/media/", "/run/media/", "/mnt/"}) {
    const QString prefix = QLatin1String(top);
    if (mountPath.size() > prefix.size() && mountPath.startsWith(prefix)) return true;
  }
  return false;
}

void VolumeMonitor::sync() {
  const QMap<QString, QString> now = currentUserVolumes(volumes_);
  const QMap<QString, QString> before = std::exchange(volumes_, now);
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    if (!now.contains(it.key())) emit unmounted(it.value(), it.key());
  }
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    if (!before.contains(it.key())) emit mounted(it.value(), it.key());
  }
}
