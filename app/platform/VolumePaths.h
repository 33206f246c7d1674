#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where drives and cards live in a path: "/media/<user>/<name>", "/media/<name>",
// "/run/media/<user>/<name>", "/mnt/<name>" and "/Volumes/<name>" (for libraries indexed on
// another desktop). Tells whether a photo can be read now without touching an unmounted drive.
class VolumePaths {
 public:
  struct Volume {
    QString mountPoint;
    QString name;
    bool operator==(const Volume&) const = default;
  };

  // The volume a path lies on by its shape, mounted or not; none for a path outside the
  // volume folders (and for the folders themselves).
  static std::optional<Volume> volumeOf(const QString& path);
  // Whether the volume is there: a mount point of the table for the Linux folders (an empty
  // folder left behind after an unmount does not count), an existing folder for "/Volumes".
  static bool isMounted(const Volume& volume, const QStringList& mountPoints);
  // A photo counts as reachable when its volume is mounted (the file itself need not exist),
  // or, anywhere else, when the file exists. A folder under /mnt that is no mount point holds
  // reachable files as long as they exist.
  static bool isReachable(const QString& path, const QStringList& mountPoints);
  // The name of the unmounted volume a missing file lies on; none when the file is there,
  // its volume is mounted, or it lies on no volume.
  static std::optional<QString> offlineVolumeName(const QString& path, const QStringList& mountPoints);

  // The mount points of this process, read afresh.
  static QStringList currentMountPoints();
};
