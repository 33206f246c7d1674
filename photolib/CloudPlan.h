#pragma once

#include <QString>

#include <optional>

namespace photolib {

// Originals kept only in the cloud, for acceptance tests of callers that show a download.
// Read from the file that ORVANE_PHOTOS_CLOUD names before every image request; without that
// variable every original is on this machine.
//   {"cloudOnly": "cloud-*", "network": true, "downloadMs": 1200}
// An asset whose picture's original file name matches cloudOnly (a wildcard, any letter case)
// has only a small preview here: a request without network access gets that preview, marked
// degraded, unless it asks for high quality, which gets no image; with network access it is
// downloaded in downloadMs with progress reported in tenths, or, while network is false,
// fails without an error. Either way the result says the asset is in the cloud.
struct CloudPlan {
  static constexpr int kPreviewEdge = 160;

  QString cloudOnly;
  bool network = true;
  int downloadMs = 1200;

  bool holdsOnlyInCloud(const QString& originalFilename) const;
  static std::optional<CloudPlan> current();
  static std::optional<CloudPlan> read(const QString& path);
};

}  // namespace photolib
