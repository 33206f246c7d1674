#pragma once

#include <QString>

#include <chrono>

// Whether an installed tree is the one that was installed: every file named in its manifest
// (share/orvane/MANIFEST.sha256, written by `cmake --install`) still has its digest. The
// check runs the system's sha256sum as a child with a time limit; it blocks, so call it off
// the GUI thread. It proves the files unchanged since installation, not who made them.
class BundleIntegrity {
 public:
  static inline const QString kManifest = QStringLiteral("share/orvane/MANIFEST.sha256");
  static constexpr std::chrono::milliseconds kTimeLimit{20000};

  // False without a manifest, when the tool cannot start, reports a mismatch or a missing
  // file, or runs past the limit (it is then killed).
  static bool verify(const QString& installRoot, std::chrono::milliseconds limit = kTimeLimit,
                     const QString& tool = QStringLiteral("/usr/bin/sha256sum"));
  // The tree this program runs from: the folder above its executable's.
  static QString runningInstallRoot();
};
