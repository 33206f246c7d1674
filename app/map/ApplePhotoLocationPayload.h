#pragma once

#include <QString>

#include <vector>

// One located item of the system photo library, sent for local photos without a position.
struct ApplePhotoLocationPoint {
  QString key;       // fileName "|" width "|" height
  QString fileName;  // lower case
  qint64 width = 0;
  qint64 height = 0;
  QString date;  // "yyyy-MM-dd", empty without a creation date
  double latitude = 0;
  double longitude = 0;

  bool operator==(const ApplePhotoLocationPoint&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("key", key);
    f.required("fileName", fileName);
    f.required("width", width);
    f.required("height", height);
    f.required("date", date);
    f.required("latitude", latitude);
    f.required("longitude", longitude);
  }
};

// The body of the photo library's location import.
struct ApplePhotoLocationPayload {
  std::vector<ApplePhotoLocationPoint> points;

  template <class Fields>
  void fields(Fields& f) {
    f.required("points", points);
  }
};
