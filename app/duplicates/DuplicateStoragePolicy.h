#pragma once

#include "core/ServiceHttp.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Which storage a duplicate search covers, and whether the copies on user volumes (external
// drives, cards) are kept as backups, never offered for cleanup. Requests carry it as the
// query items "scope" and "protect_external_backups".
struct DuplicateStoragePolicy {
  enum class Scope { local, all };

  Scope scope = Scope::local;
  bool protectExternalBackups = true;

  bool operator==(const DuplicateStoragePolicy&) const = default;

  // "scope" = "local" | "all", then "protect_external_backups" = "true" | "false".
  ServiceHttp::Query queryItems() const;

  static const std::array<Scope, 2>& allScopes();
  static QString rawValue(Scope scope);
  static std::optional<Scope> scopeFromRawValue(const QString& raw);
  // "仅本机" or "本机与外接硬盘".
  static QString title(Scope scope);

  // The name of the user volume a path lies on, or "本机" for this computer's own disks.
  static QString sourceLabel(const QString& path);
  // The same against given mount points (any order): the deepest user-volume mount point
  // (below /media, /run/media or /mnt) that holds the path, by its last component, as the
  // service names volumes.
  static QString sourceLabel(const QString& path, const QStringList& mountPoints);
};
