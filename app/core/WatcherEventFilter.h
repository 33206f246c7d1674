#pragma once

#include <QString>
#include <QStringList>

// Which file-system events the watcher passes on: none from excluded places (caches, version
// control, the program's own folders, the Trash) and none for hidden or temporary files.
class WatcherEventFilter {
 public:
  explicit WatcherEventFilter(QStringList excludedFragments);

  // The fixed fragments, then the Trash folders of this platform, the program's own data,
  // state, cache and service folders and the system photo library (all lower-case).
  static WatcherEventFilter standard();

  bool ignores(const QString& path) const;
  const QStringList& excludedFragments() const { return fragments_; }

 private:
  QStringList fragments_;
};
