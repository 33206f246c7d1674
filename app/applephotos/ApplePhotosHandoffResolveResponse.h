#pragma once

#include "applephotos/ApplePhotoItem.h"

#include <vector>

// The service's answer to a set handed to the Photos-gap workspace: the photos of the set
// that the library lacks.
struct ApplePhotosHandoffResolveResponse {
  qint64 acceptedCount = 0;
  QString excludedSummary;
  std::vector<ApplePhotoItem> items;

  template <class Fields>
  void fields(Fields& f) {
    f.required("acceptedCount", acceptedCount);
    f.required("excludedSummary", excludedSummary);
    f.required("items", items);
  }
};
