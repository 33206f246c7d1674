#pragma once

#include <QString>

// How the media workers group paths: by volume bucket (a domain with its own worker limit)
// and by circuit (what a stall breaker skips). A drive, card or network share that can go
// away is a volume of its own: all of it shares one worker and trips as one; on the system
// disk a single folder trips. "/Volumes/<name>" counts as such a volume too.
class BurstVolumePaths {
 public:
  struct Bucket {
    QString domain;
    // The domain is a volume that can go away.
    bool isExternalVolume = false;
    bool operator==(const Bucket&) const = default;
  };

  // "/private/tmp…" → "/tmp…", "/private/var…" → "/var…"; other paths unchanged.
  static QString normalizeSystemPrefix(const QString& path);
  // The bucket of a path; `externalMountPoint` is the mount point of the removable or
  // network volume the path lies on, or empty.
  static Bucket volumeBucket(const QString& path, const QString& externalMountPoint);
  // The same, with the mount table of this process.
  static Bucket volumeBucket(const QString& path);
  // The breaker key: the volume for a volume, else the path's own folder.
  static QString circuit(const QString& path, const Bucket& bucket);
  // Workers a domain may run at once.
  static int domainLimit(const Bucket& bucket) { return bucket.isExternalVolume ? 1 : 2; }
};
