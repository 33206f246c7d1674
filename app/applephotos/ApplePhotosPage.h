/*
 * Holds one page of results as a plain record that a visitor can walk field by field.
 */
#pragma once

#include "applephotos/ApplePhotoItem.h"

#include <vector>

// One page of the local photos missing from the library (api/apple/photos/missing).
struct ApplePhotosPage {
  bool ready = false;
  std::vector<ApplePhotoItem> items;
  qint64 total = 0;
  // Empty means that no RAW count was given, which differs from a count of 0.
  std::optional<qint64> missingRawCount;
  qint64 localCount = 0;
  qint64 assetCount = 0;
  QString generatedAt;
  qint64 skippedLibrary = 0;

  bool operator==(const ApplePhotosPage&) const = default;

  // A new member needs its own line here to be carried.
  template <class Fields>
  void fields(Fields& f) {
    f.required("ready", ready);
    f.required("items", items);
    f.required("total", total);
    f.optional("missingRawCount", missingRawCount);
    f.required("localCount", localCount);
    f.required("assetCount", assetCount);
    f.required("generatedAt", generatedAt);
    f.required("skippedLibrary", skippedLibrary);
  }
};
