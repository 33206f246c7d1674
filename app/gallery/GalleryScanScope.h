#pragma once

#include <QString>
#include <QStringList>

// The library scope a scan covers, as the scan bar shows it: kept in the preferences
// "OrvaneScanMode" ("full_mac", "full_disk" or "custom") and "OrvaneScanFolder".
struct GalleryScanScope {
  static inline const QString kModeKey = QStringLiteral("OrvaneScanMode");
  static inline const QString kFolderKey = QStringLiteral("OrvaneScanFolder");
  static inline const QString kPersonal = QStringLiteral("full_mac");
  static inline const QString kFullDisk = QStringLiteral("full_disk");
  static inline const QString kCustom = QStringLiteral("custom");

  QString mode = kPersonal;
  QString folderPath;

  // The stored scope.
  static GalleryScanScope current();

  // Any word other than "custom" and "full_disk" shows as the personal folders.
  bool isCustom() const { return mode == kCustom; }
  QString folderName() const;
  QString label() const;
  QString description() const;
  QString folderButtonTitle() const;
  QString menuTooltip() const { return QStringLiteral("当前扫描范围：") + label(); }
  // The entries of the scope menu in order; an empty string stands for a divider.
  QStringList menuEntries() const;

  static QString lastPathComponent(const QString& path);
};
