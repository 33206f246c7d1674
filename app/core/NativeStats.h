#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

// Library totals, shown in the sidebar footer and elsewhere.
struct NativeStats {
  qint64 totalFiles = 0;
  qint64 totalStacks = 0;
  double totalSizeMB = 0;
  qint64 aiPending = 0;
  QMap<QString, qint64> sources;     // source name -> photo count
  QMap<QString, qint64> categories;  // category name -> photo count

  static NativeStats empty() { return {}; }
  // "1.5 GB" from 1024 MB up, else "1023 MB".
  QString sizeText() const;

  bool operator==(const NativeStats&) const = default;
};

Q_DECLARE_METATYPE(NativeStats)
