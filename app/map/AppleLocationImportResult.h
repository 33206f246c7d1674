#pragma once

// The core service's answer to the photo library's location import; all four required.
struct AppleLocationImportResult {
  qint64 scanned = 0;
  qint64 matchedPoints = 0;
  qint64 updatedPhotos = 0;
  qint64 remainingUnlocated = 0;

  template <class Fields>
  void fields(Fields& f) {
    f.required("scanned", scanned);
    f.required("matchedPoints", matchedPoints);
    f.required("updatedPhotos", updatedPhotos);
    f.required("remainingUnlocated", remainingUnlocated);
  }
};
