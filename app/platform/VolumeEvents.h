#pragma once

#include <QObject>
#include <QString>

// Mounts and unmounts of the user's volumes (drives, memory cards, disk images).
class VolumeEvents : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~VolumeEvents() override = default;

 signals:
  // name: the volume's label, else the last component of its mount path.
  void mounted(const QString& name, const QString& mountPath);
  void unmounted(const QString& name, const QString& mountPath);
};
