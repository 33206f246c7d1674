#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the pro culling machine needs of one burst group: its id, the frame paths in group
// order and the first recommended frame (one of the paths when set).
struct BurstProGroupSnapshot {
  QString id;
  QStringList framePaths;
  std::optional<QString> recommendedPath;

  bool contains(const QString& path) const { return framePaths.contains(path); }
  bool operator==(const BurstProGroupSnapshot&) const = default;
};
