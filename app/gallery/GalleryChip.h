#pragma once

#include <QString>

// One filter chip of the filter bar; id is the facet value, or "ALL" for the chip that
// clears the filter.
struct GalleryChip {
  static inline const QString kAllId = QStringLiteral("ALL");

  QString id;
  QString label;
  qint64 count = 0;
  bool selected = false;

  bool operator==(const GalleryChip&) const = default;
};
