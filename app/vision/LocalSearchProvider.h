#pragma once

#include "MapCoordinate.h"

#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// A place a local search found.
struct LocalSearchItem {
  QString name;
  std::optional<QString> locality;
  MapCoordinate coordinate;
};

// Searches places by a free-text query inside a region (centre, and metres across north-south
// and east-west). Nothing when the search fails; the items in the service's order otherwise.
class LocalSearchProvider {
 public:
  virtual ~LocalSearchProvider() = default;
  virtual QCoro::Task<std::optional<std::vector<LocalSearchItem>>> search(QString query, MapCoordinate center,
                                                                          double spanMeters) const = 0;
};
