#pragma once

#include "IllustratedMapPainter.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

// Everything the studio sheet keeps while it is open; the poster's own inputs sit in `poster`
// (its blueprint is derived afresh on every read, never kept).
struct StudioSheetState {
  PosterScene poster;
  bool useAllTrips = false;
  QImage rawSnapshot;
  QString rawSnapshotCacheKey;
  QHash<QString, QString> resolvedStopNames;  // by pin id
  QString regionCityHint;
  std::optional<QString> regionISOCountryCode;
  bool didSyncColorScheme = false;
  bool isLoadingMap = false;
  bool isStrollingAll = false;
  bool isExporting = false;
  std::optional<QString> statusBanner;
  bool statusIsFailure = false;
};
