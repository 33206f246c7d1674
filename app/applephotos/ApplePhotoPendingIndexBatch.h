#pragma once

#include <QString>
#include <QStringList>

// A batch the photo library committed whose keys are not yet in the library index file.
struct ApplePhotoPendingIndexBatch {
  QString batchID;  // "<runID>-b<start>-<end>"
  qint64 assetCount = 0;
  QStringList keys;            // the created assets' keys, then each committed file's own
  QStringList committedPaths;  // in batch order

  bool operator==(const ApplePhotoPendingIndexBatch&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("batchID", batchID);
    f.required("assetCount", assetCount);
    f.required("keys", keys);
    f.required("committedPaths", committedPaths);
  }
};
