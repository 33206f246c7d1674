#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDialog;

// Shows the open panel for choosing a folder or files: one panel at a time, window-modal on
// the active window (free-standing when no window is visible), starting in a folder that
// really exists and never on a removable volume that is not mounted.
class NativeOpenPanelHelper {
 public:
  using Configure = std::function<void(QFileDialog&)>;
  using Completion = std::function<void(std::optional<QString>)>;
  using MountTest = std::function<bool(const QString& folder)>;

  // `configure` gets the panel after its start folder is set; `completion` runs once when the
  // panel closes, with the first chosen path or nothing. While a panel is open further calls
  // are dropped: neither function is ever called for them.
  static void present(Configure configure, const std::optional<QString>& preferredDirectory, Completion completion);
  static bool isPresenting();
  // A line under the panel's file list saying what the choice is for (the panel then uses
  // Qt's own dialog, which can hold it). The label is named "openPanel.message".
  static void setMessage(QFileDialog& panel, const QString& message);

  // The folder a panel starts in: the preferred one when it is an existing folder (on a
  // removable volume only while that volume is mounted), else Pictures, else home.
  static QString safeInitialDirectory(const std::optional<QString>& preferredPath);

  // Whether a folder is a mount point. Replaceable so tests can say which folders are;
  // an empty function restores the real test.
  static void setMountTest(MountTest test);
  static bool isMountPoint(const QString& folder);
  // The folders under which removable volumes are mounted, each ending in "/"; replaceable
  // for tests, an empty list restores /run/media/, /media/ and /mnt/.
  static void setVolumeRoots(const QStringList& roots);
};
